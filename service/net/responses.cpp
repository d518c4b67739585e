/*
 * Builds complete answers for handlers and looks up request headers. The error helpers go through
 * json_error and json_response, so the content type, no-store and the length are set in one place,
 * while redirects and pages set their own. Each answer starts with the request's HTTP version and
 * keep-alive choice. The length is taken from the body as it stands at prepare_payload, so the
 * body must be complete by then.
 */
#include "net/responses.h"

namespace corvix::service::net {

void mirror(const request& req, response& res) {
  res.version(req.version());
  res.keep_alive(req.keep_alive());
}

response json_response(const request& req, http::status status, const nlohmann::json& body) {
  response res{status, req.version()};
  res.keep_alive(req.keep_alive());
  res.set(http::field::content_type, "application/json; charset=utf-8");
  res.set(http::field::cache_control, "no-store");
  // Text that is not valid UTF-8 gets replacement characters; the default handling would throw
  // while the answer is being built.
  res.body() = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  res.prepare_payload();
  return res;
}

response json_error(const request& req, http::status status, std::string_view message, const nlohmann::json& extra) {
  nlohmann::json body = nlohmann::json::object();
  body["error"] = message;
  // Anything but an object, null included, adds nothing. A key named "error" in extra would
  // overwrite the message.
  if (extra.is_object())
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
  return json_response(req, status, body);
}

response bad_request(const request& req, std::string_view message) {
  return json_error(req, http::status::bad_request, message);
}

response not_found(const request& req) { return json_error(req, http::status::not_found, "Not found."); }

response method_not_allowed(const request& req, std::string_view allow) {
  auto res = json_error(req, http::status::method_not_allowed, "Method not allowed.");
  // Adding a header after prepare_payload is fine, since the body and its length stay the same.
  res.set(http::field::allow, allow);
  return res;
}

response forbidden_origin(const request& req) {
  return json_error(req, http::status::forbidden, "This request came from a page of another site.");
}

response payload_too_large(const request& req) {
  auto res = json_error(req, http::status::payload_too_large, "The request body is too large.");
  // Part of the refused body may still be on its way, and on a kept connection it would be read as
  // the next request.
  res.keep_alive(false);
  return res;
}

response server_error(const request& req) {
  return json_error(req, http::status::internal_server_error, "The service hit an internal error.");
}

response redirect(const request& req, std::string_view location, http::status status) {
  response res{status, req.version()};
  res.keep_alive(req.keep_alive());
  res.set(http::field::location, location);
  res.set(http::field::cache_control, "no-store");
  res.prepare_payload();
  return res;
}

response html_response(const request& req, http::status status, std::string body) {
  response res{status, req.version()};
  res.keep_alive(req.keep_alive());
  res.set(http::field::content_type, "text/html; charset=utf-8");
  res.set(http::field::cache_control, "no-store");
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

// A missing header and an empty one look the same here. The view points into the request and must
// not outlive it.
std::string_view request_context::header(http::field f) const {
  auto it = req.find(f);
  if (it == req.end()) return {};
  return {it->value().data(), it->value().size()};
}

// Tells a missing header from an empty one, which file_reply needs: an empty If-Range still has to
// match before the range counts.
std::optional<std::string_view> request_context::optional_header(http::field f) const {
  auto it = req.find(f);
  if (it == req.end()) return std::nullopt;
  return std::string_view{it->value().data(), it->value().size()};
}

}  // namespace corvix::service::net
