// Analytics batches from the tracker (kept once per event id), single events
// from the workspace client, and feedback messages (checked, honeypot judged,
// rate-limited per network). Everything is bounded before it is stored, and
// the analytics of one network have a budget of stored bytes per day (checked
// before the body is parsed, and taken in one step with the check before the
// rows are stored; a batch that crosses it is still kept whole).
#include <algorithm>
#include <cctype>

#include "api/handlers.h"
#include "core/crypto/crypto.h"
#include "core/plans/allowance.h"
#include "net/responses.h"

namespace corvix::service::handlers {
using nlohmann::json;
namespace http = net::http;
namespace {

constexpr std::size_t max_batch = 250;
constexpr std::size_t max_metadata = 8 * 1024;
// A full batch holds 250 events of some twenty members each, with metadata of
// up to 24 keys (arrays of up to 12 items): some 85,000 values at most.
constexpr json_limits batch_json_limits{64, 100'000};

// The bytes a row takes in the store, as the budget counts them.
std::size_t stored_bytes(const store::analytics_row& r) {
  std::size_t n = r.id.size() + r.source.size() + r.event_type.size() + r.event_name.size() + r.metadata.size();
  for (const auto* field : {&r.visitor_id, &r.session_id, &r.route_path, &r.page_key, &r.section_key, &r.element_key,
                            &r.referrer_host, &r.utm_source, &r.utm_medium, &r.utm_campaign, &r.utm_term, &r.utm_content,
                            &r.device_type, &r.browser_language, &r.occurred_at})
    if (*field) n += (*field)->size();
  return n;
}

reply budget_used_up(const request_context& ctx) {
  return reply{net::json_error(ctx.req, http::status::too_many_requests, "This network's analytics for today are used up.")};
}

// The burst limit and the day's byte budget of the network; a refusal when
// either is used up.
boost::asio::awaitable<std::optional<reply>> analytics_limits(app& a, const request_context& ctx, const std::string& network,
                                                             const std::string& day) {
  if (!a.analytics.allow(network))
    co_return reply{net::json_error(ctx.req, http::status::too_many_requests, "Too many analytics requests.")};
  const std::string scope(scope_name(daily_scope::analytics_bytes));
  if (co_await a.repo.daily_used(scope, network, day) >= a.cfg.analytics_daily_bytes) co_return budget_used_up(ctx);
  co_return std::nullopt;
}

// Takes the bytes about to be stored from the day's budget, in one step with
// the check, before anything is stored: requests that passed the early check
// together cannot all spend the same remainder. False when the budget is
// used up (nothing taken). A request whose rows turn out to be stored already
// gives those bytes back (give_back_budget).
boost::asio::awaitable<bool> take_budget(app& a, const std::string& network, const std::string& day, std::size_t bytes) {
  if (bytes == 0) co_return true;
  co_return co_await a.repo.take_daily_amount(std::string(scope_name(daily_scope::analytics_bytes)), network, day,
                                              static_cast<std::int64_t>(bytes), a.cfg.analytics_daily_bytes);
}

boost::asio::awaitable<void> give_back_budget(app& a, const std::string& network, const std::string& day, std::size_t bytes) {
  if (bytes > 0)
    co_await a.repo.add_daily(std::string(scope_name(daily_scope::analytics_bytes)), network, day,
                              -static_cast<std::int64_t>(bytes));
}

// A string member, or "" when it is absent or of another type.
std::string text_member(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::string> bounded(const json& obj, const char* key, std::size_t max) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  auto s = clean_text(it->get<std::string>(), max);
  if (s.empty()) return std::nullopt;
  return s;
}

// Lower-case identifier text: letters, digits and "_:/?.#-" kept, other runs
// become "_", cut to `max`.
std::string identifier(std::string_view s, std::size_t max) {
  std::string out;
  bool run = false;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(ch)));
    if (std::isalnum(c) || std::string_view("_:/?.#-").find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
      run = false;
    } else if (!run) {
      out.push_back('_');
      run = true;
    }
  }
  while (!out.empty() && out.front() == '_') out.erase(out.begin());
  while (!out.empty() && out.back() == '_') out.pop_back();
  if (out.size() > max) out.resize(max);
  return out;
}

bool is_event_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
}

std::string metadata_text(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_object()) return "{}";
  auto s = it->dump(-1, ' ', false, json::error_handler_t::replace);
  if (s.size() > max_metadata) return R"({"truncated":true})";
  return s;
}

bool looks_like_email(std::string_view s) {
  auto at = s.find('@');
  if (at == std::string_view::npos || at == 0 || s.find('@', at + 1) != std::string_view::npos) return false;
  auto domain = s.substr(at + 1);
  auto dot = domain.find('.');
  if (dot == std::string_view::npos || dot == 0 || domain.back() == '.') return false;
  return std::none_of(s.begin(), s.end(), [](char c) { return c == ' ' || static_cast<unsigned char>(c) < 0x20; });
}

std::string referrer_host(std::string_view referrer) {
  auto scheme = referrer.find("://");
  if (scheme == std::string_view::npos) return {};
  auto rest = referrer.substr(scheme + 3);
  auto end = rest.find_first_of("/?#");
  auto host = rest.substr(0, end);
  if (auto at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
  return identifier(host, 255);
}

}  // namespace

awaitable_reply analytics_batch(app& a, request_context& ctx) {
  const auto network = network_key(ctx.remote);
  const auto now = now_ms();
  const auto day = utc_day(now);
  if (auto refused = co_await analytics_limits(a, ctx, network, day)) co_return std::move(*refused);
  auto body = parse_json_body(ctx.req, batch_json_limits);
  if (!body) co_return reply{net::bad_request(ctx.req, body.error_value().message)};
  if (!body->is_object() || !body->contains("events") || !(*body)["events"].is_array())
    co_return reply{net::bad_request(ctx.req, "`events` must be an array.")};
  const auto& events = (*body)["events"];
  if (events.size() > max_batch) co_return reply{net::bad_request(ctx.req, "Too many events in one batch.")};
  int accepted = 0, duplicates = 0, rejected = 0;
  std::size_t stored = 0;
  std::vector<store::analytics_row> rows;
  rows.reserve(events.size());
  for (const auto& e : events) {
    if (!e.is_object() || !e.contains("id") || !e["id"].is_string() || !is_event_id(e["id"].get_ref<const std::string&>())) {
      ++rejected;
      continue;
    }
    store::analytics_row row;
    row.id = e["id"].get<std::string>();
    row.source = "tracker";
    row.received_at = now;
    auto name = identifier(text_member(e, "eventName"), 64);
    auto type = identifier(text_member(e, "eventType"), 32);
    row.event_name = name.empty() ? "unknown_event" : name;
    row.event_type = type.empty() ? "unknown" : type;
    row.visitor_id = bounded(e, "visitorId", 64);
    row.session_id = bounded(e, "sessionId", 64);
    row.route_path = bounded(e, "routePath", 240);
    row.page_key = bounded(e, "pageKey", 96);
    row.section_key = bounded(e, "sectionKey", 64);
    row.element_key = bounded(e, "elementKey", 96);
    row.referrer_host = bounded(e, "referrerHost", 255);
    row.utm_source = bounded(e, "utmSource", 200);
    row.utm_medium = bounded(e, "utmMedium", 200);
    row.utm_campaign = bounded(e, "utmCampaign", 200);
    row.utm_term = bounded(e, "utmTerm", 200);
    row.utm_content = bounded(e, "utmContent", 200);
    row.device_type = bounded(e, "deviceType", 16);
    row.browser_language = bounded(e, "browserLanguage", 35);
    row.occurred_at = bounded(e, "occurredAt", 40);
    row.metadata = metadata_text(e, "metadata");
    rows.push_back(std::move(row));
  }
  std::size_t taken = 0;
  for (const auto& row : rows) taken += stored_bytes(row);
  if (!co_await take_budget(a, network, day, taken)) co_return budget_used_up(ctx);
  // One transaction: a batch is stored whole. An id already stored (sent
  // again, or through another instance) counts as a duplicate, and its bytes
  // go back to the budget.
  const auto fresh = co_await a.repo.insert_events(rows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (fresh[i]) {
      ++accepted;
      stored += stored_bytes(rows[i]);
    } else {
      ++duplicates;
    }
  }
  co_await give_back_budget(a, network, day, taken - stored);
  co_return reply{net::json_response(
      ctx.req, http::status::ok, json{{"ok", true}, {"accepted", accepted}, {"duplicates", duplicates}, {"rejected", rejected}})};
}

awaitable_reply analytics_event(app& a, request_context& ctx) {
  const auto network = network_key(ctx.remote);
  const auto now = now_ms();
  const auto day = utc_day(now);
  if (auto refused = co_await analytics_limits(a, ctx, network, day)) co_return std::move(*refused);
  auto body = parse_json_body(ctx.req);
  if (!body) co_return reply{net::bad_request(ctx.req, body.error_value().message)};
  if (!body->is_object()) co_return reply{net::bad_request(ctx.req, "The request body must be a JSON object.")};
  auto name = identifier(text_member(*body, "name"), 64);
  if (name.empty()) co_return reply{net::bad_request(ctx.req, "`name` must name the event.")};
  json props = json::object();
  if (auto p = body->find("properties"); p != body->end() && p->is_object()) {
    for (auto it = p->begin(); it != p->end() && props.size() < 26; ++it) {
      auto key = identifier(it.key(), 48);
      if (key.empty()) continue;
      if (it->is_boolean() || it->is_number()) props[it.key().substr(0, 48)] = *it;
      else if (it->is_string()) props[it.key().substr(0, 48)] = clean_text(it->get<std::string>(), 180);
    }
  }
  store::analytics_row row;
  row.id = "srv-" + crypto::random_hex(16);
  row.source = "client";
  row.received_at = now;
  row.event_name = name;
  row.event_type = "client";
  row.route_path = bounded(*body, "path", 240);
  if (auto r = body->find("referrer"); r != body->end() && r->is_string()) {
    auto host = referrer_host(r->get<std::string>());
    if (!host.empty()) row.referrer_host = host;
  }
  row.metadata = props.dump(-1, ' ', false, json::error_handler_t::replace);
  const auto bytes = stored_bytes(row);
  if (!co_await take_budget(a, network, day, bytes)) co_return budget_used_up(ctx);
  if (!co_await a.repo.insert_event(row)) co_await give_back_budget(a, network, day, bytes);
  co_return reply{net::json_response(ctx.req, http::status::accepted, json{{"ok", true}})};
}

awaitable_reply feedback(app& a, request_context& ctx) {
  auto body = parse_json_body(ctx.req);
  if (!body) co_return reply{net::bad_request(ctx.req, body.error_value().message)};
  if (!body->is_object()) co_return reply{net::bad_request(ctx.req, "The request body must be a JSON object.")};
  auto text = [&](const char* k) -> std::optional<std::string> {
    auto it = body->find(k);
    if (it == body->end() || it->is_null()) return std::string();
    if (!it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto site_key = text("siteKey"), message = text("message"), contact = text("contact"), website = text("website"),
       path = text("path"), referrer = text("referrer"), agent = text("userAgent");
  if (!site_key || !message || !contact || !website || !path || !referrer || !agent)
    co_return reply{net::bad_request(ctx.req, "Every feedback field must be text.")};
  auto msg = clean_text(*message, 4000);
  std::size_t chars = 0;
  for (unsigned char c : msg) chars += (c & 0xC0) != 0x80;
  if (chars < 8) co_return reply{net::bad_request(ctx.req, "Please add a little more detail before sending.")};
  if (chars > 1800) co_return reply{net::bad_request(ctx.req, "The message is too long.")};
  auto reply_to = clean_text(*contact, 400);
  if (reply_to.size() > 160 || (!reply_to.empty() && !looks_like_email(reply_to)))
    co_return reply{net::bad_request(ctx.req, "The reply address does not look like an e-mail address.")};
  if (!a.feedback.allow(network_key(ctx.remote)))
    co_return reply{net::json_error(ctx.req, http::status::too_many_requests,
                                    "Too many messages from this network. Please try again later.")};
  store::feedback_row row;
  row.id = "fb_" + crypto::random_hex(12);
  row.created_at = now_ms();
  row.site_key = clean_text(*site_key, 40);
  row.message = msg;
  row.contact = reply_to;
  row.path = clean_text(*path, 240);
  row.referrer = clean_text(*referrer, 500);
  row.user_agent = clean_text(*agent, 400);
  if (auto v = co_await identify(a, ctx); v.user) row.user_id = v.user->id;
  // A filled decoy field marks an automated sender: kept apart, answered alike.
  row.spam = !clean_text(*website, 200).empty();
  co_await a.repo.insert_feedback(row);
  co_return reply{net::json_response(ctx.req, http::status::created, json{{"ok", true}})};
}

}  // namespace corvix::service::handlers
