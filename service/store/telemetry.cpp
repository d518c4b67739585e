// Analytics events (kept once per event id, across instances: the id is the
// key and a repeat is skipped by ON CONFLICT) and feedback messages.
#include "store/repository.h"

namespace corvix::service::store {
namespace {
// The conflict clause names no column, so a clash on any unique constraint skips the row instead
// of raising an error.
constexpr const char* insert_event_sql =
    "INSERT INTO analytics_events (id, source, received_at, visitor_id, session_id, event_type, event_name, "
    "route_path, page_key, section_key, element_key, referrer_host, utm_source, utm_medium, utm_campaign, utm_term, "
    "utm_content, device_type, browser_language, metadata, occurred_at) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20, $21) "
    "ON CONFLICT DO NOTHING";

// Only position ties these values to the statement above: received_at is third and fills $3,
// occurred_at is last and fills $21. A new column must be added at the same place in both.
std::vector<sql_value> event_values(const analytics_row& e) {
  return values(e.id, e.source, e.received_at, e.visitor_id, e.session_id, e.event_type, e.event_name, e.route_path,
                e.page_key, e.section_key, e.element_key, e.referrer_host, e.utm_source, e.utm_medium, e.utm_campaign,
                e.utm_term, e.utm_content, e.device_type, e.browser_language, e.metadata, e.occurred_at);
}
}  // namespace

task<bool> repository::insert_event(const analytics_row& e) {
  auto r = co_await db_.query(insert_event_sql, event_values(e));
  // A stored row counts as 1 and a skipped repeat as 0.
  co_return r.affected == 1;
}

task<std::vector<bool>> repository::insert_events(const std::vector<analytics_row>& events) {
  std::vector<bool> fresh;
  fresh.reserve(events.size());
  co_await db_.transact([&](sql_session& s) -> task<void> {
    // Starting empty keeps one answer per event, in input order, even if this work were run again.
    fresh.clear();
    for (const auto& e : events) {
      auto r = co_await s.query(insert_event_sql, event_values(e));
      // A repeat inside the batch counts too: ids a, b, a answer true, true, false.
      fresh.push_back(r.affected == 1);
    }
  });
  co_return fresh;
}

task<void> repository::insert_feedback(const feedback_row& f) {
  // There is no conflict clause here, so a refused row surfaces as an exception.
  co_await db_.query(
      "INSERT INTO feedback (id, created_at, site_key, message, contact, path, referrer, user_agent, user_id, spam) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
      values(f.id, f.created_at, f.site_key, f.message, f.contact, f.path, f.referrer, f.user_agent, f.user_id, f.spam));
}

}  // namespace corvix::service::store
