/*
 * Reads JSON twice: limit_scan walks the text and checks it against the limits, and only if it
 * passes does a second parse build the document. The scan's callbacks return false to stop the
 * reader and leave the reason in refusal_, which becomes the error.
 */
#include "core/requests/bounded_json.h"

namespace corvix::service {
using nlohmann::json;
namespace {

// Counts as it reads and answers false (which ends the reading at once) at
// the first value over a limit. Strings are looked at, never copied.
class limit_scan {
 public:
  // Keeps a reference, so the limits must outlive the scan.
  explicit limit_scan(const json_limits& limits) : limits_(limits) {}

  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(json::number_integer_t) { return value(); }
  bool number_unsigned(json::number_unsigned_t) { return value(); }
  bool number_float(json::number_float_t, const json::string_t&) { return value(); }
  bool string(json::string_t& s) { return text(s) && value(); }
  bool binary(json::binary_t&) { return value(); }
  // Names are checked for NUL but don't count as values.
  bool key(json::string_t& s) { return text(s); }
  bool start_object(std::size_t) { return open(); }
  bool start_array(std::size_t) { return open(); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    refusal_ = json_not_valid;
    return false;
  }

  [[nodiscard]] std::string_view refusal() const { return refusal_; }

 private:
  // Exactly max_values values pass; the next one is refused.
  bool value() {
    if (++values_ <= limits_.max_values) return true;
    refusal_ = json_too_many_values;
    return false;
  }
  // A container counts as a value as well as a level: [[1]] has three values and depth 2.
  bool open() {
    if (!value()) return false;
    if (++depth_ <= limits_.max_depth) return true;
    refusal_ = json_too_deep;
    return false;
  }
  bool close() {
    --depth_;
    return true;
  }
  bool text(const json::string_t& s) {
    if (!limits_.refuse_nul || s.find('\0') == json::string_t::npos) return true;
    refusal_ = json_has_nul;
    return false;
  }

  const json_limits& limits_;
  std::size_t values_ = 0;
  std::size_t depth_ = 0;
  // Starts as a real message, so a scan that fails without setting a reason still reports one.
  std::string_view refusal_ = json_not_valid;
};

}  // namespace

result<json> parse_bounded_json(std::string_view text, const json_limits& limits) {
  limit_scan scan(limits);
  if (!json::sax_parse(text, &scan)) return error{std::string(scan.refusal())};
  // With exceptions off, a failure comes back as a discarded value, tested below.
  auto document = json::parse(text, nullptr, false);
  if (document.is_discarded()) return error{std::string(json_not_valid)};
  return document;
}

}  // namespace corvix::service
