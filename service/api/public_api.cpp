// The public API: GET /api/v1/models and POST /api/v1/chat/completions with
// Bearer keys, in the chat completions format and its error shape. A
// completion goes in two steps, as the chat route does: completion_policy
// decides whether it is answered and takes, per choice, one use from the
// key's daily cap (when it has one) and one Agent credit from the account's
// plan; stream_completion starts the model and answers one completion or a
// stream of chunks. A call that gives the caller no text gives both back.
#include "api/allowance_guard.h"
#include "api/handlers.h"
#include "api/model_reply.h"
#include "core/crypto/crypto.h"
#include "core/models/event_stream.h"
#include "core/models/prompt.h"
#include "core/requests/completion_params.h"
#include "net/responses.h"

namespace corvix::service::handlers {
using nlohmann::json;
namespace http = net::http;
namespace {

// The error shape, types and codes are a contract with clients written for the chat completions
// API (the openai package among them): kept as they are, texts included.
reply api_error(const request_context& ctx, http::status s, std::string_view message, std::string_view type,
                std::string_view code, std::string_view param = {}) {
  json body = {{"error",
                {{"message", message},
                 {"type", type},
                 {"param", param.empty() ? json(nullptr) : json(param)},
                 {"code", code.empty() ? json(nullptr) : json(code)}}}};
  auto res = net::json_response(ctx.req, s, body);
  if (s == http::status::unauthorized) res.set(http::field::www_authenticate, "Bearer");
  return reply{std::move(res)};
}

struct caller {
  store::api_key_record key;
  store::user_record user;
};

// The key named by "Authorization: Bearer KEY", or an error reply.
boost::asio::awaitable<std::variant<caller, reply>> authenticate(app& a, const request_context& ctx) {
  auto header = ctx.header(http::field::authorization);
  std::string_view token;
  if (header.size() > 7 && (header.starts_with("Bearer ") || header.starts_with("bearer "))) token = header.substr(7);
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  if (token.empty())
    co_return api_error(ctx, http::status::unauthorized, "Missing API key: send \"Authorization: Bearer YOUR_KEY\".",
                     "invalid_request_error", "invalid_api_key");
  std::optional<store::api_key_record> key;
  if (token.size() <= 200) key = co_await a.repo.find_active_key_by_hash(crypto::sha256_hex(token));
  std::optional<store::user_record> user;
  if (key) user = co_await a.repo.find_user(key->user_id);
  if (!key || !user)
    co_return api_error(ctx, http::status::unauthorized, "The API key is invalid or has been revoked.", "invalid_request_error",
                     "invalid_api_key");
  co_return caller{*key, *user};
}

long long estimate_tokens(std::size_t chars) { return static_cast<long long>((chars + 3) / 4); }

// The usage member of an answer; the counts are clamped when read, and their
// sum stops at the largest count rather than wrapping.
json usage_object(std::pair<long long, long long> u) {
  return json{{"prompt_tokens", u.first}, {"completion_tokens", u.second}, {"total_tokens", add_token_counts(u.first, u.second)}};
}

std::string completion_id() { return "chatcmpl-" + crypto::random_hex(12); }

// The chunks of a streamed completion, in the chat completions chunk format.
struct chunk_maker {
  std::string id;
  long long created;
  std::string model;

  // `usage` is null for every chunk but the last (a pointer, not an optional
  // json: GCC 12 warns, wrongly, that the empty optional's value may be read).
  std::string frame(json choices, const json* usage = nullptr) const {
    json j = {{"id", id}, {"object", "chat.completion.chunk"}, {"created", created}, {"model", model},
              {"system_fingerprint", nullptr}, {"choices", std::move(choices)}};
    if (usage) j["usage"] = *usage;
    return events::format_event({}, j.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  std::string opening(int i) const {
    return frame(json::array({{{"index", i}, {"delta", {{"role", "assistant"}, {"content", ""}}}, {"logprobs", nullptr},
                               {"finish_reason", nullptr}}}));
  }
  std::string content(int i, const std::string& text) const {
    return frame(json::array({{{"index", i}, {"delta", {{"content", text}}}, {"logprobs", nullptr}, {"finish_reason", nullptr}}}));
  }
  std::string finish(int i, const std::string& reason) const {
    return frame(json::array({{{"index", i}, {"delta", json::object()}, {"logprobs", nullptr},
                               {"finish_reason", reason.empty() ? std::string("stop") : reason}}}));
  }
  std::string usage(std::pair<long long, long long> u) const {
    const json totals = usage_object(u);
    return frame(json::array(), &totals);
  }
  static std::string failure(const std::string& message) {
    json j = {{"error", {{"message", message}, {"type", "server_error"}, {"code", "upstream_error"}}}};
    return events::format_event({}, j.dump(-1, ' ', false, json::error_handler_t::replace));
  }
};

// The caller of a public API that is on: the key's owner, or the refusal.
boost::asio::awaitable<std::variant<caller, reply>> api_caller(app& a, const request_context& ctx) {
  if (!a.cfg.public_api)
    co_return api_error(ctx, http::status::service_unavailable, "API access is not enabled on this service.", "server_error",
                        "service_unavailable");
  co_return co_await authenticate(a, ctx);
}

// What the policy grants a call: who asks, the checked parameters, and the
// uses taken for it (given back unless the answer produces text).
struct completion_grant {
  caller who;
  completion_params params;
  std::shared_ptr<allowance_guard> uses;
  std::int64_t now = 0;  // when the call was decided (its day, its created time)
};

// Each choice is an answer of its own: `n` choices cost `n` Agent credits,
// of the key's daily cap and of the plan. A call that cannot pay for all of
// them takes none (the guard gives back what it took).
boost::asio::awaitable<std::optional<reply>> take_credits(const request_context& ctx, const active_plan& plan,
                                                          completion_grant& grant) {
  const auto& key = grant.who.key;
  const int n = grant.params.n;
  const auto day = utc_day(grant.now);
  for (int i = 0; i < n; ++i) {
    if (key.daily_limit && !co_await grant.uses->take_daily(daily_scope::api_key, key.id, day, *key.daily_limit))
      co_return api_error(ctx, http::status::too_many_requests,
                          i == 0 ? "This key reached its daily Agent credits cap."
                                 : "This key's daily Agent credits cap has too little left for " + std::to_string(n) +
                                       " choices.",
                          "requests", "daily_limit_reached");
    if (!co_await grant.uses->take_plan(plan.sub.id, plan.cycle_start, allowance_kind::agent, plan.plan->allowance.agent_credits))
      co_return api_error(ctx, http::status::too_many_requests,
                          i == 0 ? "The account's Agent credits for this period are used up."
                                 : "The account has too few Agent credits left this period for " + std::to_string(n) +
                                       " choices.",
                          "insufficient_quota", "allowance_exhausted");
  }
  co_return std::nullopt;
}

// Decides whether the call is answered: the key, a model, the account's plan,
// the key's burst limit, the body, then the credits of every choice. The
// grant with what it took, or the refusal.
boost::asio::awaitable<std::variant<completion_grant, reply>> completion_policy(app& a, request_context& ctx) {
  auto who = co_await api_caller(a, ctx);
  if (auto* r = std::get_if<reply>(&who)) co_return std::move(*r);
  const caller c = std::get<caller>(who);
  if (!a.model->configured())
    co_return api_error(ctx, http::status::service_unavailable, "The model service is not configured.", "server_error",
                        "service_unavailable");
  auto plan = co_await find_active_plan(a, c.user.id);
  if (!plan)
    co_return api_error(ctx, http::status::payment_required,
                        "This account has no active plan. Activate one on the pricing page to use the API.",
                        "insufficient_quota", "plan_required");
  if (!a.api_calls.allow(c.key.id))
    co_return api_error(ctx, http::status::too_many_requests, "Too many requests for this key. Slow down and try again.",
                        "requests", "rate_limit_exceeded");

  auto body = parse_json_body(ctx.req);
  if (!body)
    co_return api_error(ctx, http::status::bad_request, body.error_value().message, "invalid_request_error",
                        "invalid_json");
  auto parsed = parse_completion(*body, a.cat);
  if (auto* e = std::get_if<param_error>(&parsed))
    co_return api_error(ctx, http::status::bad_request, e->message, "invalid_request_error", e->code, e->param);

  completion_grant grant{c, std::get<completion_params>(std::move(parsed)), std::make_shared<allowance_guard>(a.repo),
                         now_ms()};
  if (auto refused = co_await take_credits(ctx, *plan, grant)) co_return std::move(*refused);
  co_await a.repo.touch_key(c.key.id, grant.now);
  co_return std::move(grant);
}

upstream::model_call completion_call(const app& a, const completion_params& p) {
  upstream::model_call call;
  call.model_id = p.model;
  call.messages = p.messages;
  call.n = p.n;
  call.max_tokens = p.max_tokens;
  call.stop = p.stop;
  call.presence_penalty = p.presence_penalty;
  call.frequency_penalty = p.frequency_penalty;
  call.user = p.user;
  if (a.model->is_test()) call.test_input = test_input(p, a.cat);
  return call;
}

// The answer of a call that does not stream: every choice read to its end,
// then one chat.completion.
awaitable_reply whole_completion(const request_context& ctx, upstream::model_stream& stream, const completion_grant& grant,
                                 const chunk_maker& make, long long prompt_tokens) {
  const int n = grant.params.n;
  std::vector<std::string> texts(n);
  std::vector<std::string> reasons(n, "stop");
  long long pieces = 0;
  std::string failure;
  for (;;) {
    auto e = co_await stream.next();
    if (e.type == upstream::model_event::kind::token && e.index >= 0 && e.index < n) {
      texts[e.index] += e.text;
      ++pieces;
    } else if (e.type == upstream::model_event::kind::end) {
      if (e.index < 0) break;
      if (e.index < n && !e.finish_reason.empty()) reasons[e.index] = e.finish_reason;
    } else if (e.type == upstream::model_event::kind::error) {
      failure = e.text;
      break;
    }
  }
  if (!failure.empty()) co_return api_error(ctx, http::status::bad_gateway, failure, "server_error", "upstream_error");
  if (pieces > 0) grant.uses->keep();
  json choices = json::array();
  for (int i = 0; i < n; ++i)
    choices.push_back({{"index", i},
                       {"message", {{"role", "assistant"}, {"content", texts[i]}, {"refusal", nullptr}}},
                       {"logprobs", nullptr},
                       {"finish_reason", reasons[i]}});
  auto usage = stream.usage().value_or(std::make_pair(prompt_tokens, pieces));
  json out = {{"id", make.id},
              {"object", "chat.completion"},
              {"created", make.created},
              {"model", make.model},
              {"choices", choices},
              {"usage", usage_object(usage)},
              {"system_fingerprint", nullptr}};
  co_return reply{net::json_response(ctx.req, http::status::ok, out)};
}

// The answer of a call that streams: an opening chunk per choice, a chunk per
// piece, a finishing chunk per choice, the usage when asked for, "[DONE]".
reply completion_chunks(const request_context& ctx, std::shared_ptr<upstream::model_stream> stream,
                        const completion_grant& grant, chunk_maker make, long long prompt_tokens) {
  reply rep{event_stream_head(ctx.req)};
  rep.on_shutdown = events::format_event(
      "", json{{"error", {{"message", "The service is restarting."}, {"type", "server_error"}}}}.dump());
  rep.stream = [stream, uses = grant.uses, make, n = grant.params.n, include_usage = grant.params.include_usage,
                prompt_tokens](net::body_writer& w) -> boost::asio::awaitable<void> {
    for (int i = 0; i < n; ++i)
      if (!co_await w.write(make.opening(i))) co_return;
    long long pieces = 0;
    for (;;) {
      auto e = co_await stream->next();
      std::string piece;
      if (e.type == upstream::model_event::kind::token) {
        if (e.index < 0 || e.index >= n) continue;
        ++pieces;
        piece = make.content(e.index, e.text);
        if (!co_await w.write(std::move(piece))) co_return;
        uses->keep();
      } else if (e.type == upstream::model_event::kind::idle) {
        if (!co_await w.write(events::heartbeat())) co_return;
      } else if (e.type == upstream::model_event::kind::error) {
        piece = make.failure(e.text);
        co_await w.write(std::move(piece));
        co_return;
      } else if (e.type == upstream::model_event::kind::end) {
        if (e.index < 0) break;
        if (e.index >= n) continue;
        piece = make.finish(e.index, e.finish_reason);
        if (!co_await w.write(std::move(piece))) co_return;
      }
    }
    if (include_usage) {
      std::string piece = make.usage(stream->usage().value_or(std::make_pair(prompt_tokens, pieces)));
      co_await w.write(std::move(piece));
    }
    std::string done = events::format_event({}, "[DONE]");
    co_await w.write(std::move(done));
  };
  return rep;
}

// Starts the model and produces the answer, whole or streamed. The grant's
// uses are kept once text reaches the caller.
awaitable_reply stream_completion(app& a, request_context& ctx, completion_grant grant) {
  auto started = co_await a.model->start(completion_call(a, grant.params));
  if (!started.stream)
    co_return start_refusal(started, [&](http::status status, const std::string& message) {
      return api_error(ctx, status, message, "server_error", "upstream_error");
    });
  const chunk_maker make{completion_id(), grant.now / 1000, grant.params.model};
  const long long prompt_tokens = estimate_tokens(grant.params.prompt_chars);
  if (!grant.params.stream) co_return co_await whole_completion(ctx, *started.stream, grant, make, prompt_tokens);
  co_return completion_chunks(ctx, std::shared_ptr<upstream::model_stream>(std::move(started.stream)), grant, make,
                              prompt_tokens);
}

}  // namespace

awaitable_reply v1_models(app& a, request_context& ctx) {
  auto who = co_await api_caller(a, ctx);
  if (auto* r = std::get_if<reply>(&who)) co_return std::move(*r);
  json data = json::array();
  for (const auto& m : a.cat.models)
    data.push_back({{"id", m.id}, {"object", "model"}, {"created", 1767225600}, {"owned_by", "corvix"}});
  co_return reply{net::json_response(ctx.req, http::status::ok, json{{"object", "list"}, {"data", data}})};
}

boost::asio::awaitable<std::optional<reply>> v1_before_body(app& a, request_context& ctx) {
  auto who = co_await api_caller(a, ctx);
  if (auto* r = std::get_if<reply>(&who)) co_return std::move(*r);
  co_return std::nullopt;
}

awaitable_reply v1_chat_completions(app& a, request_context& ctx) {
  auto decided = co_await completion_policy(a, ctx);
  if (auto* refused = std::get_if<reply>(&decided)) co_return std::move(*refused);
  co_return co_await stream_completion(a, ctx, std::get<completion_grant>(std::move(decided)));
}

}  // namespace corvix::service::handlers
