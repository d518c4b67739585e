#include "store/migrations.h"


namespace corvix::service::store {
namespace {

constexpr std::string_view schema_v1 = R"sql(
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  google_sub TEXT NOT NULL UNIQUE,
  email TEXT NOT NULL DEFAULT '',
  email_verified INTEGER NOT NULL DEFAULT 0,
  name TEXT NOT NULL DEFAULT '',
  picture TEXT NOT NULL DEFAULT '',
  created_at BIGINT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE INDEX users_email ON users(email);
CREATE TABLE sessions (
  id_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  revoked_at BIGINT
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE oauth_states (
  state_hash TEXT PRIMARY KEY,
  binding_hash TEXT NOT NULL,
  code_verifier TEXT NOT NULL,
  redirect_uri TEXT NOT NULL,
  return_to TEXT NOT NULL,
  surface TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE TABLE desktop_codes (
  code_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  return_to TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  used_at BIGINT
);
CREATE TABLE api_keys (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  name TEXT NOT NULL,
  prefix TEXT NOT NULL,
  secret_hash TEXT NOT NULL UNIQUE,
  daily_limit BIGINT,
  status TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  last_used_at BIGINT,
  revoked_at BIGINT
);
CREATE INDEX api_keys_user ON api_keys(user_id);
CREATE TABLE daily_usage (
  scope TEXT NOT NULL,
  subject TEXT NOT NULL,
  day TEXT NOT NULL,
  used BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (scope, subject, day)
);
CREATE TABLE subscriptions (
  id TEXT PRIMARY KEY,
  user_id TEXT REFERENCES users(id),
  plan_id TEXT NOT NULL,
  billing TEXT NOT NULL,
  status TEXT NOT NULL,
  provider TEXT NOT NULL,
  checkout_id TEXT,
  period_start BIGINT NOT NULL,
  period_end BIGINT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE INDEX subscriptions_user ON subscriptions(user_id, status);
CREATE TABLE plan_usage (
  subscription_id TEXT NOT NULL REFERENCES subscriptions(id),
  cycle_start BIGINT NOT NULL,
  agent_used BIGINT NOT NULL DEFAULT 0,
  code_used BIGINT NOT NULL DEFAULT 0,
  swarm_used BIGINT NOT NULL DEFAULT 0,
  database_used BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (subscription_id, cycle_start)
);
CREATE TABLE analytics_events (
  id TEXT PRIMARY KEY,
  source TEXT NOT NULL,
  received_at BIGINT NOT NULL,
  visitor_id TEXT,
  session_id TEXT,
  event_type TEXT NOT NULL,
  event_name TEXT NOT NULL,
  route_path TEXT,
  page_key TEXT,
  section_key TEXT,
  element_key TEXT,
  referrer_host TEXT,
  utm_source TEXT,
  utm_medium TEXT,
  utm_campaign TEXT,
  utm_term TEXT,
  utm_content TEXT,
  device_type TEXT,
  browser_language TEXT,
  metadata TEXT NOT NULL,
  occurred_at TEXT
);
CREATE INDEX analytics_events_name ON analytics_events(event_name, received_at);
CREATE TABLE feedback (
  id TEXT PRIMARY KEY,
  created_at BIGINT NOT NULL,
  site_key TEXT NOT NULL,
  message TEXT NOT NULL,
  contact TEXT NOT NULL,
  path TEXT NOT NULL,
  referrer TEXT NOT NULL,
  user_agent TEXT NOT NULL,
  user_id TEXT,
  spam INTEGER NOT NULL DEFAULT 0
);
)sql";

// Checkouts at the payment providers, bound to an account or, for a buyer not
// signed in, to a claim token kept by the buyer's browser.
constexpr std::string_view schema_v2 = R"sql(
CREATE TABLE checkouts (
  id TEXT PRIMARY KEY,
  provider TEXT NOT NULL,
  plan_id TEXT NOT NULL,
  billing TEXT NOT NULL,
  user_id TEXT REFERENCES users(id),
  claim_hash TEXT,
  status TEXT NOT NULL,
  subscription_id TEXT REFERENCES subscriptions(id),
  created_at BIGINT NOT NULL,
  paid_at BIGINT
);
CREATE INDEX checkouts_claim ON checkouts(claim_hash);
)sql";

// Desktop sign-in bound to the window that started it: the attempt keeps the
// challenge of the window's verifier, and its one-time code carries it on.
// Codes made before hold no challenge and can never be redeemed. Analytics
// rows are deleted by age.
constexpr std::string_view schema_v3 = R"sql(
ALTER TABLE oauth_states ADD COLUMN desktop_challenge TEXT NOT NULL DEFAULT '';
ALTER TABLE desktop_codes ADD COLUMN challenge TEXT NOT NULL DEFAULT '';
CREATE INDEX analytics_events_received ON analytics_events(received_at);
)sql";

// One subscription per checkout: a confirmation that races another (on
// another instance) fails on this key instead of adding a second plan.
constexpr std::string_view schema_v4 = R"sql(
CREATE UNIQUE INDEX subscriptions_checkout ON subscriptions(checkout_id);
)sql";

// Both engines take the same text so far; a step that needs each engine's
// own words gives two.
constexpr migration all_steps[] = {
    {1, schema_v1, schema_v1},
    {2, schema_v2, schema_v2},
    {3, schema_v3, schema_v3},
    {4, schema_v4, schema_v4},
};

}  // namespace

std::span<const migration> migrations() { return all_steps; }

}  // namespace corvix::service::store
