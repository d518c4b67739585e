/*
 * Writes server-sent event packets and reads them back from a byte stream. The writers for single
 * packets build JSON, whose dump escapes line breaks, and hand it to the common framing function.
 * The parser cuts its input into lines, gathers fields from them and emits an event at each blank
 * line; its members carry unfinished work from one feed to the next.
 */
#include "core/models/event_stream.h"

#include <nlohmann/json.hpp>

namespace corvix::service::events {

std::string format_event(std::string_view name, std::string_view data) {
  std::string out;
  out.reserve(name.size() + data.size() + 24);
  if (!name.empty()) {
    out += "event: ";
    out += name;
    out += '\n';
  }
  std::size_t pos = 0;
  // Runs at least once, so empty data still gets a "data: " line. "a\r\nb" gives two lines, the
  // pair counting as one break.
  while (true) {
    auto brk = data.find_first_of("\r\n", pos);
    out += "data: ";
    out += data.substr(pos, brk == std::string_view::npos ? std::string_view::npos : brk - pos);
    out += '\n';
    if (brk == std::string_view::npos) break;
    pos = brk + 1;
    if (data[brk] == '\r' && pos < data.size() && data[pos] == '\n') ++pos;
  }
  out += '\n';
  return out;
}

std::string heartbeat() { return ": keep-alive\n\n"; }

std::string meta_event(std::string_view model, std::string_view mode) {
  nlohmann::json j = {{"model", model}, {"mode", mode}};
  return format_event("meta", j.dump());
}

std::string token_event(std::string_view piece) {
  // A piece may stop in the middle of a UTF-8 character; the replace handler substitutes the
  // broken bytes where the default would throw.
  return format_event("token", nlohmann::json(piece).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string error_event(std::string_view message) {
  nlohmann::json j = {{"message", message}};
  return format_event("error", j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void parser::feed(std::string_view bytes, std::vector<event>& out) {
  for (char c : bytes) {
    if (after_cr_) {
      after_cr_ = false;
      if (c == '\n') continue;  // the "\n" of a "\r\n" pair
    }
    if (c == '\r' || c == '\n') {
      // The line ends at "\r" without waiting for the next byte, so an event is not held back; a
      // "\n" that follows, even in the next feed, is then swallowed.
      after_cr_ = (c == '\r');
      std::string text;
      text.swap(line_);
      line(text, out);
    } else {
      line_.push_back(c);
    }
  }
}

void parser::line(std::string_view text, std::vector<event>& out) {
  if (text.empty()) {
    // The flag, not the text, decides: a bare "data:" line still makes an event with empty data.
    if (has_data_) out.push_back(event{name_.empty() ? "message" : name_, data_});
    name_.clear();
    data_.clear();
    has_data_ = false;
    return;
  }
  if (text.front() == ':') return;  // comment
  auto colon = text.find(':');
  std::string_view field = text.substr(0, colon);
  std::string_view value;
  if (colon != std::string_view::npos) {
    value = text.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  }
  if (field == "event") {
    name_ = value;
  } else if (field == "data") {
    // Testing the flag keeps an empty first line: "data:" then "data: b" gives "\nb".
    if (has_data_) data_.push_back('\n');
    data_ += value;
    has_data_ = true;
  }
}

}  // namespace corvix::service::events
