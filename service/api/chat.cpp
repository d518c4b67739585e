// POST /api/chat: checks the body, takes one message from the caller's
// allowance (a guest's per network, an account's per day, a plan's credits per
// cycle), starts the model, and streams "meta" and "token" packets (an "error"
// packet when the model fails mid-answer). An allowance taken for an answer
// that never produced text is given back.
#include "api/handlers.h"
#include "core/chat_request.h"
#include "core/event_stream.h"
#include "core/prompt.h"
#include "net/responses.h"
#include "upstream/turnstile.h"

namespace corvix::service::handlers {
using nlohmann::json;
namespace http = net::http;
namespace {

constexpr std::string_view pricing_path = "/pricing/";

// One use taken from an allowance, and how to give it back.
struct charge {
  enum class kind { none, guest, account, plan } type = kind::none;
  std::string subject, day;                     // daily allowances
  std::string subscription;                      // plans
  std::int64_t cycle = 0;
  std::vector<store::allowance_kind> counters;   // plan counters taken

  void release(store::repository& repo) const {
    switch (type) {
      case kind::guest: repo.release_daily("guest", subject, day); break;
      case kind::account: repo.release_daily("account", subject, day); break;
      case kind::plan:
        for (auto c : counters) repo.release_plan(subscription, cycle, c);
        break;
      case kind::none: break;
    }
  }
};

// Gives the use back when the answer ends, however it ends, without any text.
struct pending_release {
  pending_release(store::repository& r, charge c) : repo(r), taken(std::move(c)) {}
  ~pending_release() {
    try {
      if (!delivered) taken.release(repo);
    } catch (...) {
    }
  }
  store::repository& repo;
  charge taken;
  bool delivered = false;
};

json plan_required() {
  return json{{"paymentRequired", true}, {"trialExhausted", true}, {"pricingPath", pricing_path}};
}

reply refuse(const request_context& ctx, http::status status, std::string_view message, const json& flags = json::object()) {
  return reply{net::json_error(ctx.req, status, message, flags)};
}

}  // namespace

awaitable_reply chat(app& a, request_context& ctx) {
  auto body = parse_json_body(ctx.req);
  if (!body) co_return refuse(ctx, http::status::bad_request, "The request body is not valid JSON.");
  auto parsed = parse_chat_request(*body, a.cat, a.cfg.default_model);
  if (!parsed) co_return refuse(ctx, http::status::bad_request, parsed.error_value().message);
  const chat_request& r = *parsed;
  if (!a.model->configured())
    co_return refuse(ctx, http::status::service_unavailable, "The model service is not configured.", {{"guestCreditReleased", true}});

  auto v = identify(a, ctx);
  const auto now = now_ms();
  charge taken;
  std::vector<std::pair<std::string, std::string>> quota_headers;

  if (!v.user) {
    const auto network = network_key(ctx.remote);
    if (!a.guest_chat.allow(network))
      co_return refuse(ctx, http::status::too_many_requests, "Too many messages from this network. Please wait a minute.",
                       {{"rateLimited", true}});
    const auto day = utc_day(now);
    const auto limit = static_cast<std::int64_t>(a.cfg.guest_daily_messages);
    if (a.repo.daily_used("guest", network, day) >= limit)
      co_return refuse(ctx, http::status::payment_required, "The complimentary messages of this network are used up for today.",
                       plan_required());
    if (a.cfg.turnstile_enabled()) {
      if (r.turnstile_token.empty())
        co_return refuse(ctx, http::status::forbidden, "Complete the browser check, then send again.", {{"turnstileRequired", true}});
      const std::string remote_ip = ctx.remote.to_string();
      auto outcome = co_await upstream::verify_turnstile(a.curl, a.cfg, r.turnstile_token, remote_ip);
      if (outcome == upstream::turnstile_outcome::failed)
        co_return refuse(ctx, http::status::forbidden, "The browser check did not pass. Please try again.", {{"turnstileRequired", true}});
      if (outcome == upstream::turnstile_outcome::unavailable)
        co_return refuse(ctx, http::status::service_unavailable, "The browser check could not be confirmed right now.",
                         {{"guestCreditReleased", true}});
    }
    auto left = a.repo.consume_daily("guest", network, day, limit);
    if (!left)
      co_return refuse(ctx, http::status::payment_required, "The complimentary messages of this network are used up for today.",
                       plan_required());
    taken = {charge::kind::guest, network, day, {}, 0, {}};
    quota_headers.emplace_back("X-Corvix-Guest-Remaining", std::to_string(*left));
  } else {
    const auto& user = *v.user;
    if (!a.account_chat.allow(user.id))
      co_return refuse(ctx, http::status::too_many_requests, "Too many messages at once. Please wait a minute.");
    if (auto plan = find_active_plan(a, user.id)) {
      const auto& al = plan->plan->allowance;
      const bool code = r.mode == "code";
      std::vector<std::pair<store::allowance_kind, int>> wanted = {
          {code ? store::allowance_kind::code : store::allowance_kind::agent, code ? al.code_credits : al.agent_credits}};
      if (r.mode == "swarm") wanted.emplace_back(store::allowance_kind::swarm, al.swarm_uses);
      taken = {charge::kind::plan, {}, {}, plan->sub.id, plan->cycle_start, {}};
      for (auto [kind, limit] : wanted) {
        if (!a.repo.consume_plan(plan->sub.id, plan->cycle_start, kind, limit)) {
          taken.release(a.repo);
          std::string what = kind == store::allowance_kind::code    ? "corvix Code credits"
                             : kind == store::allowance_kind::swarm ? "Swarm uses"
                                                                    : "Agent credits";
          co_return refuse(ctx, http::status::payment_required, "This period's " + what + " are used up.", plan_required());
        }
        taken.counters.push_back(kind);
      }
      auto used = a.repo.usage(plan->sub.id, plan->cycle_start);
      quota_headers.emplace_back("X-Corvix-Plan", plan->plan->id);
      quota_headers.emplace_back("X-Corvix-Agent-Remaining", std::to_string(std::max<std::int64_t>(0, al.agent_credits - used.agent)));
      quota_headers.emplace_back("X-Corvix-Code-Remaining", std::to_string(std::max<std::int64_t>(0, al.code_credits - used.code)));
    } else {
      const auto day = utc_day(now);
      auto left = a.repo.consume_daily("account", user.id, day, a.cfg.account_daily_messages);
      if (!left)
        co_return refuse(ctx, http::status::payment_required, "Today's free account messages are used up.", plan_required());
      taken = {charge::kind::account, user.id, day, {}, 0, {}};
      quota_headers.emplace_back("X-Corvix-Account-Remaining", std::to_string(*left));
    }
  }

  upstream::model_call call;
  call.model_id = r.model;
  call.messages = upstream_messages(r, a.cat);
  call.test_input = test_input(r, a.cat);
  auto started = co_await a.model->start(call);
  if (!started.stream) {
    taken.release(a.repo);
    co_return refuse(ctx, static_cast<http::status>(started.status ? started.status : 502), started.error,
                     {{"guestCreditReleased", true}});
  }

  net::response head{http::status::ok, ctx.req.version()};
  net::mirror(ctx.req, head);
  head.set(http::field::cache_control, "no-store");
  for (const auto& [k, val] : quota_headers) head.set(k, val);

  if (!r.stream) {
    // One JSON answer with the whole text, for callers that do not stream.
    std::string text, failure;
    for (;;) {
      auto e = co_await started.stream->next();
      if (e.type == upstream::model_event::kind::token) text += e.text;
      else if (e.type == upstream::model_event::kind::error) {
        failure = e.text;
        break;
      } else if (e.type == upstream::model_event::kind::end && e.index < 0) break;
    }
    if (text.empty() && !failure.empty()) {
      taken.release(a.repo);
      co_return refuse(ctx, http::status::bad_gateway, failure, {{"guestCreditReleased", true}});
    }
    json out = {{"model", r.model}, {"mode", r.mode}, {"content", text}};
    if (!failure.empty()) out["error"] = failure;
    auto res = net::json_response(ctx.req, http::status::ok, out);
    for (const auto& [k, val] : quota_headers) res.set(k, val);
    co_return reply{std::move(res)};
  }

  head.set(http::field::content_type, "text/event-stream; charset=utf-8");
  head.set("X-Accel-Buffering", "no");
  reply rep{std::move(head)};
  rep.on_shutdown = events::error_event("The service is restarting. Please send your message again.");
  auto stream = std::shared_ptr<upstream::model_stream>(std::move(started.stream));
  auto pending = std::make_shared<pending_release>(a.repo, taken);
  rep.stream = [stream, pending, model = r.model, mode = r.mode](net::body_writer& w) -> boost::asio::awaitable<void> {
    if (!co_await w.write(events::meta_event(model, mode))) co_return;
    for (;;) {
      auto e = co_await stream->next();
      switch (e.type) {
        case upstream::model_event::kind::token:
          if (e.index != 0) break;
          if (!co_await w.write(events::token_event(e.text))) co_return;
          pending->delivered = true;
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

}  // namespace corvix::service::handlers
