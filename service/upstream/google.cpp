/*
 * Builds the address that starts a Google sign-in and later turns the returned code into a
 * profile. exchange() makes two calls in order: the token endpoint gives an access token for the
 * code, and the userinfo endpoint gives the profile for that token. A failed call or an unreadable
 * answer ends the exchange with an error result. The redirect address must be the same in both
 * steps, and the verifier must match the challenge sent in the first.
 */
#include "upstream/google.h"

#include <nlohmann/json.hpp>
#include <corvix/url/url.h>

#include "core/requests/bounded_json.h"
#include "core/requests/http_rules.h"
#include "net/log.h"

namespace corvix::service {
using nlohmann::json;
namespace {

// Holds the loop and the settings by reference, so both must outlive the client.
class settings_google final : public google_client {
 public:
  settings_google(upstream::curl_loop& loop, const settings& s) : loop_(loop), s_(s) {}
  bool configured() const override { return s_.google_configured(); }

  std::string authorize_url(const std::string& redirect_uri, const std::string& state,
                            const std::string& challenge) const override {
    corvix::url::query_pairs q = {{"response_type", "code"},
                                  {"client_id", s_.google_client_id},
                                  {"redirect_uri", redirect_uri},
                                  {"scope", "openid email profile"},
                                  {"state", state},
                                  {"code_challenge", challenge},
                                  {"code_challenge_method", "S256"},
                                  {"prompt", "select_account"}};
    // An endpoint that already has a query, such as one ending in ?x=1, is continued with & so
    // that both sets of parameters survive.
    std::string sep = s_.google_auth_url.find('?') == std::string::npos ? "?" : "&";
    return s_.google_auth_url + sep + corvix::url::serialize_urlencoded(q);
  }

  boost::asio::awaitable<result<store::google_profile>> exchange(const std::string& code, const std::string& redirect_uri,
                                                                const std::string& verifier) override {
    upstream::http_request token_req;
    token_req.method = "POST";
    token_req.url = s_.google_token_url;
    token_req.headers = {"Content-Type: application/x-www-form-urlencoded", "Accept: application/json"};
    token_req.body = upstream::form_body({{"grant_type", "authorization_code"},
                                          {"code", code},
                                          {"redirect_uri", redirect_uri},
                                          {"client_id", s_.google_client_id},
                                          {"client_secret", s_.google_client_secret},
                                          {"code_verifier", verifier}});
    token_req.total_timeout = std::chrono::seconds(20);
    auto tok = co_await upstream::fetch(loop_, token_req);
    // fetch() leaves the status at 0 when nothing arrived or the answer was too long, so this test
    // covers those cases too. The details go to the log, and the caller gets a fixed text.
    if (tok.status != 200) {
      net::log_line("google token exchange answered " + std::to_string(tok.status) + (tok.failure.empty() ? "" : ": " + tok.failure));
      co_return error{"Google did not accept the sign-in code."};
    }
    auto read = parse_bounded_json(tok.body);
    // The type is tested here because get<std::string>() below would throw on anything but a
    // string.
    if (!read || !read->is_object() || !read->contains("access_token") || !(*read)["access_token"].is_string())
      co_return error{"Google's token answer could not be read."};
    const json& tj = *read;
    upstream::http_request info_req;
    info_req.url = s_.google_userinfo_url;
    info_req.headers = {"Authorization: Bearer " + tj["access_token"].get<std::string>(), "Accept: application/json"};
    info_req.total_timeout = std::chrono::seconds(20);
    auto info = co_await upstream::fetch(loop_, info_req);
    if (info.status != 200) co_return error{"Google's profile could not be read."};
    co_return parse_userinfo(info.body);
  }

 private:
  upstream::curl_loop& loop_;
  const settings& s_;
};

}  // namespace

result<store::google_profile> parse_userinfo(std::string_view body) {
  auto read = parse_bounded_json(body);
  if (!read || !read->is_object()) return error{"Google's profile could not be read."};
  const json& j = *read;
  // A missing member and one of another type both read as empty, so of the members read this way
  // only sub can fail the profile.
  auto text = [&](const char* k) -> std::string {
    auto it = j.find(k);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  store::google_profile p;
  p.sub = text("sub");
  // Refused, not shortened: two long ids cut to the same 255 bytes would look like one account.
  if (p.sub.empty() || p.sub.size() > 255) return error{"Google's profile has no account id."};
  p.email = cut_utf8(text("email"), 320);
  p.name = cut_utf8(text("name"), 200);
  p.picture = text("picture");
  // An unusable picture is dropped and the sign-in goes on without it.
  if (!p.picture.starts_with("https://") || p.picture.size() > 2000) p.picture.clear();
  // Both the boolean true and the string "true" count as verified; a value such as 1 or "TRUE"
  // does not.
  if (auto v = j.find("email_verified"); v != j.end())
    p.email_verified = (v->is_boolean() && v->get<bool>()) || (v->is_string() && v->get<std::string>() == "true");
  return p;
}

std::unique_ptr<google_client> make_settings_google_client(upstream::curl_loop& loop, const settings& s) {
  return std::make_unique<settings_google>(loop, s);
}

}  // namespace corvix::service
