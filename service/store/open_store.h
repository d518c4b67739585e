// The engine the settings name: PostgreSQL for a postgresql:// address, else
// the SQLite file in the data folder. A SQLite file that cannot be opened is
// an error value; PostgreSQL connects at its first statement (the schema
// step at start).
#pragma once

#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <corvix/result.h>

#include "core/settings.h"
#include "store/database.h"

namespace corvix::service::store {

[[nodiscard]] result<std::unique_ptr<database>> open_database(const boost::asio::any_io_executor& ex, const settings& s);

// Where the data lives, for the log: the SQLite file, or the PostgreSQL
// address without its password.
[[nodiscard]] std::string describe_database(const settings& s);

}  // namespace corvix::service::store
