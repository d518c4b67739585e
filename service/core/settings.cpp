/*
 * Builds one settings value from the command line and an environment lookup, and works out
 * connection limits from a descriptor limit. load_settings reads the arguments first, then the
 * variables through small readers that leave a default in place when a variable is unset or blank.
 * The first problem ends the load with an error, so a caller gets a complete settings value or
 * none. The environment comes in as a function, so the load can run on something other than the
 * process environment. The downloads folder check is separate and works on a settings value
 * already loaded.
 */
#include "core/settings.h"

#include "core/models/server_pool.h"
#include "core/requests/forwarded.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>

namespace corvix::service {
namespace {

std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n");
  // Blank input has no first or last character to keep, so it must leave before the length is
  // computed from two npos positions.
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

std::string lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which bytes above 127 would be where char is signed.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::optional<long long> parse_int(std::string_view s) {
  long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be used up: "12x" stops at the "x" and is refused, as are empty text, a
  // leading "+" and a number too large for long long.
  if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Reads an integer setting within [lo, hi]; keeps `out` when the variable is unset.
template <class Int>
std::optional<error> read_int(const env_lookup& env, std::string_view name, Int& out, long long lo, long long hi) {
  auto v = env(name);
  if (!v || trim(*v).empty()) return std::nullopt;
  auto n = parse_int(trim(*v));
  // The range is checked while the number is still a long long, so the cast to Int below cannot
  // cut off a value as long as [lo, hi] fits the type of `out`. Callers must keep their bounds
  // within that type.
  if (!n || *n < lo || *n > hi)
    return error{std::string(name) + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi)};
  out = static_cast<Int>(*n);
  return std::nullopt;
}

// Accepts 1, true, yes, on and their opposites in either letter case. Unset or blank keeps the
// default in `out`; other text is an error rather than being taken as false.
std::optional<error> read_bool(const env_lookup& env, std::string_view name, bool& out) {
  auto v = env(name);
  if (!v) return std::nullopt;
  auto t = lower(trim(*v));
  if (t.empty()) return std::nullopt;
  if (t == "1" || t == "true" || t == "yes" || t == "on") {
    out = true;
  } else if (t == "0" || t == "false" || t == "no" || t == "off") {
    out = false;
  } else {
    return error{std::string(name) + " must be 1 or 0"};
  }
  return std::nullopt;
}

void read_string(const env_lookup& env, std::string_view name, std::string& out) {
  // A blank variable counts as unset, so the environment can replace a default but cannot empty
  // it.
  if (auto v = env(name); v && !trim(*v).empty()) out = trim(*v);
}

// Secrets keep their exact bytes apart from surrounding white space.
void read_secret(const env_lookup& env, std::string_view name, std::string& out) { read_string(env, name, out); }

bool is_http_url(std::string_view u) { return u.starts_with("http://") || u.starts_with("https://"); }

}  // namespace

// The three addresses have defaults and load_settings refuses non-http ones, so for loaded
// settings the answer depends on the client id and secret.
bool settings::google_configured() const {
  return !google_client_id.empty() && !google_client_secret.empty() && !google_auth_url.empty() &&
         !google_token_url.empty() && !google_userinfo_url.empty();
}

// Both halves are needed; a site key without its secret, or the reverse, reads as switched off.
bool settings::turnstile_enabled() const { return !turnstile_site_key.empty() && !turnstile_secret.empty(); }

// The address test matters for a development build, where load_settings lets the openai back-end
// through without a server.
bool settings::upstream_configured() const {
  return backend == model_backend_kind::openai && !upstream_base_urls.empty();
}

namespace {
constexpr std::uint64_t reserved_descriptors = 64;  // database and its journal, log, listener, resolver
constexpr std::uint64_t descriptors_per_upstream = 2;  // curl's socket and the loop's duplicate of it
}  // namespace

std::size_t default_max_connections(std::uint64_t descriptor_limit) {
  constexpr std::uint64_t reserved = reserved_descriptors;
  constexpr std::uint64_t floor = 16;
  // Each client gets two descriptors, one for itself and one for an upstream connection. A limit
  // of 1024 gives (1024 - 64) / 2 = 480. The comparison keeps the unsigned subtraction from
  // wrapping, and small limits end at the floor of 16.
  const std::uint64_t room = descriptor_limit > reserved ? (descriptor_limit - reserved) / 2 : 0;
  return static_cast<std::size_t>(std::max(room, floor));
}

std::size_t upstream_descriptor_slots(std::uint64_t descriptor_limit, std::size_t max_connections) {
  const std::uint64_t used = reserved_descriptors + max_connections;
  const std::uint64_t room = descriptor_limit > used ? (descriptor_limit - used) / descriptors_per_upstream : 0;
  // With a limit of 1024 and 480 connections, 544 are used and 480 / 2 = 240 slots remain. The
  // result must not drop to 0, because upstream_max_total reads 0 as no cap.
  return static_cast<std::size_t>(std::max<std::uint64_t>(room, 1));
}

env_lookup process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // The name is copied into a std::string because getenv needs a terminating NUL, which a
    // string_view does not promise.
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

result<std::map<std::string, std::string>> parse_pairs(std::string_view text) {
  std::map<std::string, std::string> out;
  std::size_t pos = 0;
  // The bound is <= so that a trailing comma leads to one last empty item, which is skipped, and
  // the loop then ends at the missing comma.
  while (pos <= text.size()) {
    auto comma = text.find(',', pos);
    auto item = trim(text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    if (!item.empty()) {
      auto eq = item.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == item.size()) return error{"expected NAME=VALUE pairs separated by commas"};
      // The split is at the first "=", so a value may itself contain "=": "a=b=c" maps a to "b=c".
      // When a name comes twice, the later value replaces the earlier one.
      out[trim(item.substr(0, eq))] = trim(item.substr(eq + 1));
    }
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return out;
}

// Looks at each argument without regard to its position, so "--listen --help" asks for help
// although load_settings would take "--help" as the value of --listen.
information_request information_requested(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") return information_request::help;
    if (a == "--version") return information_request::version;
  }
  return information_request::none;
}

// load_settings does not call this. Run it on loaded settings, since downloads_dir gets its
// default only near the end of the load.
std::optional<std::string> downloads_folder_problem(const settings& s) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Both calls write the same `ec`, so each result has to be tested before the next call replaces
  // it.
  const auto resolve = [&ec](const std::string& p) { return fs::weakly_canonical(fs::absolute(p, ec), ec); };
  const fs::path data = resolve(s.data_dir);
  if (ec) return "cannot resolve the data folder: " + ec.message();
  const fs::path downloads = resolve(s.downloads_dir);
  if (ec) return "cannot resolve CORVIX_DOWNLOADS_DIR: " + ec.message();
  // Whether `outer` is `inner` or one of its parents, compared part by part
  // (so "/srv/data2" does not count as inside "/srv/data").
  const auto within = [](const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
      if (o->empty()) continue;  // the empty last part of a path ending in "/"
      if (i == inner.end() || *i != *o) return false;
    }
    return true;
  };
  // The data folder's own "downloads" folder (the default) holds nothing
  // else of the data folder and stays allowed, with what lies under it.
  const bool own_downloads = within(downloads, data / "downloads");
  // With data in /srv/data, a downloads folder of /srv or /srv/data/files is refused, while
  // /srv/data/downloads and /srv/files pass. The first test catches a folder that equals or
  // contains the data folder, the second one inside it.
  if (within(data, downloads) || (within(downloads, data) && !own_downloads))
    return std::string(
        "CORVIX_DOWNLOADS_DIR must not be the data folder, contain it or lie inside it, "
        "except in its own downloads folder (every file under /downloads/ is public)");
  return std::nullopt;
}

// Without the macro the build counts as production, so a build that forgets to define it gets the
// stricter rules on the model server.
build_kind this_build() {
#ifdef CORVIX_SERVICE_DEVELOPMENT_BUILD
  return build_kind::development;
#else
  return build_kind::production;
#endif
}

result<settings> load_settings(const std::vector<std::string>& args, const env_lookup& env, build_kind build) {
  settings s;
  bool have_listen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& a = args[i];
    if (a == "--http") {
      s.plain_http = true;
    } else if (a == "--listen" || a == "--data-dir" || a == "--database-url") {
      if (i + 1 >= args.size()) return error{a + " needs a value"};
      // Takes the next argument whatever it looks like and moves `i` past it, so that it is not
      // read as an option of its own. A repeated option replaces the earlier value.
      const auto& v = args[++i];
      if (a == "--data-dir") {
        s.data_dir = v;
        continue;
      }
      if (a == "--database-url") {
        s.database_url = trim(v);
        continue;
      }
      // ADDR:PORT, with IPv6 addresses in brackets.
      std::string host;
      std::string_view port;
      if (!v.empty() && v.front() == '[') {
        auto close = v.find(']');
        // The closing bracket must be followed by a colon. For "[::1]:8443" it is at index 4, so
        // the host is the 3 characters from index 1 and the port starts at index 6.
        if (close == std::string::npos || close + 1 >= v.size() || v[close + 1] != ':') return error{"--listen must be ADDR:PORT"};
        host = v.substr(1, close - 1);
        port = std::string_view(v).substr(close + 2);
      } else {
        auto colon = v.rfind(':');
        if (colon == std::string::npos) return error{"--listen must be ADDR:PORT"};
        host = v.substr(0, colon);
        // The view is cut from `v` itself, which lives in `args`; v.substr would return a
        // temporary string and leave `port` dangling.
        port = std::string_view(v).substr(colon + 1);
      }
      auto p = parse_int(port);
      // The range is checked before the cast to 16 bits, which would turn 65536 into 0. Port 0
      // itself is accepted, and "host:" fails because an empty port does not parse.
      if (host.empty() || !p || *p < 0 || *p > 65535) return error{"--listen must be ADDR:PORT with a port from 0 to 65535"};
      s.listen_host = host;
      s.listen_port = static_cast<std::uint16_t>(*p);
      have_listen = true;
    } else {
      return error{"unknown argument: " + a};
    }
  }
  // listen_host and listen_port have defaults, so only this flag tells whether an address was
  // given.
  if (!have_listen) return error{"--listen ADDR:PORT is required"};
  if (s.data_dir.empty()) return error{"--data-dir DIR is required"};

  read_string(env, "CORVIX_TLS_CERT", s.tls_cert_file);
  read_string(env, "CORVIX_TLS_KEY", s.tls_key_file);
  if (!s.plain_http && (s.tls_cert_file.empty() || s.tls_key_file.empty()))
    return error{"HTTPS needs CORVIX_TLS_CERT and CORVIX_TLS_KEY (or --http for plain HTTP)"};

  // The command line wins; the variable is consulted only when --database-url left the address
  // empty.
  if (s.database_url.empty()) read_secret(env, "CORVIX_DATABASE_URL", s.database_url);
  // uses_postgres() tests only for a non-empty address, so any other scheme has to be stopped
  // here.
  if (!s.database_url.empty() && !s.database_url.starts_with("postgresql://") && !s.database_url.starts_with("postgres://"))
    return error{"the database address (CORVIX_DATABASE_URL or --database-url) must be a postgresql:// address"};
  if (auto e = read_int(env, "CORVIX_DATABASE_POOL", s.database_pool, 1, 64)) return *e;

  read_secret(env, "CORVIX_SESSION_SECRET", s.session_secret);
  // The length is counted in bytes after trimming. An empty secret passes this test and is judged
  // by the next one.
  if (!s.session_secret.empty() && s.session_secret.size() < 32)
    return error{"CORVIX_SESSION_SECRET must be at least 32 characters"};
  // Instances on one database must sign cookies with one key; a key made in
  // one instance's data folder would sign out every user sent to another.
  if (s.uses_postgres() && s.session_secret.empty())
    return error{"CORVIX_SESSION_SECRET is required with a PostgreSQL database (every instance must share it)"};
  if (auto e = read_int(env, "CORVIX_SESSION_DAYS", s.session_days, 1, 365)) return *e;

  if (auto v = env("CORVIX_UPSTREAM_BASE_URL")) {
    auto list = parse_server_list(*v);
    if (!list.error.empty()) return error{"CORVIX_UPSTREAM_BASE_URL: " + list.error};
    s.upstream_base_urls = std::move(list.urls);
  }
  if (auto e = read_int(env, "CORVIX_UPSTREAM_MAX_IN_FLIGHT", s.upstream_max_in_flight, 1, 100000)) return *e;
  read_secret(env, "CORVIX_UPSTREAM_API_KEY", s.upstream_api_key);
  if (auto v = env("CORVIX_UPSTREAM_MODELS"); v && !trim(*v).empty()) {
    auto m = parse_pairs(*v);
    if (!m) return error{"CORVIX_UPSTREAM_MODELS: " + m.error_value().message};
    s.upstream_models = *m;
  }
  if (auto e = read_int(env, "CORVIX_UPSTREAM_TIMEOUT", s.upstream_timeout_s, 5, 3600)) return *e;
  std::string backend;
  read_string(env, "CORVIX_MODEL_BACKEND", backend);
  backend = lower(backend);
  bool use_test_model = false;
  if (auto e = read_bool(env, "CORVIX_USE_TEST_MODEL", use_test_model)) return *e;
  if (backend.empty()) {
    // With no back-end named, a server address is enough to choose openai, but
    // CORVIX_USE_TEST_MODEL=1 overrides it. With neither, the test model is chosen, which the
    // production check below then refuses.
    s.backend = use_test_model || s.upstream_base_urls.empty() ? model_backend_kind::test : model_backend_kind::openai;
  } else if (backend == "test") {
    s.backend = model_backend_kind::test;
  } else if (backend == "openai") {
    if (use_test_model) return error{"CORVIX_USE_TEST_MODEL and CORVIX_MODEL_BACKEND ask for different models"};
    s.backend = model_backend_kind::openai;
  } else {
    return error{"CORVIX_MODEL_BACKEND must be test or openai"};
  }
  // CORVIX_MODEL_BACKEND=test alone does not satisfy a production build; it takes
  // CORVIX_USE_TEST_MODEL=1 as well.
  if (build == build_kind::production && s.backend == model_backend_kind::test && !use_test_model)
    return error{"a production service needs a model server in CORVIX_UPSTREAM_BASE_URL "
                 "(or CORVIX_USE_TEST_MODEL=1 to answer with the built-in test model)"};
  if (s.backend == model_backend_kind::openai && s.upstream_base_urls.empty() && build == build_kind::production)
    return error{"CORVIX_MODEL_BACKEND=openai needs CORVIX_UPSTREAM_BASE_URL"};
  read_string(env, "CORVIX_DEFAULT_MODEL", s.default_model);
  if (auto e = read_int(env, "CORVIX_TEST_MODEL_INTERVAL_MS", s.test_model_interval_ms, 0, 10000)) return *e;

  read_string(env, "CORVIX_GOOGLE_CLIENT_ID", s.google_client_id);
  read_secret(env, "CORVIX_GOOGLE_CLIENT_SECRET", s.google_client_secret);
  read_string(env, "CORVIX_GOOGLE_AUTH_URL", s.google_auth_url);
  read_string(env, "CORVIX_GOOGLE_TOKEN_URL", s.google_token_url);
  read_string(env, "CORVIX_GOOGLE_USERINFO_URL", s.google_userinfo_url);
  // Runs even when Google sign-in is not configured; the defaults pass, so only an address set by
  // hand can fail.
  for (auto* u : {&s.google_auth_url, &s.google_token_url, &s.google_userinfo_url})
    if (!is_http_url(*u)) return error{"the CORVIX_GOOGLE_*_URL settings must be http or https addresses"};

  read_string(env, "CORVIX_TURNSTILE_SITE_KEY", s.turnstile_site_key);
  read_secret(env, "CORVIX_TURNSTILE_SECRET", s.turnstile_secret);
  read_string(env, "CORVIX_TURNSTILE_VERIFY_URL", s.turnstile_verify_url);
  if (!is_http_url(s.turnstile_verify_url)) return error{"CORVIX_TURNSTILE_VERIFY_URL must be an http or https address"};

  // The daily allowances may be 0, while the per-minute limits below start at 1.
  if (auto e = read_int(env, "CORVIX_GUEST_DAILY_MESSAGES", s.guest_daily_messages, 0, 1000000)) return *e;
  if (auto e = read_int(env, "CORVIX_ACCOUNT_DAILY_MESSAGES", s.account_daily_messages, 0, 1000000)) return *e;
  if (auto e = read_int(env, "CORVIX_GUEST_PER_MINUTE", s.guest_per_minute, 1, 1000000)) return *e;
  if (auto e = read_int(env, "CORVIX_ACCOUNT_PER_MINUTE", s.account_per_minute, 1, 1000000)) return *e;
  if (auto e = read_int(env, "CORVIX_API_PER_MINUTE", s.api_per_minute, 1, 1000000)) return *e;
  if (auto e = read_int(env, "CORVIX_SIGNIN_PER_MINUTE", s.signin_per_minute, 1, 1000000)) return *e;
  if (auto e = read_int(env, "CORVIX_PAYMENT_PER_MINUTE", s.payment_per_minute, 1, 1000000)) return *e;
  if (auto e = read_int(env, "CORVIX_PAYMENT_CLAIM_PER_MINUTE", s.payment_claim_per_minute, 1, 1000000)) return *e;
  if (auto v = env("CORVIX_TEST_ACCOUNTS")) {
    std::string_view t = *v;
    std::size_t pos = 0;
    while (pos <= t.size()) {
      auto comma = t.find(',', pos);
      // Lower-cased to keep the form the field promises; a comparison against this list has to use
      // lower case too.
      auto item = lower(trim(t.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos)));
      if (!item.empty()) s.test_accounts.push_back(item);
      if (comma == std::string_view::npos) break;
      pos = comma + 1;
    }
  }
  if (auto e = read_bool(env, "CORVIX_PUBLIC_API", s.public_api)) return *e;
  read_string(env, "CORVIX_PAYMENT_PROVIDER", s.payment_provider);
  s.payment_provider = lower(s.payment_provider);
  if (!s.payment_provider.empty() && s.payment_provider != "polar" && s.payment_provider != "creem")
    return error{"CORVIX_PAYMENT_PROVIDER must be polar or creem"};
  read_string(env, "CORVIX_POLAR_API_URL", s.polar_api_url);
  read_string(env, "CORVIX_CREEM_API_URL", s.creem_api_url);
  for (auto* u : {&s.polar_api_url, &s.creem_api_url}) {
    while (u->ends_with('/')) u->pop_back();
    if (!is_http_url(*u)) return error{"the CORVIX_*_API_URL settings must be http or https addresses"};
  }
  read_secret(env, "CORVIX_POLAR_ACCESS_TOKEN", s.polar_access_token);
  read_secret(env, "CORVIX_CREEM_API_KEY", s.creem_api_key);
  // One loop fills both product maps through a pointer to the field. A blank variable leaves its
  // map empty instead of failing.
  for (auto [name, out] : {std::pair{"CORVIX_POLAR_PRODUCTS", &s.polar_products}, std::pair{"CORVIX_CREEM_PRODUCTS", &s.creem_products}}) {
    if (auto v = env(name); v && !trim(*v).empty()) {
      auto m = parse_pairs(*v);
      if (!m) return error{std::string(name) + ": " + m.error_value().message};
      *out = *m;
    }
  }
  read_string(env, "CORVIX_SITE_DIR", s.site_dir);
  read_string(env, "CORVIX_DOWNLOADS_DIR", s.downloads_dir);
  // Depends on data_dir, so it can only be filled in after the command line has been read.
  if (s.downloads_dir.empty()) s.downloads_dir = s.data_dir + "/downloads";
  if (auto e = read_bool(env, "CORVIX_DEV_STANDINS", s.dev_standins)) return *e;
  if (auto e = read_bool(env, "CORVIX_ACCESS_LOG", s.access_log)) return *e;
  if (auto v = env("CORVIX_TRUSTED_PROXIES")) {
    auto list = parse_address_list(*v);
    if (!list) return error{"CORVIX_TRUSTED_PROXIES must be IP addresses separated by commas"};
    // Stores the text of the parsed address rather than what was typed.
    for (const auto& a : *list) s.trusted_proxies.push_back(a.to_string());
  }
  if (auto e = read_int(env, "CORVIX_KEY_CREATIONS_PER_DAY", s.key_creations_per_day, 1, 100000)) return *e;
  if (auto e = read_int(env, "CORVIX_REVOKED_KEY_RETENTION_DAYS", s.revoked_key_retention_days, 0, 36500)) return *e;
  if (auto e = read_int(env, "CORVIX_ANALYTICS_DAILY_BYTES", s.analytics_daily_bytes, 0, 1LL << 40)) return *e;
  if (auto e = read_int(env, "CORVIX_ANALYTICS_RETENTION_DAYS", s.analytics_retention_days, 1, 36500)) return *e;
  // 0 is allowed and stays 0 here; it stands for a cap derived from the descriptor limit.
  if (auto e = read_int(env, "CORVIX_MAX_CONNECTIONS", s.max_connections, 0, 1000000)) return *e;
  if (auto e = read_int(env, "CORVIX_MAX_CONNECTIONS_PER_NETWORK", s.max_connections_per_network, 1, 1000000)) return *e;
  if (auto e = read_int(env, "CORVIX_MAX_BODY_BYTES_HELD", s.max_body_bytes_held, 64 * 1024, 1LL << 40)) return *e;
  if (auto e = read_int(env, "CORVIX_BODY_TIMEOUT", s.body_timeout_s, 1, 3600)) return *e;
  if (auto e = read_int(env, "CORVIX_BODY_MIN_RATE", s.body_min_rate, 1, 1LL << 30)) return *e;
  // upstream_max_total is still 0 at this point, since it depends on the descriptor limit and not
  // on a variable.
  return s;
}

}  // namespace corvix::service
