// Event-stream framing, both ways.
//
// Writing: the workspace client splits packets at two consecutive line feeds
// and nothing else (a carriage return between them prevents the split), so
// every packet we write ends with exactly "\n\n" and its lines end with a bare
// "\n". Reading: an upstream model server follows the server-sent events
// format, whose lines may end in "\r\n", "\r" or "\n" and may be split across
// network reads anywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvix::service::events {

// One packet: "event: NAME\n" (left out when `name` is empty), one "data: "
// line per line of `data` ("\r\n", "\r" and "\n" all start a new line), then a
// blank line. Never contains a carriage return.
[[nodiscard]] std::string format_event(std::string_view name, std::string_view data);

// A comment packet that readers ignore; keeps idle connections alive.
[[nodiscard]] std::string heartbeat();

// The chat stream's packets: "meta" with `model` and `mode`, "token" with the
// piece as a JSON string, "error" with `message`.
[[nodiscard]] std::string meta_event(std::string_view model, std::string_view mode);
[[nodiscard]] std::string token_event(std::string_view piece);
[[nodiscard]] std::string error_event(std::string_view message);

struct event {
  std::string name;  // "message" when the packet had no "event:" line
  std::string data;  // data lines joined by "\n"
  friend bool operator==(const event&, const event&) = default;
};

// Incremental reader of the server-sent events format. Feed bytes as they
// arrive; complete events come out in order. Comments and unknown fields are
// skipped; an event without data lines is not dispatched.
class parser {
 public:
  // Parses `bytes` and appends the events they complete to `out`.
  void feed(std::string_view bytes, std::vector<event>& out);
  // Bytes held for an unfinished line or event.
  [[nodiscard]] std::size_t pending() const { return line_.size() + data_.size(); }

 private:
  void line(std::string_view text, std::vector<event>& out);

  std::string line_;
  std::string name_;
  std::string data_;
  bool has_data_ = false;
  bool after_cr_ = false;  // the last byte fed was "\r": a following "\n" belongs to it
};

}  // namespace corvix::service::events
