// Named answers. Each copies the HTTP version and keep-alive from the request;
// every error under /api/ has the same JSON shape: {"error": "..."} plus any
// flags the caller reads. The shape and the flags' names are a contract with
// the workspace client and the site's pages, which read them.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "net/http.h"

namespace corvix::service::net {

// A JSON answer; Cache-Control "no-store" (answers hold account state).
[[nodiscard]] response json_response(const request& req, http::status status, const nlohmann::json& body);
// {"error": message} merged with `extra` (an object of flags).
[[nodiscard]] response json_error(const request& req, http::status status, std::string_view message,
                                  const nlohmann::json& extra = nlohmann::json::object());

[[nodiscard]] response bad_request(const request& req, std::string_view message);
[[nodiscard]] response not_found(const request& req);
[[nodiscard]] response method_not_allowed(const request& req, std::string_view allow);
[[nodiscard]] response forbidden_origin(const request& req);
[[nodiscard]] response payload_too_large(const request& req);
[[nodiscard]] response server_error(const request& req);

[[nodiscard]] response redirect(const request& req, std::string_view location, http::status status = http::status::found);
[[nodiscard]] response html_response(const request& req, http::status status, std::string body);

// Copies version and keep-alive of `req` into `res`.
void mirror(const request& req, response& res);

}  // namespace corvix::service::net
