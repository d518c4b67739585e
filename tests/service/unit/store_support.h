// Test support for the store: awaiting a store call from a plain test, and a
// fresh database on either engine. PostgreSQL cases use the test cluster
// named by CORVIX_TEST_POSTGRES (its socket folder; ctest starts it with
// tests/support/postgres.sh) and each gets a database of its own, dropped
// afterwards; without the variable they are skipped.
#pragma once

#include <libpq-fe.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "core/crypto/crypto.h"
#include "net/run_to_end.h"
#include "store/pg_database.h"
#include "store/repository.h"
#include "store/sqlite_database.h"

namespace corvix::service::testing {

// Runs the loop until `work` and everything it started have ended.
template <class T>
T run(boost::asio::io_context& io, boost::asio::awaitable<T> work) {
  return net::run_to_end(io, std::move(work));
}

// The socket folder of the test cluster, or "" when there is none.
inline std::string test_cluster() {
  const char* dir = std::getenv("CORVIX_TEST_POSTGRES");
  return dir ? dir : "";
}

inline std::string cluster_url(const std::string& cluster, const std::string& name) {
  return "postgresql:///" + name + "?host=" + cluster + "&user=corvix";
}

// Runs administrative SQL on the cluster's "postgres" database (blocking:
// test set-up only).
inline void cluster_exec(const std::string& cluster, const std::string& sql) {
  PGconn* c = PQconnectdb(cluster_url(cluster, "postgres").c_str());
  std::string failure;
  if (PQstatus(c) != CONNECTION_OK) {
    failure = PQerrorMessage(c);
  } else {
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) failure = PQresultErrorMessage(r);
    PQclear(r);
  }
  PQfinish(c);
  if (!failure.empty()) throw std::runtime_error("test cluster: " + failure);
}

// A database of its own on the test cluster, dropped when this goes.
class scratch_database {
 public:
  explicit scratch_database(std::string cluster)
      : cluster_(std::move(cluster)), name_("t_" + std::to_string(::getpid()) + "_" + crypto::random_hex(6)) {
    cluster_exec(cluster_, "CREATE DATABASE " + name_);
  }
  ~scratch_database() {
    try {
      cluster_exec(cluster_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (...) {
    }
  }
  scratch_database(const scratch_database&) = delete;
  scratch_database& operator=(const scratch_database&) = delete;
  [[nodiscard]] std::string url() const { return cluster_url(cluster_, name_); }
  [[nodiscard]] const std::string& name() const { return name_; }

 private:
  std::string cluster_, name_;
};

// One engine's database, migrated, with a repository on it.
struct test_store {
  // "sqlite" (in memory, or the file `sqlite_file`) or "postgres" (a fresh
  // database on the test cluster, or the one `pg_url` names).
  test_store(boost::asio::io_context& io, const std::string& engine, std::string location = {}) {
    if (engine == "postgres") {
      if (location.empty()) {
        scratch = std::make_unique<scratch_database>(test_cluster());
        location = scratch->url();
      }
      db = std::make_unique<store::pg_database>(io.get_executor(), location);
    } else {
      db = std::make_unique<store::sqlite_database>(location.empty() ? ":memory:" : location);
    }
    repo = std::make_unique<store::repository>(*db, io.get_executor());
  }
  std::unique_ptr<scratch_database> scratch;
  std::unique_ptr<store::database> db;
  std::unique_ptr<store::repository> repo;
};

}  // namespace corvix::service::testing
