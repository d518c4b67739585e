// Settings from the command line and CORVIX_* variables.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "core/settings.h"

using namespace corvix::service;

namespace {
// Gives load_settings a lookup over a fixed map in place of the real environment. The lambda holds
// its own copy of the map, because the parameter is gone once this function returns. A name not in
// the map gives std::nullopt, which is not the same as a variable set to blank text.
env_lookup env(std::map<std::string, std::string> vars) {
  return [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}
const std::vector<std::string> base = {"--listen", "[::1]:0", "--data-dir", "/tmp/d", "--http"};
}  // namespace

// The brackets around an IPv6 address are taken off and port 0 is accepted. The downloads folder
// follows from the data folder when it is not given.
TEST(Settings, DefaultsAndListen) {
  auto s = load_settings(base, env({}));
  ASSERT_TRUE(s.has_value()) << s.error_value().message;
  EXPECT_EQ(s->listen_host, "::1");
  EXPECT_EQ(s->listen_port, 0);
  EXPECT_TRUE(s->plain_http);
  EXPECT_EQ(s->backend, model_backend_kind::test);
  EXPECT_FALSE(s->google_configured());
  EXPECT_FALSE(s->turnstile_enabled());
  EXPECT_EQ(s->downloads_dir, "/tmp/d/downloads");
}

// The server's address alone is enough to switch the backend from test to openai. The slash at its
// end is cut. Blanks around the names and the equals sign are dropped, and the accounts are put in
// lower case, with blank items skipped.
TEST(Settings, UpstreamAndLists) {
  auto s = load_settings(base, env({{"CORVIX_UPSTREAM_BASE_URL", "https://models.example/v1/"},
                                    {"CORVIX_UPSTREAM_MODELS", "ruva-v5=big, ruva-v4.6 = small"},
                                    {"CORVIX_TEST_ACCOUNTS", " A@Example.com ,b@example.com,,"}}));
  ASSERT_TRUE(s.has_value()) << s.error_value().message;
  EXPECT_EQ(s->backend, model_backend_kind::openai);
  EXPECT_EQ(s->upstream_base_urls, (std::vector<std::string>{"https://models.example/v1"}));
  EXPECT_EQ(s->upstream_models.at("ruva-v4.6"), "small");
  EXPECT_EQ(s->test_accounts, (std::vector<std::string>{"a@example.com", "b@example.com"}));
}

// Each row is refused with a message that contains the text in names. The setting named need not
// be the one given: a valid PostgreSQL address without a session secret is refused over the
// missing secret.
TEST(Settings, Refusals) {
  struct row {
    std::map<std::string, std::string> vars;
    const char* names;
  } rows[] = {
      {{{"CORVIX_MODEL_BACKEND", "magic"}}, "CORVIX_MODEL_BACKEND"},
      {{{"CORVIX_UPSTREAM_BASE_URL", "ftp://x"}}, "CORVIX_UPSTREAM_BASE_URL"},
      {{{"CORVIX_UPSTREAM_BASE_URL", "http://a/v1,file:///etc"}}, "CORVIX_UPSTREAM_BASE_URL"},
      {{{"CORVIX_UPSTREAM_MAX_IN_FLIGHT", "-7"}}, "CORVIX_UPSTREAM_MAX_IN_FLIGHT"},
      {{{"CORVIX_UPSTREAM_MODELS", "ruva-v5"}}, "CORVIX_UPSTREAM_MODELS"},
      {{{"CORVIX_GUEST_DAILY_MESSAGES", "-1"}}, "CORVIX_GUEST_DAILY_MESSAGES"},
      {{{"CORVIX_GUEST_DAILY_MESSAGES", "3x"}}, "CORVIX_GUEST_DAILY_MESSAGES"},
      {{{"CORVIX_DEV_STANDINS", "maybe"}}, "CORVIX_DEV_STANDINS"},
      {{{"CORVIX_SESSION_SECRET", "short-secret-value"}}, "CORVIX_SESSION_SECRET"},
      {{{"CORVIX_GOOGLE_TOKEN_URL", "javascript:x"}}, "CORVIX_GOOGLE"},
      {{{"CORVIX_ANALYTICS_RETENTION_DAYS", "-3"}}, "CORVIX_ANALYTICS_RETENTION_DAYS"},
      {{{"CORVIX_ANALYTICS_DAILY_BYTES", "-5"}}, "CORVIX_ANALYTICS_DAILY_BYTES"},
      {{{"CORVIX_MAX_CONNECTIONS_PER_NETWORK", "none"}}, "CORVIX_MAX_CONNECTIONS_PER_NETWORK"},
      {{{"CORVIX_PAYMENT_PER_MINUTE", "x9"}}, "CORVIX_PAYMENT_PER_MINUTE"},
      {{{"CORVIX_KEY_CREATIONS_PER_DAY", "zero"}}, "CORVIX_KEY_CREATIONS_PER_DAY"},
      {{{"CORVIX_REVOKED_KEY_RETENTION_DAYS", "-1"}}, "CORVIX_REVOKED_KEY_RETENTION_DAYS"},
      {{{"CORVIX_USE_TEST_MODEL", "maybe"}}, "CORVIX_USE_TEST_MODEL"},
      {{{"CORVIX_USE_TEST_MODEL", "1"}, {"CORVIX_MODEL_BACKEND", "openai"}}, "CORVIX_USE_TEST_MODEL"},
      {{{"CORVIX_DATABASE_URL", "mysql://u:hunter2@db/x"}}, "CORVIX_DATABASE_URL"},
      {{{"CORVIX_DATABASE_URL", "postgresql://u:hunter2@db/x"}}, "CORVIX_SESSION_SECRET"},
      {{{"CORVIX_DATABASE_URL", "postgresql://db/x"}, {"CORVIX_SESSION_SECRET", std::string(40, 's')},
        {"CORVIX_DATABASE_POOL", "0"}},
       "CORVIX_DATABASE_POOL"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.names);
    auto s = load_settings(base, env(r.vars));
    ASSERT_FALSE(s.has_value());
    EXPECT_NE(s.error_value().message.find(r.names), std::string::npos) << s.error_value().message;
    // Values may hold passwords, so the message must not repeat them. The search is for the bare
    // text: a row whose value is "0" or "1" also fails if that digit turns up anywhere else in the
    // message, which matters when the wording changes.
    for (const auto& [k, v] : r.vars) EXPECT_EQ(s.error_value().message.find(v), std::string::npos) << "echoes the value";
  }
}

TEST(Settings, LimitsAndTheirDefaults) {
  auto d = load_settings(base, env({}));
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->analytics_daily_bytes, 8 * 1024 * 1024);
  EXPECT_EQ(d->analytics_retention_days, 90);
  EXPECT_EQ(d->max_connections, 0u);
  EXPECT_EQ(d->max_connections_per_network, 256u);
  auto s = load_settings(base, env({{"CORVIX_ANALYTICS_DAILY_BYTES", "10000000000"},
                                    {"CORVIX_MAX_CONNECTIONS", "5000"},
                                    {"CORVIX_MAX_CONNECTIONS_PER_NETWORK", "6000"},
                                    {"CORVIX_PAYMENT_CLAIM_PER_MINUTE", "12"}}));
  ASSERT_TRUE(s.has_value()) << s.error_value().message;
  // Ten thousand million does not fit into 32 bits, so the setting has to be kept in a wider type.
  EXPECT_EQ(s->analytics_daily_bytes, 10'000'000'000);
  EXPECT_EQ(s->max_connections, 5000u);
  // The cap per network may be larger than the cap on all connections; it is kept as given and not
  // lowered to 5,000.
  EXPECT_EQ(s->max_connections_per_network, 6000u);
  EXPECT_EQ(s->payment_claim_per_minute, 12);
  // The usual 1,024 descriptors leave room for a client and an upstream
  // connection each; a tiny limit still allows a few.
  EXPECT_EQ(default_max_connections(1024), 480u);
  // A limit of 20 is already below the 64 set aside, so the lowest value of 16 applies.
  EXPECT_EQ(default_max_connections(20), 16u);
}

// Which model answers, by build: a development build falls back to the test
// model, a production build starts only with a model server or with the test
// model asked for by name.
TEST(Settings, ModelServerRequiredInProduction) {
  using vars = std::map<std::string, std::string>;
  constexpr auto dev = build_kind::development;
  constexpr auto prod = build_kind::production;
  constexpr auto test = model_backend_kind::test;
  constexpr auto openai = model_backend_kind::openai;
  const std::string server = "https://models.example/v1";
  // In a production build, CORVIX_MODEL_BACKEND=test is not enough to run the test model;
  // CORVIX_USE_TEST_MODEL has to be 1. That setting also wins over a server address in a
  // development build. Choosing the openai backend without an address is refused too.
  struct row {
    build_kind build;
    vars given;
    std::optional<model_backend_kind> backend;  // std::nullopt: the start is refused
  } rows[] = {
      {dev, {}, test},
      {dev, {{"CORVIX_UPSTREAM_BASE_URL", server}}, openai},
      {dev, {{"CORVIX_MODEL_BACKEND", "test"}}, test},
      {dev, {{"CORVIX_UPSTREAM_BASE_URL", server}, {"CORVIX_USE_TEST_MODEL", "1"}}, test},
      {prod, {}, std::nullopt},
      {prod, {{"CORVIX_MODEL_BACKEND", "test"}}, std::nullopt},
      {prod, {{"CORVIX_MODEL_BACKEND", "openai"}}, std::nullopt},
      {prod, {{"CORVIX_USE_TEST_MODEL", "0"}}, std::nullopt},
      {prod, {{"CORVIX_UPSTREAM_BASE_URL", server}}, openai},
      {prod, {{"CORVIX_USE_TEST_MODEL", "1"}}, test},
      {prod, {{"CORVIX_USE_TEST_MODEL", "1"}, {"CORVIX_MODEL_BACKEND", "test"}}, test},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.build == dev ? "development" : "production") + " with " + std::to_string(r.given.size()) +
                 " settings");
    // The build kind is passed as an argument, so one test program can check the rules of both
    // builds.
    auto s = load_settings(base, env(r.given), r.build);
    if (!r.backend) {
      ASSERT_FALSE(s.has_value());
      // The message has to name the setting that would let the service start, also when the row
      // gave quite different ones.
      EXPECT_NE(s.error_value().message.find("CORVIX_UPSTREAM_BASE_URL"), std::string::npos) << s.error_value().message;
      // There are no settings to read after a refusal, so the checks below must be skipped.
      continue;
    }
    ASSERT_TRUE(s.has_value()) << s.error_value().message;
    EXPECT_EQ(s->backend, *r.backend);
  }
}

TEST(Settings, KeyLimitsAndTheirDefaults) {
  auto d = load_settings(base, env({}), build_kind::development);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->key_creations_per_day, 20);
  EXPECT_EQ(d->revoked_key_retention_days, 30);
  // Zero days is a valid time to keep revoked keys, while -1 is refused in the rows of Refusals.
  auto s = load_settings(base, env({{"CORVIX_KEY_CREATIONS_PER_DAY", "3"}, {"CORVIX_REVOKED_KEY_RETENTION_DAYS", "0"}}),
                         build_kind::development);
  ASSERT_TRUE(s.has_value()) << s.error_value().message;
  EXPECT_EQ(s->key_creations_per_day, 3);
  EXPECT_EQ(s->revoked_key_retention_days, 0);
}

// Every client connection open and every model-server request in flight must
// fit the descriptor limit together: a request through curl holds two
// descriptors of its own beside its client's one.
TEST(Settings, ConnectionsAndModelServerRequestsFitTheDescriptors) {
  for (std::uint64_t limit : {256u, 1024u, 4096u, 65536u}) {
    SCOPED_TRACE(limit);
    const auto connections = default_max_connections(limit);
    const auto upstream = upstream_descriptor_slots(limit, connections);
    // 64 descriptors are set aside, each client connection takes one and each upstream request
    // two. For a limit of 256 that is 64 + 96 + 2 * 48 = 256, which uses the limit up exactly.
    EXPECT_LE(64 + connections + 2 * upstream, limit);
    EXPECT_GE(upstream, connections / 2) << "room for a stream on at least every other connection";
  }
  // 1024 - 64 - 480 leaves 480 descriptors, enough for 240 requests at two each. With 900
  // connections 60 are left, hence 30. With 5,000 nothing is left, and the result is held at 1.
  EXPECT_EQ(upstream_descriptor_slots(1024, 480), 240u);
  EXPECT_EQ(upstream_descriptor_slots(1024, 900), 30u) << "more connections leave fewer requests";
  EXPECT_EQ(upstream_descriptor_slots(1024, 5000), 1u) << "never none";
  auto s = load_settings(base, env({{"CORVIX_MAX_BODY_BYTES_HELD", "1048576"}, {"CORVIX_BODY_TIMEOUT", "5"},
                                    {"CORVIX_BODY_MIN_RATE", "100"}}));
  ASSERT_TRUE(s.has_value()) << s.error_value().message;
  EXPECT_EQ(s->max_body_bytes_held, 1048576u);
  EXPECT_EQ(s->body_timeout_s, 5);
  EXPECT_EQ(s->body_min_rate, 100u);
  // A lowest rate of zero is refused at the start instead of being taken as no limit.
  EXPECT_FALSE(load_settings(base, env({{"CORVIX_BODY_MIN_RATE", "0"}})).has_value());
}

TEST(Settings, DatabaseFromTheVariableOrTheFlag) {
  auto sqlite = load_settings(base, env({}));
  ASSERT_TRUE(sqlite.has_value());
  EXPECT_FALSE(sqlite->uses_postgres());
  EXPECT_EQ(sqlite->database_pool, 4u);

  const std::string secret(40, 's');
  // PostgreSQL needs a session secret of its own, as the Refusals rows show, so it is passed here
  // and again with the flag.
  auto from_env = load_settings(base, env({{"CORVIX_DATABASE_URL", " postgresql://corvix@db/corvix "},
                                           {"CORVIX_SESSION_SECRET", secret},
                                           {"CORVIX_DATABASE_POOL", "8"}}));
  ASSERT_TRUE(from_env.has_value()) << from_env.error_value().message;
  EXPECT_TRUE(from_env->uses_postgres());
  EXPECT_EQ(from_env->database_url, "postgresql://corvix@db/corvix");
  EXPECT_EQ(from_env->database_pool, 8u);

  // base is constant and shared by other tests, so the flag is added to a copy.
  auto args = base;
  args.insert(args.end(), {"--database-url", "postgres://flag@db/x"});
  auto from_flag = load_settings(args, env({{"CORVIX_DATABASE_URL", "postgresql://env@db/x"}, {"CORVIX_SESSION_SECRET", secret}}));
  ASSERT_TRUE(from_flag.has_value()) << from_flag.error_value().message;
  EXPECT_EQ(from_flag->database_url, "postgres://flag@db/x") << "the flag wins over the variable";
}

// The arguments are searched for the exact words before anything else is judged, so --version is
// answered even behind a listen address that could not be used. A longer word such as --versions
// does not count. When --version stands before --help, the answer is the version.
TEST(Settings, HelpAndVersionWinOverEverythingElse) {
  const struct {
    std::vector<std::string> args;
    information_request asked;
  } rows[] = {
      {{"--listen", "127.0.0.1:0", "--data-dir", "d"}, information_request::none},
      {{"--help"}, information_request::help},
      {{"-h"}, information_request::help},
      {{"--version"}, information_request::version},
      {{"--listen", "nonsense", "--version"}, information_request::version},
      {{"--version", "--help"}, information_request::version},
      {{"--versions"}, information_request::none},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.args.back());
    EXPECT_EQ(information_requested(r.args), r.asked);
  }
}
