// corvix-service --listen ADDR:PORT --data-dir DIR [--http] [--database-url URL]
// Wiring only: settings -> storage -> io_context -> routes -> listener ->
// signals. Every other setting comes from CORVIX_* environment variables.
// Teardown runs the other way round: the sessions end first (a shutdown
// gives them a grace period, then cancels what still runs), then the
// upstream loop, then the store, and the io_context last.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <sstream>

#include <curl/curl.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#ifdef CORVIX_SERVICE_BUILT_IN_SITE
#include <corvix/site/site_table.h>
#endif

#include <corvix/config/web_origin.h>

#include "api/app.h"
#include "core/crypto/crypto.h"
#include "net/log.h"
#include "net/run_to_end.h"
#include "net/server.h"
#include "store/open_store.h"

namespace {
namespace asio = boost::asio;
using namespace corvix::service;

// The key that signs session cookies: from the setting, else a random one kept
// in the data folder (readable by the service's user only). Settings refuse
// PostgreSQL without the setting, since instances must share the key.
std::optional<std::string> session_secret(const settings& s) {
  if (!s.session_secret.empty()) return s.session_secret;
  auto path = std::filesystem::path(s.data_dir) / "session-secret";
  if (std::ifstream in(path, std::ios::binary); in) {
    std::stringstream buf;
    buf << in.rdbuf();
    auto text = buf.str();
    if (text.size() >= 32) return text;
  }
  auto secret = crypto::random_token(48);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << secret;
  out.close();
  if (!out) return std::nullopt;
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  return secret;
}

// The site packed into the program, when it was built with one.
std::span<const corvix::site::asset_entry> built_in_site_table() {
#ifdef CORVIX_SERVICE_BUILT_IN_SITE
  return corvix::site::built_in_site();
#else
  return {};
#endif
}

// The descriptors this process may open.
std::uint64_t descriptor_limit() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 1024;
  return r.rlim_cur;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  // Everything the service creates (the data folder, the database and its
  // journal files, the session key) is for the service's user alone.
  ::umask(077);
  std::vector<std::string> args(argv + 1, argv + argc);
  switch (information_requested(args)) {
    case information_request::help:
      std::cout << usage_text;
      return 0;
    case information_request::version:
      std::cout << "corvix-service " << corvix::config::version << "\n";
      return 0;
    case information_request::none:
      break;
  }
  auto loaded = load_settings(args, process_environment());
  if (!loaded) {
    std::cerr << "corvix-service: " << loaded.error_value().message << "\n" << usage_text;
    return 2;
  }
  settings& cfg = *loaded;
  // The descriptors are shared by client connections and the sockets of
  // model-server requests: each side gets a fixed share, so neither can take
  // the other's and a full service answers 503 rather than failing accept.
  const std::uint64_t descriptors = descriptor_limit();
  if (!cfg.max_connections) cfg.max_connections = default_max_connections(descriptors);
  cfg.upstream_max_total = upstream_descriptor_slots(descriptors, cfg.max_connections);

  std::error_code fs_ec;
  std::filesystem::create_directories(cfg.data_dir, fs_ec);
  if (fs_ec) {
    std::cerr << "corvix-service: cannot create the data folder " << cfg.data_dir << ": " << fs_ec.message() << "\n";
    return 1;
  }
  if (auto problem = downloads_folder_problem(cfg)) {
    std::cerr << "corvix-service: " << *problem << "\n";
    return 2;
  }
  auto secret = session_secret(cfg);
  if (!secret) {
    std::cerr << "corvix-service: cannot keep the session key in " << cfg.data_dir << "\n";
    return 1;
  }
  if (cfg.dev_standins) net::log_line("development stand-ins are mounted under /dev/ (CORVIX_DEV_STANDINS)");

  curl_global_init(CURL_GLOBAL_DEFAULT);
  int status = 0;
  try {
    asio::io_context io{1};
    auto database = store::open_database(io.get_executor(), cfg);
    if (!database) {
      std::cerr << "corvix-service: " << database.error_value().message << "\n";
      return 1;
    }
    store::repository repo(**database, io.get_executor());
    const auto schema = net::run_to_end(io, repo.migrate());
    if (!schema) {
      std::cerr << "corvix-service: " << schema.error_value().message << "\n";
      return 1;
    }
    net::log_line("database: " + store::describe_database(cfg) + ", schema version " + std::to_string(*schema));
    // Expired sign-in states, codes and sessions, and analytics and revoked
    // API keys past their retention, go before the first request and then
    // once an hour.
    const std::int64_t retention_ms = static_cast<std::int64_t>(cfg.analytics_retention_days) * 86'400'000;
    const std::int64_t key_retention_ms = static_cast<std::int64_t>(cfg.revoked_key_retention_days) * 86'400'000;
    try {
      net::run_to_end(io, repo.purge_expired(now_ms(), retention_ms, key_retention_ms));
    } catch (const std::exception& e) {
      net::log_line(std::string("purge failed: ") + e.what());
    }
    upstream::curl_loop curl(io.get_executor());
    app application(cfg, built_in_catalog(), repo, curl, io.get_executor(), *secret, built_in_site_table());
    net::router routes(application.web_origin, {corvix::config::apex_host, corvix::config::www_host});
    add_routes(routes, application);

    std::shared_ptr<asio::ssl::context> tls;
    if (!cfg.plain_http) {
      auto made = net::make_tls_context(cfg.tls_cert_file, cfg.tls_key_file);
      if (!made) {
        std::cerr << "corvix-service: " << made.error_value().message << "\n";
        return 1;
      }
      tls = *made;
    }
    net::server_options options;
    options.access_log = cfg.access_log;
    options.max_connections = cfg.max_connections;
    options.max_connections_per_network = cfg.max_connections_per_network;
    options.max_body_bytes_held = cfg.max_body_bytes_held;
    options.body_timeout = std::chrono::seconds(cfg.body_timeout_s);
    options.body_min_rate = cfg.body_min_rate;
    if (cfg.upstream_configured() && cfg.upstream_max_total < 16)
      net::log_line("only " + std::to_string(cfg.upstream_max_total) + " model-server requests fit the descriptor limit of " +
                    std::to_string(descriptors) + " beside " + std::to_string(cfg.max_connections) +
                    " connections: raise the limit or lower CORVIX_MAX_CONNECTIONS");
    for (const auto& proxy : cfg.trusted_proxies) options.trusted_proxies.push_back(asio::ip::make_address(proxy));
    net::server srv(io, routes, options, tls);
    auto bound = srv.listen(cfg.listen_host, cfg.listen_port);
    if (!bound) {
      std::cerr << "corvix-service: " << bound.error_value().message << "\n";
      return 1;
    }
    auto addr = bound->address();
    std::string host = addr.is_v6() ? "[" + addr.to_string() + "]" : addr.to_string();
    std::cout << "listening on " << (cfg.plain_http ? "http" : "https") << "://" << host << ":" << bound->port()
              << std::endl;
    srv.start();

    asio::steady_timer purge(io);
    std::function<void()> schedule_purge = [&] {
      purge.expires_after(std::chrono::hours(1));
      purge.async_wait([&](boost::system::error_code ec) {
        if (ec) return;
        repo.in_background(repo.purge_expired(now_ms(), retention_ms, key_retention_ms));
        schedule_purge();
      });
    };
    schedule_purge();

    // SIGTERM or SIGINT: stop accepting, let sessions end their streams for
    // a grace period (a second signal cuts it short), then cancel what still
    // runs and wait for those sessions to unwind, so that what they took is
    // given back while the store and the upstream loop are still there.
    asio::signal_set signals(io, SIGINT, SIGTERM);
    asio::steady_timer drain(io);
    constexpr auto grace = std::chrono::seconds(10);
    constexpr auto unwind = std::chrono::seconds(5);
    auto deadline = std::chrono::steady_clock::time_point::max();
    bool aborted = false;
    const auto abort_sessions = [&] {
      if (aborted) return;
      aborted = true;
      if (srv.active_sessions() > 0) net::log_line("cancelling " + std::to_string(srv.active_sessions()) + " open sessions");
      srv.abort();
      deadline = std::chrono::steady_clock::now() + unwind;
    };
    std::function<void()> wait_drain = [&] {
      drain.expires_after(std::chrono::milliseconds(20));
      drain.async_wait([&](boost::system::error_code ec) {
        if (ec) return;
        // Allowance uses given back after a session ended are store work
        // of their own: they finish before the loop stops.
        if (srv.active_sessions() == 0 && repo.pending() == 0) {
          io.stop();
          return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
          if (aborted) {
            net::log_line(std::to_string(srv.active_sessions()) + " sessions did not end");
            io.stop();
            return;
          }
          abort_sessions();
        }
        wait_drain();
      });
    };
    std::function<void()> on_signal = [&] {
      signals.async_wait([&](boost::system::error_code ec, int sig) {
        if (ec) return;
        if (!srv.stopping().triggered()) {
          net::log_line(std::string("received ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT") + ", shutting down");
          srv.shutdown();
          purge.cancel();
          deadline = std::chrono::steady_clock::now() + grace;
          wait_drain();
        } else {
          abort_sessions();
        }
        on_signal();
      });
    };
    on_signal();
    io.run();
    net::log_line("stopped");
  } catch (const std::exception& e) {
    std::cerr << "corvix-service: " << e.what() << "\n";
    status = 1;
  }
  curl_global_cleanup();
  return status;
}
