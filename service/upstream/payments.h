// The payment providers: create a hosted checkout for a product and read a
// checkout's state back, server to server. Polar authenticates with a Bearer
// token, Creem with an x-api-key header and signs its return address.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>
#include <corvix/result.h>
#include <corvix/url/url.h>

#include "core/settings.h"
#include "upstream/curl_loop.h"

namespace corvix::service::upstream {

struct created_checkout {
  std::string id;   // the provider's checkout id
  std::string url;  // the hosted payment page
};

enum class checkout_state { open, pending, paid, failed };

class payment_provider {
 public:
  virtual ~payment_provider() = default;
  [[nodiscard]] virtual std::string name() const = 0;  // "polar" or "creem"
  [[nodiscard]] virtual bool configured() const = 0;
  // The provider's product for a plan and billing period ("planId:billing",
  // else "planId"), if the settings name one.
  [[nodiscard]] virtual std::optional<std::string> product_for(const std::string& plan_id, const std::string& billing) const = 0;
  // `success_url` is where the provider returns the buyer.
  virtual boost::asio::awaitable<result<created_checkout>> create(const std::string& product, const std::string& success_url,
                                                                  const std::string& request_id, const nlohmann::json& metadata) = 0;
  virtual boost::asio::awaitable<result<checkout_state>> state(const std::string& checkout_id) = 0;
};

[[nodiscard]] std::unique_ptr<payment_provider> make_polar(curl_loop& loop, const settings& s);
[[nodiscard]] std::unique_ptr<payment_provider> make_creem(curl_loop& loop, const settings& s);

// Checks the signature Creem puts on its return address: the SHA-256 hex of
// its own keys ("checkout_id", "order_id", "customer_id", "subscription_id",
// "product_id", "request_id") that carry a value, as "key=value" in the order
// they arrived, joined by "|", with "salt=API_KEY" last.
[[nodiscard]] bool creem_signature_valid(const corvix::url::query_pairs& query, std::string_view api_key);

}  // namespace corvix::service::upstream
