/*
 * Opens hosted checkouts with two providers and maps each one's status words onto the shared
 * checkout_state. Both classes take the same path: build a request from the settings, await
 * fetch() on the loop, read the body through parse_object(), and turn an unusable answer into a
 * result error. product_for() yields the product that create() takes, and the id create() returns
 * is the one state() asks about; neither class remembers a checkout in between. The signature
 * check at the end stands apart, working on the return address alone without a request.
 */
#include "upstream/payments.h"

#include <algorithm>

#include "core/crypto/crypto.h"
#include "core/requests/bounded_json.h"
#include "net/log.h"

namespace corvix::service::upstream {
using nlohmann::json;
namespace {

// An entry for the exact period wins over one for the whole plan. For plan "pro" and billing
// "yearly" the key "pro:yearly" is tried first, then "pro", so a single entry can serve every
// period of a plan.
std::optional<std::string> lookup_product(const std::map<std::string, std::string>& products, const std::string& plan,
                                          const std::string& billing) {
  if (auto it = products.find(plan + ":" + billing); it != products.end()) return it->second;
  if (auto it = products.find(plan); it != products.end()) return it->second;
  return std::nullopt;
}

// An unreadable body, or one that is not an object, becomes an empty object, so callers can use
// contains() at once and treat a bad body like a missing member.
json parse_object(const http_result& r) {
  auto j = parse_bounded_json(r.body);
  return j && j->is_object() ? std::move(j).value() : json::object();
}

class polar final : public payment_provider {
 public:
  polar(curl_loop& loop, const settings& s) : loop_(loop), s_(s) {}
  std::string name() const override { return "polar"; }
  // A token alone is not enough: with no product entries product_for() could never find anything
  // to sell.
  bool configured() const override { return !s_.polar_access_token.empty() && !s_.polar_products.empty(); }
  std::optional<std::string> product_for(const std::string& plan, const std::string& billing) const override {
    return lookup_product(s_.polar_products, plan, billing);
  }

  // The unnamed third argument is the request id, which this provider's request does not carry;
  // only the metadata can tie the checkout to the caller's own records.
  boost::asio::awaitable<result<created_checkout>> create(const std::string& product, const std::string& success_url,
                                                          const std::string&, const json& metadata) override {
    http_request req;
    req.method = "POST";
    req.url = s_.polar_api_url + "/checkouts/";
    req.headers = {"Content-Type: application/json", "Accept: application/json", "Authorization: Bearer " + s_.polar_access_token};
    req.body = json{{"products", json::array({product})}, {"success_url", success_url}, {"metadata", metadata}}.dump();
    req.total_timeout = std::chrono::seconds(20);
    auto r = co_await fetch(loop_, req);
    auto j = parse_object(r);
    // Each contains() must come before its operator[], which on a non-const object inserts a null
    // for a missing key. A 2xx answer lacking either string counts as a failure too.
    if (r.status < 200 || r.status >= 300 || !j.contains("id") || !j.contains("url") || !j["id"].is_string() || !j["url"].is_string()) {
      net::log_line("polar checkout creation answered " + std::to_string(r.status));
      co_return error{"The payment provider did not open a checkout."};
    }
    co_return created_checkout{j["id"].get<std::string>(), j["url"].get<std::string>()};
  }

  boost::asio::awaitable<result<checkout_state>> state(const std::string& id) override {
    http_request req;
    // Encoded as a component so that a "/" or "?" inside the id cannot change the path or start a
    // query.
    req.url = s_.polar_api_url + "/checkouts/" + corvix::url::percent_encode(id, corvix::url::encode_set::component);
    req.headers = {"Accept: application/json", "Authorization: Bearer " + s_.polar_access_token};
    req.total_timeout = std::chrono::seconds(20);
    auto r = co_await fetch(loop_, req);
    // Decided before the body is read: a checkout the provider does not know is failed, while
    // other non-200 answers give an error, which leaves the payment's state undecided.
    if (r.status == 404) co_return checkout_state::failed;
    auto j = parse_object(r);
    if (r.status != 200 || !j.contains("status") || !j["status"].is_string()) co_return error{"The payment provider did not answer."};
    const auto status = j["status"].get<std::string>();
    if (status == "succeeded") co_return checkout_state::paid;
    if (status == "confirmed") co_return checkout_state::pending;
    if (status == "open") co_return checkout_state::open;
    // Every other word lands here, including one this code has no mapping for.
    co_return checkout_state::failed;
  }

 private:
  // Both are held by reference, so the loop and the settings must outlive the provider.
  curl_loop& loop_;
  const settings& s_;
};

class creem final : public payment_provider {
 public:
  creem(curl_loop& loop, const settings& s) : loop_(loop), s_(s) {}
  std::string name() const override { return "creem"; }
  bool configured() const override { return !s_.creem_api_key.empty() && !s_.creem_products.empty(); }
  std::optional<std::string> product_for(const std::string& plan, const std::string& billing) const override {
    return lookup_product(s_.creem_products, plan, billing);
  }

  boost::asio::awaitable<result<created_checkout>> create(const std::string& product, const std::string& success_url,
                                                          const std::string& request_id, const json& metadata) override {
    http_request req;
    req.method = "POST";
    req.url = s_.creem_api_url + "/checkouts";
    req.headers = {"Content-Type: application/json", "Accept: application/json", "x-api-key: " + s_.creem_api_key};
    req.body = json{{"product_id", product}, {"success_url", success_url}, {"request_id", request_id}, {"metadata", metadata}}.dump();
    req.total_timeout = std::chrono::seconds(20);
    auto r = co_await fetch(loop_, req);
    auto j = parse_object(r);
    if (r.status < 200 || r.status >= 300 || !j.contains("id") || !j.contains("checkout_url") || !j["id"].is_string() ||
        !j["checkout_url"].is_string()) {
      net::log_line("creem checkout creation answered " + std::to_string(r.status));
      co_return error{"The payment provider did not open a checkout."};
    }
    co_return created_checkout{j["id"].get<std::string>(), j["checkout_url"].get<std::string>()};
  }

  boost::asio::awaitable<result<checkout_state>> state(const std::string& id) override {
    http_request req;
    req.url = s_.creem_api_url + "/checkouts?" + corvix::url::serialize_urlencoded({{"checkout_id", id}});
    req.headers = {"Accept: application/json", "x-api-key: " + s_.creem_api_key};
    req.total_timeout = std::chrono::seconds(20);
    auto r = co_await fetch(loop_, req);
    if (r.status == 404) co_return checkout_state::failed;
    auto j = parse_object(r);
    if (r.status != 200 || !j.contains("status") || !j["status"].is_string()) co_return error{"The payment provider did not answer."};
    const auto status = j["status"].get<std::string>();
    if (status == "completed" || status == "paid") co_return checkout_state::paid;
    if (status == "processing") co_return checkout_state::pending;
    // The provider's "pending" means open here, not checkout_state::pending, which is kept for
    // "processing".
    if (status == "pending" || status == "open") co_return checkout_state::open;
    co_return checkout_state::failed;
  }

 private:
  curl_loop& loop_;
  const settings& s_;
};

}  // namespace

std::unique_ptr<payment_provider> make_polar(curl_loop& loop, const settings& s) { return std::make_unique<polar>(loop, s); }
std::unique_ptr<payment_provider> make_creem(curl_loop& loop, const settings& s) { return std::make_unique<creem>(loop, s); }

bool creem_signature_valid(const corvix::url::query_pairs& query, std::string_view api_key) {
  static constexpr std::string_view signed_keys[] = {"checkout_id", "order_id",   "customer_id",
                                                     "subscription_id", "product_id", "request_id"};
  std::string data;
  std::string signature;
  for (const auto& [k, v] : query) {
    if (k == "signature") {
      signature = v;
      continue;
    }
    // Empty values and unlisted keys stay out of the digest. With checkout_id=c1, an empty
    // order_id and product_id=p1, data becomes "checkout_id=c1|product_id=p1|", and the salt
    // follows after the loop. The query's order is kept, since sorting would change the digest.
    if (v.empty() || std::find(std::begin(signed_keys), std::end(signed_keys), k) == std::end(signed_keys)) continue;
    data += k + "=" + v + "|";
  }
  // With an empty key the digest would rest on values visible in the address alone, so nothing can
  // be valid then.
  if (signature.empty() || api_key.empty()) return false;
  data += "salt=" + std::string(api_key);
  std::string lower = signature;
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char may hold.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return crypto::constant_time_equal(crypto::sha256_hex(data), lower);
}

}  // namespace corvix::service::upstream
