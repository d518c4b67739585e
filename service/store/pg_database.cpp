#include "store/pg_database.h"

#include <poll.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace corvix::service::store {
namespace asio = boost::asio;
using asio::awaitable;
using asio::use_awaitable;

namespace {

std::int64_t wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct result_deleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using result_ptr = std::unique_ptr<PGresult, result_deleter>;

// libpq's message as one line: a refusal may add a hint on lines of its own
// ("Is the server running on that host ...?").
std::string first_line(const char* text) {
  std::string out;
  bool space = false;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '\n' || *p == '\t' || *p == ' ') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += *p;
  }
  return out;
}

// "10 s", or "250 ms" for a time that is no whole number of seconds.
std::string duration_text(std::chrono::milliseconds t) {
  return t.count() % 1000 == 0 ? std::to_string(t.count() / 1000) + " s" : std::to_string(t.count()) + " ms";
}

// The server's notices: NOTICE and below are routine (a schema step that
// finds its table already made by another instance), so only warnings reach
// the log, as one line of the service's own.
void report_notice(void*, const PGresult* notice) {
  const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
  if (!severity || std::string_view(severity) != "WARNING") return;
  std::fprintf(stderr, "database: warning: %s\n", first_line(PQresultErrorMessage(notice)).c_str());
}

awaitable<void> throw_if_cancelled() {
  auto state = co_await asio::this_coro::cancellation_state;
  if (state.cancelled() != asio::cancellation_type::none)
    throw boost::system::system_error(asio::error::operation_aborted);
}

}  // namespace

std::string redact_database_url(std::string_view url) {
  std::string out(url);
  // postgresql://user:password@host/...
  if (auto scheme = out.find("://"); scheme != std::string::npos) {
    auto start = scheme + 3;
    auto end = out.find_first_of("/?", start);
    auto at = out.rfind('@', end == std::string::npos ? out.size() : end);
    if (at != std::string::npos && at >= start) {
      auto colon = out.find(':', start);
      if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
  }
  // ...?password=secret&...
  for (std::size_t pos = 0; (pos = out.find("password=", pos)) != std::string::npos;) {
    if (pos > 0 && out[pos - 1] != '?' && out[pos - 1] != '&' && out[pos - 1] != ' ') {
      pos += 9;
      continue;
    }
    auto value = pos + 9;
    auto end = out.find_first_of("& ", value);
    out.replace(value, (end == std::string::npos ? out.size() : end) - value, "***");
    pos = value + 3;
  }
  return out;
}

// One libpq connection in non-blocking mode. `broken_` is set while a
// statement is under way and cleared when it ended cleanly: a connection
// left with it set (cancelled, or cut off) is never used again.
class pg_connection {
 public:
  pg_connection(const asio::any_io_executor& ex, PGconn* conn) : conn_(conn), socket_(ex) {}
  ~pg_connection() {
    boost::system::error_code ignored;
    socket_.close(ignored);
    PQfinish(conn_);
  }
  pg_connection(const pg_connection&) = delete;
  pg_connection& operator=(const pg_connection&) = delete;

  static awaitable<std::unique_ptr<pg_connection>> open(asio::any_io_executor ex, const std::string& url,
                                                        std::chrono::milliseconds timeout) {
    using namespace asio::experimental::awaitable_operators;
    PGconn* raw = PQconnectStart(url.c_str());
    if (!raw) throw store_error("database: out of memory");
    auto conn = std::make_unique<pg_connection>(ex, raw);
    if (PQstatus(raw) == CONNECTION_BAD) throw store_error("database: cannot connect: " + first_line(PQerrorMessage(raw)));
    PQsetNoticeReceiver(raw, report_notice, nullptr);
    // The handshake reports a refusal as a value: `||` waits for the first
    // operand that succeeds, so a handshake that threw would leave the
    // deadline to win and hide what the server said.
    asio::steady_timer deadline(ex, timeout);
    auto outcome = co_await (conn->handshake() || deadline.async_wait(use_awaitable));
    if (outcome.index() == 1) throw store_error("database: no answer from the server within " + duration_text(timeout));
    if (auto& refusal = std::get<0>(outcome); !refusal.empty()) throw store_error("database: cannot connect: " + refusal);
    if (PQsetnonblocking(raw, 1) != 0) throw store_error("database: " + first_line(PQerrorMessage(raw)));
    int fd = ::dup(PQsocket(raw));
    if (fd < 0) throw store_error("database: cannot watch the connection's socket");
    conn->socket_.assign(fd);
    co_return conn;
  }

  awaitable<sql_rows> query(std::string_view sql, const std::vector<sql_value>& params) {
    refuse_nul_text(params);  // libpq would cut such a value at the NUL
    broken_ = true;
    may_have_run_ = false;
    auto [it, fresh] = names_.try_emplace(std::string(sql));
    if (fresh) {
      it->second = "s" + std::to_string(names_.size());
      if (!PQsendPrepare(conn_, it->second.c_str(), it->first.c_str(), 0, nullptr)) {
        names_.erase(it);
        throw store_error("database: " + first_line(PQerrorMessage(conn_)));
      }
      try {
        co_await flush();
        co_await collect();
      } catch (const store_error&) {
        names_.erase(it);
        throw;
      }
      broken_ = true;
    }
    std::vector<std::string> texts(params.size());
    std::vector<const char*> pointers(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (const auto* n = std::get_if<std::int64_t>(&params[i])) {
        texts[i] = std::to_string(*n);
        pointers[i] = texts[i].c_str();
      } else if (const auto* s = std::get_if<std::string>(&params[i])) {
        pointers[i] = s->c_str();
      }
    }
    if (!PQsendQueryPrepared(conn_, it->second.c_str(), static_cast<int>(params.size()), pointers.data(), nullptr, nullptr,
                             0))
      throw store_error("database: " + first_line(PQerrorMessage(conn_)));
    // Until the whole message (its closing Sync included) is written, the
    // server cannot have run the statement: a failure before then leaves
    // nothing done.
    co_await flush();
    may_have_run_ = true;
    co_return co_await collect();
  }

  // Whether the connection is gone (the server restarted or ended it).
  [[nodiscard]] bool lost() const { return PQstatus(conn_) == CONNECTION_BAD; }
  // Whether the last statement was sent whole, so that the server may have
  // run it before the connection broke.
  [[nodiscard]] bool may_have_run() const { return may_have_run_; }

  // Whether the server has ended this idle connection. The service sends
  // nothing that makes a server speak unasked (no LISTEN), so an idle
  // connection with anything to read holds the server's notice that it ends
  // the connection (a restart, an administrator) or the end of the stream;
  // in the rare other case a healthy connection is replaced, which costs
  // one connection set-up.
  [[nodiscard]] bool ended_by_server() const {
    if (PQstatus(conn_) != CONNECTION_OK) return true;
    pollfd p{PQsocket(conn_), POLLIN, 0};
    if (p.fd < 0) return true;
    return ::poll(&p, 1, 0) != 0;
  }

  // SQL text without values: transaction control and schema steps.
  awaitable<void> simple(std::string_view sql) {
    broken_ = true;
    if (!PQsendQuery(conn_, std::string(sql).c_str())) throw store_error("database: " + first_line(PQerrorMessage(conn_)));
    co_await flush();
    co_await collect();
  }

  [[nodiscard]] bool reusable() const {
    return !broken_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
  }

 private:
  // Runs libpq's connection steps; answers the empty string once connected,
  // else libpq's own account of the refusal (it never holds the password).
  awaitable<std::string> handshake() {
    auto status = PGRES_POLLING_WRITING;
    for (;;) {
      if (status == PGRES_POLLING_OK) co_return std::string();
      if (status == PGRES_POLLING_FAILED) co_return first_line(PQerrorMessage(conn_));
      // The socket may change between steps (another address tried): watch a
      // copy of the current one for this step only.
      int fd = ::dup(PQsocket(conn_));
      if (fd < 0) co_return "cannot watch the connection's socket";
      asio::posix::stream_descriptor watch(socket_.get_executor(), fd);
      auto [ec] = co_await watch.async_wait(status == PGRES_POLLING_READING ? asio::posix::stream_descriptor::wait_read
                                                                            : asio::posix::stream_descriptor::wait_write,
                                            asio::as_tuple(use_awaitable));
      if (ec == asio::error::operation_aborted) throw boost::system::system_error(ec);
      status = PQconnectPoll(conn_);
    }
  }

  awaitable<void> flush() {
    for (;;) {
      int rc = PQflush(conn_);
      if (rc == 0) co_return;
      if (rc < 0) throw store_error("database: " + first_line(PQerrorMessage(conn_)));
      co_await socket_.async_wait(asio::posix::stream_descriptor::wait_write, use_awaitable);
    }
  }

  // Reads every result of the statement sent; a statement the server refused
  // throws once they are all read, leaving the connection ready for the next.
  awaitable<sql_rows> collect() {
    sql_rows out;
    std::string failure;
    bool constraint = false;
    for (;;) {
      while (PQisBusy(conn_)) {
        co_await socket_.async_wait(asio::posix::stream_descriptor::wait_read, use_awaitable);
        if (!PQconsumeInput(conn_)) throw store_error("database: " + first_line(PQerrorMessage(conn_)));
      }
      result_ptr r(PQgetResult(conn_));
      if (!r) break;
      switch (PQresultStatus(r.get())) {
        case PGRES_TUPLES_OK: {
          const int rows = PQntuples(r.get()), cols = PQnfields(r.get());
          out.rows.reserve(out.rows.size() + static_cast<std::size_t>(rows));
          for (int i = 0; i < rows; ++i) {
            auto& row = out.rows.emplace_back();
            row.reserve(static_cast<std::size_t>(cols));
            for (int c = 0; c < cols; ++c) {
              if (PQgetisnull(r.get(), i, c))
                row.emplace_back();
              else
                row.emplace_back(std::string(PQgetvalue(r.get(), i, c), static_cast<std::size_t>(PQgetlength(r.get(), i, c))));
            }
          }
          out.affected = rows;
          break;
        }
        case PGRES_COMMAND_OK: {
          const char* n = PQcmdTuples(r.get());
          out.affected = (n && *n) ? std::stoll(n) : 0;
          break;
        }
        default: {
          if (failure.empty()) {
            failure = first_line(PQresultErrorMessage(r.get()));
            const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
            constraint = state && std::string_view(state).starts_with("23");
          }
        }
      }
    }
    broken_ = false;
    if (!failure.empty()) {
      if (constraint) throw constraint_error("database: " + failure);
      throw store_error("database: " + failure);
    }
    co_return out;
  }

  PGconn* conn_;
  asio::posix::stream_descriptor socket_;
  std::unordered_map<std::string, std::string> names_;  // SQL text -> prepared statement name
  bool broken_ = false;
  bool may_have_run_ = false;
};

class pg_database::lease {
 public:
  lease(pg_database& pool, std::unique_ptr<pg_connection> conn) : pool_(&pool), conn_(std::move(conn)) {}
  lease(lease&& o) noexcept : pool_(o.pool_), conn_(std::move(o.conn_)) {}
  lease& operator=(lease&&) = delete;
  ~lease() {
    if (conn_) pool_->give_back(std::move(conn_));
  }
  pg_connection* operator->() const { return conn_.get(); }
  pg_connection& operator*() const { return *conn_; }

 private:
  pg_database* pool_;
  std::unique_ptr<pg_connection> conn_;
};

namespace {
class pg_session final : public sql_session {
 public:
  explicit pg_session(pg_connection& c) : conn_(c) {}
  awaitable<sql_rows> query(std::string_view sql, std::vector<sql_value> params) override {
    co_return co_await conn_.query(sql, params);
  }

 private:
  pg_connection& conn_;
};
}  // namespace

pg_database::pg_database(const asio::any_io_executor& ex, std::string url, pg_options options)
    : ex_(ex), url_(std::move(url)), options_(options) {
  if (options_.pool_size == 0) options_.pool_size = 1;
}

pg_database::~pg_database() {
  for (auto& w : waiters_) w->cancel();
}

awaitable<pg_database::lease> pg_database::acquire() {
  const auto deadline = std::chrono::steady_clock::now() + options_.acquire_timeout;
  for (;;) {
    co_await throw_if_cancelled();
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      // A connection the server ended while it waited here (a restart of
      // the server) is dropped, and the next one, or a fresh one, is taken.
      if (conn->ended_by_server()) {
        --open_;
        continue;
      }
      co_return lease(*this, std::move(conn));
    }
    if (open_ < options_.pool_size) {
      ++open_;
      std::unique_ptr<pg_connection> conn;
      std::exception_ptr failed;
      try {
        conn = co_await pg_connection::open(ex_, url_, options_.connect_timeout);
      } catch (...) {
        failed = std::current_exception();
      }
      if (failed) {
        --open_;
        if (!waiters_.empty()) {
          waiters_.front()->cancel();
          waiters_.pop_front();
        }
        std::rethrow_exception(failed);
      }
      co_return lease(*this, std::move(conn));
    }
    if (std::chrono::steady_clock::now() >= deadline)
      throw store_error("database: no free connection within " +
                        std::to_string(options_.acquire_timeout.count()) + " ms");
    auto timer = std::make_shared<asio::steady_timer>(ex_, deadline);
    waiters_.push_back(timer);
    co_await timer->async_wait(asio::as_tuple(use_awaitable));
    std::erase(waiters_, timer);
  }
}

void pg_database::give_back(std::unique_ptr<pg_connection> conn) {
  if (conn->reusable())
    idle_.push_back(std::move(conn));
  else
    --open_;
  conn.reset();
  if (!waiters_.empty()) {
    waiters_.front()->cancel();
    waiters_.pop_front();
  }
}

awaitable<sql_rows> pg_database::query(std::string_view sql, std::vector<sql_value> params) {
  // A connection that breaks under a statement (the server restarted after
  // the connection was last checked) is replaced once, when sending the
  // statement again cannot do its work twice: it never reached the server,
  // or it only reads.
  for (int attempt = 0;; ++attempt) {
    auto conn = co_await acquire();
    try {
      co_return co_await conn->query(sql, params);
    } catch (const constraint_error&) {
      throw;
    } catch (const text_with_nul&) {
      throw;
    } catch (const store_error&) {
      if (attempt > 0 || !conn->lost() || (conn->may_have_run() && !repeatable_statement(sql))) throw;
    }
  }
}

awaitable<void> pg_database::transact(std::function<awaitable<void>(sql_session&)> work) {
  for (int attempt = 0;; ++attempt) {
    auto conn = co_await acquire();
    // BEGIN does nothing yet: on a connection that turns out to be broken it
    // is sent once more on a fresh one.
    bool began = false;
    try {
      co_await conn->simple("BEGIN");
      began = true;
    } catch (const store_error&) {
      if (attempt > 0 || !conn->lost()) throw;
    }
    if (!began) continue;
    std::exception_ptr failed;
    try {
      pg_session session(*conn);
      co_await work(session);
      co_await conn->simple("COMMIT");
      co_return;
    } catch (...) {
      failed = std::current_exception();
    }
    // A connection that cannot roll back is closed: the server then rolls back.
    try {
      co_await conn->simple("ROLLBACK");
    } catch (...) {
    }
    std::rethrow_exception(failed);
  }
}

awaitable<result<int>> pg_database::migrate(std::span<const migration> steps) {
  auto conn = co_await acquire();
  const std::string key = std::to_string(migration_lock_key);
  co_await conn->simple("SELECT pg_advisory_lock(" + key + ")");
  std::exception_ptr failed;
  int current = 0;
  std::optional<error> too_new;
  try {
    co_await conn->simple(
        "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)");
    auto found = co_await conn->query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {});
    current = static_cast<int>(found.integer(0, 0));
    const int known = steps.empty() ? 0 : steps.back().version;
    if (current > known) too_new = error{newer_schema_message(current, known)};
    for (const auto& step : steps) {
      if (too_new) break;
      if (step.version <= current) continue;
      std::exception_ptr step_failed;
      co_await conn->simple("BEGIN");
      try {
        co_await conn->simple(step.postgres);
        co_await conn->query("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)",
                             values(step.version, wall_ms()));
        co_await conn->simple("COMMIT");
      } catch (...) {
        step_failed = std::current_exception();
      }
      if (step_failed) {
        co_await conn->simple("ROLLBACK");
        std::rethrow_exception(step_failed);
      }
      current = step.version;
    }
  } catch (...) {
    failed = std::current_exception();
  }
  co_await conn->simple("SELECT pg_advisory_unlock(" + key + ")");
  if (failed) std::rethrow_exception(failed);
  if (too_new) co_return *too_new;
  co_return current;
}

}  // namespace corvix::service::store
