// The database schema as a list of numbered steps, each in the words of both
// engines. A step runs once, inside a transaction, and is recorded in
// schema_migrations; new steps go at the end (database::migrate applies them).
#pragma once

#include <span>

#include "store/database.h"

namespace corvix::service::store {

[[nodiscard]] std::span<const migration> migrations();

}  // namespace corvix::service::store
