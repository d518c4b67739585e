// What the store throws. Expected failures are values (<corvix/result.h>, or
// an empty optional): a database that cannot be opened, a schema newer than
// the program, an unknown checkout. These exceptions are for what no caller
// can plan for: the database breaking under a running request (a lost
// connection, an I/O error, no free connection in time), a write that breaks
// a constraint the service's own random ids should never meet, a value the
// service's edge should have refused. The session answers them with 500,
// background work and start-up log them (docs/service.md, "Errors").
#pragma once

#include <stdexcept>

namespace corvix::service::store {

struct store_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A UNIQUE, PRIMARY KEY or CHECK constraint refused a write.
struct constraint_error : store_error {
  using store_error::store_error;
};
// A text value holds U+0000, which PostgreSQL cannot store in a text column
// (libpq would cut the value at it) while SQLite would keep it: both engines
// refuse such a value the same way, so that what is stored never depends on
// the engine. The service's edge refuses such text earlier with a 400.
struct text_with_nul : store_error {
  using store_error::store_error;
};

}  // namespace corvix::service::store
