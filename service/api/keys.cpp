// Server API keys of the signed-in account: list, create (the secret is
// answered once and stored only as its SHA-256), rename or re-cap, revoke.
#include "api/handlers.h"
#include "core/crypto/crypto.h"
#include "core/plans/allowance.h"
#include "core/requests/key_input.h"
#include "net/responses.h"

namespace corvix::service::handlers {
using nlohmann::json;
namespace http = net::http;
namespace {

// Counts active keys only. Creation is refused once 20 are held, so an account with 19 can still
// add one.
constexpr std::size_t max_keys_per_account = 20;
// Keys read as "cvx_" + 43 base64url characters; the first 12 characters are
// shown in lists so that a key can be recognised without revealing it.
constexpr std::string_view key_prefix = "cvx_";
// Covers the 4 characters of key_prefix and the first 8 of the random part.
constexpr std::size_t visible_prefix = 12;

reply fail(const request_context& ctx, http::status s, std::string_view message, const json& extra = json::object()) {
  json flags = {{"ok", false}};
  // Extra members are merged over the "ok" flag, so one named "ok" would replace it.
  for (auto it = extra.begin(); it != extra.end(); ++it) flags[it.key()] = it.value();
  return reply{net::json_error(ctx.req, s, message, flags)};
}

// The public view of a key, shared by list and create. The record has no secret to leak here;
// create_key adds the token itself. A key without a cap shows a dailyLimit of 0, and lastUsedAt is
// null until a use is recorded.
json key_json(const store::api_key_record& k) {
  json j = {{"id", k.id},
            {"name", k.name},
            {"prefix", k.prefix},
            {"status", k.status},
            {"dailyLimit", k.daily_limit.value_or(0)},
            {"createdAt", iso_time(k.created_at)},
            {"lastUsedAt", k.last_used_at ? json(iso_time(*k.last_used_at)) : json(nullptr)}};
  return j;
}

// The key input of a request body.
result<key_input> key_input_of(const net::request& req) {
  // Unreadable JSON and unacceptable fields both come back as an error result, so callers answer
  // 400 in one place.
  auto body = parse_json_body(req);
  if (!body) return body.error_value();
  return read_key_input(*body);
}

}  // namespace

awaitable_reply list_keys(app& a, request_context& ctx) {
  auto v = co_await identify(a, ctx);
  if (!v.user) co_return fail(ctx, http::status::unauthorized, "Sign in to manage API keys.");
  // Starts as an array so that an account without keys gets [] and not null.
  json keys = json::array();
  const auto active = co_await a.repo.list_active_keys(v.user->id);
  for (const auto& k : active) keys.push_back(key_json(k));
  co_return reply{net::json_response(ctx.req, http::status::ok, json{{"ok", true}, {"keys", keys}})};
}

awaitable_reply create_key(app& a, request_context& ctx) {
  auto v = co_await identify(a, ctx);
  if (!v.user) co_return fail(ctx, http::status::unauthorized, "Sign in to create API keys.");
  auto in = key_input_of(ctx.req);
  if (!in) co_return fail(ctx, http::status::bad_request, in.error_value().message);
  if (!co_await find_active_plan(a, v.user->id))
    co_return fail(ctx, http::status::payment_required, "API keys need an active plan.",
                   {{"paymentRequired", true}, {"pricingPath", "/pricing/"}});
  if (co_await a.repo.count_active_keys(v.user->id) >= static_cast<std::int64_t>(max_keys_per_account))
    co_return fail(ctx, http::status::conflict, "This account already has the most keys allowed. Delete one first.");
  // Creations per day are counted apart from the keys held: revoking a key
  // frees a place among the twenty but not another creation today, so a
  // create-and-revoke loop ends.
  const auto day = utc_day(now_ms());
  // This check takes one use from the day's count, so it stays last: a request refused for its
  // input, plan or number of keys costs no creation.
  if (!co_await a.repo.consume_daily(std::string(scope_name(daily_scope::key_creations)), v.user->id, day,
                                     a.cfg.key_creations_per_day))
    co_return fail(ctx, http::status::too_many_requests, "This account created the most keys allowed today. Try again tomorrow.");
  // 32 random bytes are 256 bits, which at 6 bits a character need 43, so a token is 47 characters
  // long with its prefix.
  std::string token = std::string(key_prefix) + crypto::random_token(32);
  store::api_key_record k;
  k.id = "key_" + crypto::random_hex(12);
  k.user_id = v.user->id;
  k.name = in->name;
  k.prefix = token.substr(0, visible_prefix);
  k.status = "active";
  k.daily_limit = in->daily_limit;
  k.created_at = now_ms();
  // The hash covers the whole token, prefix included, just as authenticate() in the public API
  // hashes what a caller sends. Changing one side alone would lock out the existing keys.
  co_await a.repo.create_key(k, crypto::sha256_hex(token));
  json key = key_json(k);
  // Added to the reply only, after the record is stored; a caller who loses it has to create
  // another key.
  key["token"] = token;
  co_return reply{net::json_response(ctx.req, http::status::created, json{{"ok", true}, {"key", key}})};
}

awaitable_reply update_key(app& a, request_context& ctx) {
  auto v = co_await identify(a, ctx);
  if (!v.user) co_return fail(ctx, http::status::unauthorized, "Sign in to manage API keys.");
  auto in = key_input_of(ctx.req);
  if (!in) co_return fail(ctx, http::status::bad_request, in.error_value().message);
  auto id = net::item_id(ctx.path);
  // The account's id goes along with the key's id, and a false result is answered as 404 without
  // saying why. Name and cap are written together from the one body.
  if (!co_await a.repo.update_key(v.user->id, id, in->name, in->daily_limit))
    co_return fail(ctx, http::status::not_found, "API key not found.");
  co_return reply{net::json_response(ctx.req, http::status::ok, json{{"ok", true}})};
}

awaitable_reply delete_key(app& a, request_context& ctx) {
  auto v = co_await identify(a, ctx);
  if (!v.user) co_return fail(ctx, http::status::unauthorized, "Sign in to manage API keys.");
  auto id = net::item_id(ctx.path);
  // Revokes with a time stamp; the key then no longer counts as active, which frees its place
  // under the limit.
  if (!co_await a.repo.revoke_key(v.user->id, id, now_ms())) co_return fail(ctx, http::status::not_found, "API key not found.");
  co_return reply{net::json_response(ctx.req, http::status::ok, json{{"ok", true}})};
}

}  // namespace corvix::service::handlers
