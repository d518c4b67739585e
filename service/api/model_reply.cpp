/*
 * Builds the head a streamed completion is sent under; the request is mirrored first, then the
 * stream's own headers are set on top.
 */
#include "api/model_reply.h"

#include "net/responses.h"

namespace corvix::service::handlers {

net::response event_stream_head(const net::request& req) {
  net::response head{net::http::status::ok, req.version()};
  net::mirror(req, head);
  head.set(net::http::field::content_type, "text/event-stream; charset=utf-8");
  head.set(net::http::field::cache_control, "no-store");
  head.set("X-Accel-Buffering", "no");
  return head;
}

}  // namespace corvix::service::handlers
