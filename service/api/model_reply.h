// What the chat route and the public API answer alike around a model call,
// each in its own error shape: the refusal of a model that did not start, and
// the head of an answer streamed as events.
#pragma once

#include <string>

#include "net/http.h"
#include "upstream/model.h"

namespace corvix::service::handlers {

// The refusal of a model that did not start, built by `shape(status,
// message)` in the route's error shape: the back-end's status (503 when every
// server is full or resting, 504 on a timeout) or 502, with Retry-After when
// the back-end said when to ask again.
template <class Shape>
net::reply start_refusal(const upstream::model_start& started, Shape shape) {
  net::reply refused = shape(static_cast<net::http::status>(started.status ? started.status : 502), started.error);
  if (started.retry_after.count() > 0)
    refused.head.set(net::http::field::retry_after, std::to_string(started.retry_after.count()));
  return refused;
}

// The head of an answer streamed as events: 200, text/event-stream, never
// stored, and not held back by a proxy in front (X-Accel-Buffering).
[[nodiscard]] net::response event_stream_head(const net::request& req);

}  // namespace corvix::service::handlers
