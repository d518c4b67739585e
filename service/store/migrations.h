// The database schema as a list of numbered steps. A step runs once, inside a
// transaction, and is recorded in schema_migrations; new steps go at the end.
// The SQL keeps to what SQLite and PostgreSQL both accept.
#pragma once

#include <span>
#include <string_view>

#include "store/db.h"

namespace corvix::service::store {

struct migration {
  int version;
  std::string_view sql;  // statements separated by ";"
};

[[nodiscard]] std::span<const migration> migrations();

// Applies the steps not yet recorded; returns the schema version reached.
// Refuses a database whose version is newer than this program knows.
int migrate(connection& db, std::span<const migration> steps = migrations());

}  // namespace corvix::service::store
