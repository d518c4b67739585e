// POST /api/chat in two steps. chat_policy decides whether the request is
// answered and takes what it costs: the burst limits and a used-up daily
// allowance first, before the body is parsed; then it checks the body, takes
// one message from the caller's allowance (a guest's per network, after the
// browser check; an account's per day; a plan's credits per cycle) and names
// what is left in the answer's headers. stream_chat then starts the
// model and streams "meta" and "token" packets (an "error" packet when the
// model fails mid-answer), or answers one JSON text. What the policy took is
// given back when the answer never produced text.
#include "api/allowance_guard.h"
#include "api/handlers.h"
#include "api/model_reply.h"
#include "core/models/event_stream.h"
#include "core/models/prompt.h"
#include "core/plans/allowance.h"
#include "core/requests/chat_request.h"
#include "net/responses.h"
#include "upstream/turnstile.h"

namespace corvix::service::handlers {
using nlohmann::json;
namespace http = net::http;
namespace {

constexpr std::string_view pricing_path = "/pricing/";

using header_list = std::vector<std::pair<std::string, std::string>>;

// What the policy grants a request: the checked request, the uses taken for
// it (given back unless the answer produces text), and the headers that
// report what is left.
struct chat_grant {
  chat_request request;
  std::shared_ptr<allowance_guard> uses;
  header_list quota_headers;
};

json plan_required() {
  return json{{"paymentRequired", true}, {"trialExhausted", true}, {"pricingPath", pricing_path}};
}

reply refuse(const request_context& ctx, http::status status, std::string_view message, const json& flags = json::object()) {
  return reply{net::json_error(ctx.req, status, message, flags)};
}

// Who asks, as far as it is known before the body is read: a guest, or an
// account with the plan it holds.
struct chat_caller {
  std::optional<store::user_record> user;
  std::optional<active_plan> plan;
};

reply guest_used_up(const request_context& ctx) {
  return refuse(ctx, http::status::payment_required, "The complimentary messages of this network are used up for today.",
                plan_required());
}

reply account_used_up(const request_context& ctx) {
  return refuse(ctx, http::status::payment_required, "Today's free account messages are used up.", plan_required());
}

// The limits that need no body: the burst limit of the network or the
// account, and a daily allowance already used up. They come before the body
// is parsed, so a refused request costs no more than its headers.
boost::asio::awaitable<std::optional<reply>> check_before_body(app& a, const request_context& ctx, const chat_caller& caller) {
  const auto day = utc_day(now_ms());
  if (!caller.user) {
    const auto network = network_key(ctx.remote);
    if (!a.guest_chat.allow(network))
      co_return refuse(ctx, http::status::too_many_requests, "Too many messages from this network. Please wait a minute.",
                    {{"rateLimited", true}});
    if (co_await a.repo.daily_used(std::string(scope_name(daily_scope::guest)), network, day) >= a.cfg.guest_daily_messages)
      co_return guest_used_up(ctx);
    co_return std::nullopt;
  }
  if (!a.account_chat.allow(caller.user->id))
    co_return refuse(ctx, http::status::too_many_requests, "Too many messages at once. Please wait a minute.");
  if (!caller.plan &&
      co_await a.repo.daily_used(std::string(scope_name(daily_scope::account)), caller.user->id, day) >= a.cfg.account_daily_messages)
    co_return account_used_up(ctx);
  co_return std::nullopt;
}

// A guest: the browser check when it is configured (its token is in the
// body), then one of the network's messages of the day.
boost::asio::awaitable<std::optional<reply>> take_guest_message(app& a, request_context& ctx, chat_grant& grant) {
  const auto network = network_key(ctx.remote);
  if (a.cfg.turnstile_enabled()) {
    const auto& token = grant.request.turnstile_token;
    if (token.empty())
      co_return refuse(ctx, http::status::forbidden, "Complete the browser check, then send again.", {{"turnstileRequired", true}});
    const std::string remote_ip = ctx.remote.to_string();
    auto outcome = co_await upstream::verify_turnstile(a.curl, a.cfg, token, remote_ip);
    if (outcome == upstream::turnstile_outcome::failed)
      co_return refuse(ctx, http::status::forbidden, "The browser check did not pass. Please try again.", {{"turnstileRequired", true}});
    if (outcome == upstream::turnstile_outcome::unavailable)
      co_return refuse(ctx, http::status::service_unavailable, "The browser check could not be confirmed right now.",
                       {{"guestCreditReleased", true}});
  }
  auto left = co_await grant.uses->take_daily(daily_scope::guest, network, utc_day(now_ms()), a.cfg.guest_daily_messages);
  if (!left) co_return guest_used_up(ctx);
  grant.quota_headers.emplace_back("X-Corvix-Guest-Remaining", std::to_string(*left));
  co_return std::nullopt;
}

// An account with a plan: every counter the mode takes, or none (the guard
// gives back what was taken before a counter that is used up).
boost::asio::awaitable<std::optional<reply>> take_plan_credits(app& a, const request_context& ctx, const active_plan& plan, chat_grant& grant) {
  const auto& allowance = plan.plan->allowance;
  for (const allowance_kind kind : chat_counters(grant.request.mode)) {
    if (!co_await grant.uses->take_plan(plan.sub.id, plan.cycle_start, kind, granted(allowance, kind)))
      co_return refuse(ctx, http::status::payment_required, "This period's " + std::string(counter_label(kind)) + " are used up.",
                    plan_required());
  }
  const auto usage = co_await a.repo.usage(plan.sub.id, plan.cycle_start);
  grant.quota_headers.emplace_back("X-Corvix-Plan", plan.plan->id);
  grant.quota_headers.emplace_back("X-Corvix-Agent-Remaining",
                                   std::to_string(remaining(allowance, usage, allowance_kind::agent)));
  grant.quota_headers.emplace_back("X-Corvix-Code-Remaining",
                                   std::to_string(remaining(allowance, usage, allowance_kind::code)));
  co_return std::nullopt;
}

// An account without a plan: one of its free messages of the day.
boost::asio::awaitable<std::optional<reply>> take_account_message(app& a, const request_context& ctx, const store::user_record& user,
                                          chat_grant& grant) {
  auto left = co_await grant.uses->take_daily(daily_scope::account, user.id, utc_day(now_ms()), a.cfg.account_daily_messages);
  if (!left) co_return account_used_up(ctx);
  grant.quota_headers.emplace_back("X-Corvix-Account-Remaining", std::to_string(*left));
  co_return std::nullopt;
}

// Decides whether the request is answered: the grant with what it took, or
// the refusal. Limits that need no body are checked before it is parsed.
boost::asio::awaitable<std::variant<chat_grant, reply>> chat_policy(app& a, request_context& ctx) {
  if (!a.model->configured())
    co_return refuse(ctx, http::status::service_unavailable, "The model service is not configured.", {{"guestCreditReleased", true}});
  chat_caller caller;
  auto viewer = co_await identify(a, ctx);
  caller.user = std::move(viewer.user);
  if (caller.user) caller.plan = co_await find_active_plan(a, caller.user->id);
  // Counted once: before the body was read when it had one.
  if (!ctx.checked_before_body)
    if (auto refused = co_await check_before_body(a, ctx, caller)) co_return std::move(*refused);

  auto body = parse_json_body(ctx.req, chat_json_limits);
  if (!body) co_return refuse(ctx, http::status::bad_request, body.error_value().message);
  auto parsed = parse_chat_request(*body, a.cat, a.cfg.default_model);
  if (!parsed) co_return refuse(ctx, http::status::bad_request, parsed.error_value().message);

  chat_grant grant{std::move(parsed).value(), std::make_shared<allowance_guard>(a.repo), {}};
  std::optional<reply> refused;
  if (!caller.user) {
    refused = co_await take_guest_message(a, ctx, grant);
  } else if (caller.plan) {
    refused = co_await take_plan_credits(a, ctx, *caller.plan, grant);
  } else {
    refused = co_await take_account_message(a, ctx, *caller.user, grant);
  }
  if (refused) co_return std::move(*refused);
  co_return std::move(grant);
}

// Starts the model and produces the answer: a stream of packets, or one JSON
// text for callers that do not stream. The grant's uses are kept once text
// reaches the caller.
awaitable_reply stream_chat(app& a, request_context& ctx, chat_grant grant) {
  const chat_request& r = grant.request;
  upstream::model_call call;
  call.model_id = r.model;
  call.messages = upstream_messages(r, a.cat);
  if (a.model->is_test()) call.test_input = test_input(r, a.cat);
  auto started = co_await a.model->start(call);
  if (!started.stream)
    co_return start_refusal(started, [&](http::status status, const std::string& message) {
      return refuse(ctx, status, message, {{"guestCreditReleased", true}});
    });

  if (!r.stream) {
    std::string text, failure;
    for (;;) {
      auto e = co_await started.stream->next();
      if (e.type == upstream::model_event::kind::token) text += e.text;
      else if (e.type == upstream::model_event::kind::error) {
        failure = e.text;
        break;
      } else if (e.type == upstream::model_event::kind::end && e.index < 0) break;
    }
    if (text.empty() && !failure.empty())
      co_return refuse(ctx, http::status::bad_gateway, failure, {{"guestCreditReleased", true}});
    if (!text.empty()) grant.uses->keep();
    json out = {{"model", r.model}, {"mode", r.mode}, {"content", text}};
    if (!failure.empty()) out["error"] = failure;
    auto res = net::json_response(ctx.req, http::status::ok, out);
    for (const auto& [k, val] : grant.quota_headers) res.set(k, val);
    co_return reply{std::move(res)};
  }

  net::response head = event_stream_head(ctx.req);
  for (const auto& [k, val] : grant.quota_headers) head.set(k, val);
  reply rep{std::move(head)};
  rep.on_shutdown = events::error_event("The service is restarting. Please send your message again.");
  auto stream = std::shared_ptr<upstream::model_stream>(std::move(started.stream));
  rep.stream = [stream, uses = grant.uses, model = r.model, mode = r.mode](net::body_writer& w) -> boost::asio::awaitable<void> {
    if (!co_await w.write(events::meta_event(model, mode))) co_return;
    for (;;) {
      auto e = co_await stream->next();
      switch (e.type) {
        case upstream::model_event::kind::token:
          if (e.index != 0) break;
          if (!co_await w.write(events::token_event(e.text))) co_return;
          uses->keep();
          break;
        case upstream::model_event::kind::error:
        {
          // Built apart from the co_await: GCC 12 mishandles temporaries of a
          // conditional expression inside one.
          std::string packet = events::error_event(e.text.empty() ? std::string("The model request failed.") : e.text);
          co_await w.write(std::move(packet));
          co_return;
        }
        case upstream::model_event::kind::idle:
          if (!co_await w.write(events::heartbeat())) co_return;
          break;
        case upstream::model_event::kind::end:
          if (e.index < 0) co_return;
          break;
      }
    }
  };
  co_return rep;
}

}  // namespace

boost::asio::awaitable<std::optional<reply>> chat_before_body(app& a, request_context& ctx) {
  if (!a.model->configured())
    co_return refuse(ctx, http::status::service_unavailable, "The model service is not configured.", {{"guestCreditReleased", true}});
  chat_caller caller;
  auto viewer = co_await identify(a, ctx);
  caller.user = std::move(viewer.user);
  if (caller.user) caller.plan = co_await find_active_plan(a, caller.user->id);
  co_return co_await check_before_body(a, ctx, caller);
}

awaitable_reply chat(app& a, request_context& ctx) {
  auto decided = co_await chat_policy(a, ctx);
  if (auto* refused = std::get_if<reply>(&decided)) co_return std::move(*refused);
  co_return co_await stream_chat(a, ctx, std::get<chat_grant>(std::move(decided)));
}

}  // namespace corvix::service::handlers
