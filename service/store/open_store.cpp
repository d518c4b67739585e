#include "store/open_store.h"

#include <filesystem>

#include "store/pg_database.h"
#include "store/sqlite_database.h"

namespace corvix::service::store {

result<std::unique_ptr<database>> open_database(const boost::asio::any_io_executor& ex, const settings& s) {
  if (s.uses_postgres())
    return {std::make_unique<pg_database>(ex, s.database_url, pg_options{s.database_pool})};
  auto file = sqlite_database::open((std::filesystem::path(s.data_dir) / "corvix.db").string());
  if (!file) return file.error_value();
  return {std::move(file).value()};
}

std::string describe_database(const settings& s) {
  if (s.uses_postgres()) return "PostgreSQL at " + redact_database_url(s.database_url);
  return "SQLite at " + (std::filesystem::path(s.data_dir) / "corvix.db").string();
}

}  // namespace corvix::service::store
