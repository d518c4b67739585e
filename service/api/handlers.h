// One handler per endpoint; each maps a request to a reply and never sees a
// socket. routes.cpp puts them in the method + path table.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "api/app.h"
#include "net/http.h"
#include "net/router.h"

namespace corvix::service::handlers {

using net::reply;
using net::request_context;
using awaitable_reply = boost::asio::awaitable<reply>;

awaitable_reply runtime(app& a, request_context& ctx);

awaitable_reply session(app& a, request_context& ctx);
awaitable_reply google_start(app& a, request_context& ctx);
awaitable_reply google_callback(app& a, request_context& ctx);
awaitable_reply logout(app& a, request_context& ctx);
awaitable_reply desktop_exchange(app& a, request_context& ctx);

awaitable_reply chat(app& a, request_context& ctx);
// What refuses a chat from its head: no model, the burst limit, a used-up
// allowance (counted here, so chat() does not count it again).
boost::asio::awaitable<std::optional<reply>> chat_before_body(app& a, request_context& ctx);

awaitable_reply list_keys(app& a, request_context& ctx);
awaitable_reply create_key(app& a, request_context& ctx);
awaitable_reply update_key(app& a, request_context& ctx);
awaitable_reply delete_key(app& a, request_context& ctx);

awaitable_reply v1_models(app& a, request_context& ctx);
awaitable_reply v1_chat_completions(app& a, request_context& ctx);
// A completion without a valid key is refused from its head.
boost::asio::awaitable<std::optional<reply>> v1_before_body(app& a, request_context& ctx);

awaitable_reply analytics_batch(app& a, request_context& ctx);
awaitable_reply analytics_event(app& a, request_context& ctx);
awaitable_reply feedback(app& a, request_context& ctx);

awaitable_reply checkout(app& a, request_context& ctx);
awaitable_reply payment_status(app& a, request_context& ctx, std::string provider);
awaitable_reply payment_confirm(app& a, request_context& ctx, std::string provider);

}  // namespace corvix::service::handlers

namespace corvix::service {
boost::asio::awaitable<net::reply> serve_site(app& a, net::request_context& ctx);
boost::asio::awaitable<net::reply> serve_download(app& a, net::request_context& ctx);
}  // namespace corvix::service
