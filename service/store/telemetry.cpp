// Analytics events (kept once per event id) and feedback messages.
#include "store/repository.h"

namespace corvix::service::store {

bool repository::insert_event(const analytics_row& e) {
  db_.prepare(
         "INSERT INTO analytics_events (id, source, received_at, visitor_id, session_id, event_type, event_name, "
         "route_path, page_key, section_key, element_key, referrer_host, utm_source, utm_medium, utm_campaign, utm_term, "
         "utm_content, device_type, browser_language, metadata, occurred_at) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING")
      .bind_all(e.id, e.source, e.received_at, e.visitor_id, e.session_id, e.event_type, e.event_name, e.route_path,
                e.page_key, e.section_key, e.element_key, e.referrer_host, e.utm_source, e.utm_medium, e.utm_campaign,
                e.utm_term, e.utm_content, e.device_type, e.browser_language, e.metadata, e.occurred_at)
      .run();
  return db_.changes() == 1;
}

void repository::insert_feedback(const feedback_row& f) {
  db_.prepare(
         "INSERT INTO feedback (id, created_at, site_key, message, contact, path, referrer, user_agent, user_id, spam) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(f.id, f.created_at, f.site_key, f.message, f.contact, f.path, f.referrer, f.user_agent, f.user_id, f.spam)
      .run();
}

}  // namespace corvix::service::store
