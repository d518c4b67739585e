// The service's settings. The command line gives the listen address, the data
// folder and plain HTTP; everything else comes from CORVIX_* environment
// variables, read once at start. Secrets live only here and are never logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <corvix/result.h>

namespace corvix::service {

// Which kind of model back-end (upstream::model_backend) answers chat
// requests: CORVIX_MODEL_BACKEND.
enum class model_backend_kind { test, openai };

// A development build (its web origin on a loopback host) answers with the
// built-in test model when no model server is set; a production build
// refuses to start without a model server unless CORVIX_USE_TEST_MODEL=1
// asks for the test model, so that a missing setting never turns into canned
// answers for real users.
enum class build_kind { development, production };
// The kind of this program's build.
[[nodiscard]] build_kind this_build();

struct settings {
  // Command line.
  std::string listen_host = "127.0.0.1";
  std::uint16_t listen_port = 8443;
  std::string data_dir;
  bool plain_http = false;

  // Storage: empty means the SQLite file DATA_DIR/corvix.db; a
  // postgresql:// address means PostgreSQL, shared by every instance given
  // it (--database-url or CORVIX_DATABASE_URL; it may hold a password, so it
  // is never logged). Connections each instance keeps to it, at most.
  std::string database_url;
  std::size_t database_pool = 4;

  // HTTPS.
  std::string tls_cert_file;
  std::string tls_key_file;

  // Sessions: the key that signs session cookies. Empty means a random key kept
  // in the data folder ("session-secret", mode 0600), which only a single
  // instance can use: with PostgreSQL the setting is required.
  std::string session_secret;
  int session_days = 30;

  // Model back-end.
  model_backend_kind backend = model_backend_kind::test;
  // One or more OpenAI-compatible servers (e.g. https://models.example/v1),
  // requests spread across the healthy ones (core/models/server_pool.h).
  std::vector<std::string> upstream_base_urls;
  std::size_t upstream_max_in_flight = 64;  // per server; beyond it 503 with Retry-After
  std::string upstream_api_key;
  std::map<std::string, std::string> upstream_models;  // our model id -> upstream name
  int upstream_timeout_s = 120;
  std::string default_model = "ruva-v5";
  int test_model_interval_ms = 25;  // pace of the built-in test model

  // Google sign-in.
  std::string google_client_id;
  std::string google_client_secret;
  std::string google_auth_url = "https://accounts.google.com/o/oauth2/v2/auth";
  std::string google_token_url = "https://oauth2.googleapis.com/token";
  std::string google_userinfo_url = "https://openidconnect.googleapis.com/v1/userinfo";

  // Human verification of anonymous chat requests.
  std::string turnstile_site_key;
  std::string turnstile_secret;
  std::string turnstile_verify_url = "https://challenges.cloudflare.com/turnstile/v0/siteverify";

  // Allowances.
  int guest_daily_messages = 3;      // per network and day, without an account
  int account_daily_messages = 10;   // per account and day, without a plan
  int guest_per_minute = 6;          // burst limit per network for anonymous chat
  int account_per_minute = 30;       // burst limit per account for chat
  int api_per_minute = 60;           // burst limit per API key
  int signin_per_minute = 30;        // sign-in starts and code exchanges per network
  int payment_per_minute = 60;       // checkouts and payment checks per network
  int payment_claim_per_minute = 30; // the same per buyer: account, or the browser's claim
  std::vector<std::string> test_accounts;  // lower-cased e-mail addresses

  // Public API switch.
  bool public_api = true;

  // Site and downloads.
  std::string site_dir;       // serve a built site folder instead of the built-in site
  std::string downloads_dir;  // files under /downloads/; default DATA_DIR/downloads

  // Development stand-ins mounted under /dev/ (never on by default).
  bool dev_standins = false;

  // Payment providers. Products map "planId:billing" (or "planId") to the
  // provider's product id.
  std::string payment_provider;  // "polar", "creem", or "" for the first configured
  std::string polar_api_url = "https://api.polar.sh/v1";
  std::string polar_access_token;
  std::map<std::string, std::string> polar_products;
  std::string creem_api_url = "https://api.creem.io/v1";
  std::string creem_api_key;
  std::map<std::string, std::string> creem_products;

  // API keys: keys an account may create per UTC day (revoking does not give
  // one back), and how long a revoked key's row is kept before it is purged.
  int key_creations_per_day = 20;
  int revoked_key_retention_days = 30;

  // Stored analytics: bytes per network and UTC day, and how long rows are kept.
  std::int64_t analytics_daily_bytes = 8 * 1024 * 1024;
  int analytics_retention_days = 90;

  // Connections: in total (0: from the descriptor limit, see
  // default_max_connections) and per network.
  std::size_t max_connections = 0;
  std::size_t max_connections_per_network = 256;

  // Request bodies: the bytes held at once across every connection (past it
  // 503 with Retry-After), and how long a body may take: a grace period plus
  // one second for every `body_min_rate` bytes that arrived (a body slower
  // than that is cut off).
  std::size_t max_body_bytes_held = 64 * 1024 * 1024;
  int body_timeout_s = 20;
  std::size_t body_min_rate = 4096;

  // Model-server requests in flight across all servers: not a setting but
  // what the descriptor limit leaves beside the connections
  // (upstream_descriptor_slots, filled in at start); 0: no cap.
  std::size_t upstream_max_total = 0;

  // Reverse proxies (nginx) whose X-Forwarded-For and X-Forwarded-Proto are
  // believed: the client's network and HTTPS come from them. Without this,
  // every client behind the proxy would share the proxy's allowances and
  // the session cookie would lose Secure.
  std::vector<std::string> trusted_proxies;

  // Logging.
  bool access_log = true;

  [[nodiscard]] bool google_configured() const;
  [[nodiscard]] bool turnstile_enabled() const;
  [[nodiscard]] bool upstream_configured() const;
  [[nodiscard]] bool uses_postgres() const { return !database_url.empty(); }
};

using env_lookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
[[nodiscard]] env_lookup process_environment();

// What the command line may hold, for --help and for a wrong command line.
inline constexpr std::string_view usage_text =
    "usage: corvix-service --listen ADDR:PORT --data-dir DIR [--http] [--database-url URL]\n"
    "       corvix-service --help | --version\n"
    "Serves the site and its API on ADDR:PORT (https unless --http, for a TLS proxy in front),\n"
    "keeping its database and session key in DIR, or the database at URL (PostgreSQL).\n"
    "Every other setting is a CORVIX_* environment variable (docs/service.md, /etc/corvix/corvix.env).\n";

// A command line that asks for the usage or the version instead of a run:
// --help (or -h) or --version anywhere, the first one found deciding.
enum class information_request { none, help, version };
[[nodiscard]] information_request information_requested(const std::vector<std::string>& args);

// Reads the command line (argv without the program name) and the environment.
// Errors name the offending argument or variable, never its value when it is a
// secret.
// `build` decides what an absent model server means (build_kind).
[[nodiscard]] result<settings> load_settings(const std::vector<std::string>& args, const env_lookup& env,
                                             build_kind build = this_build());

// Why the downloads folder may not be served, or std::nullopt when it may:
// it must neither be the data folder nor contain it nor lie inside it, other
// than in the data folder's own "downloads" folder, the default (every file
// under /downloads/ is public, the data folder holds the session key and the
// database). Judged on the paths as the file system resolves them (symbolic
// links, "..", a trailing "/"), parts that do not exist yet included.
[[nodiscard]] std::optional<std::string> downloads_folder_problem(const settings& s);

// The connection cap for a process allowed `descriptor_limit` open files:
// room for the store, logs and listener, and for one upstream connection
// beside every client connection (a proxied chat holds both).
[[nodiscard]] std::size_t default_max_connections(std::uint64_t descriptor_limit);
// Requests to model servers in flight at once, across all servers, that the
// descriptors left beside `max_connections` client connections allow: each
// holds curl's socket and the duplicate the upstream loop watches. At least 1.
[[nodiscard]] std::size_t upstream_descriptor_slots(std::uint64_t descriptor_limit, std::size_t max_connections);

// "model=upstream,model2=upstream2" -> map; entries without "=" are an error.
[[nodiscard]] result<std::map<std::string, std::string>> parse_pairs(std::string_view text);

}  // namespace corvix::service
