/*
 * Carries a later launch's working directory and arguments to the running instance and acts on
 * them there. The sender joins them into one text, wraps it in a tagged frame and serialises that;
 * the receiver reverses each step. The reader works on a growing buffer, so it can be called again
 * as bytes arrive.
 */
#include "corvix/shell/handoff.h"

#include <corvix/url/url.h>

#include "corvix/shell/deep_link.h"
#include "corvix/shell/deep_link_facility.h"

namespace corvix::shell {
namespace {

void put_u32_le(std::string& out, std::uint32_t value) {
  // Lowest byte first: 0x01020304 is written as 04 03 02 01.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFFu));
}

std::uint32_t get_u32_le(std::string_view bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
  return value;
}

}  // namespace

std::string handoff_text(std::string_view working_directory, std::span<const std::string> arguments) {
  // An invalid directory becomes an empty first field, so the arguments keep their positions.
  std::string text(url::is_valid_utf8(working_directory) ? working_directory : std::string_view{});
  for (const auto& argument : arguments) {
    text.push_back(handoff_separator);  // the hand-off contract's separator (handoff.h), not escaped on purpose
    text.append(argument);
  }
  return text;
}

handoff_frame encode_handoff(std::string_view working_directory, std::span<const std::string> arguments) {
  handoff_frame frame;
  frame.tag = handoff_tag;
  frame.data = handoff_text(working_directory, arguments);
  // The terminator is part of the data and so counts in the wire length.
  frame.data.push_back('\0');
  return frame;
}

handoff_message decode_handoff_data(std::string_view data) {
  // The data is a NUL-terminated string; a frame without the NUL is read to
  // its end rather than rejected.
  if (auto end = data.find('\0'); end != std::string_view::npos) data = data.substr(0, end);
  const std::string text = url::replace_invalid_utf8(data);

  handoff_message message;
  std::string_view rest = text;
  std::size_t bar = rest.find(handoff_separator);
  message.working_directory = std::string(rest.substr(0, bar));
  // Each separator starts one argument, even an empty one. Writing S for it, "/w" gives no
  // arguments, while "/wSaS" gives "a" and "".
  while (bar != std::string_view::npos) {
    rest.remove_prefix(bar + 1);
    bar = rest.find(handoff_separator);
    message.arguments.emplace_back(rest.substr(0, bar));
  }
  return message;
}

std::optional<handoff_message> decode_handoff(const handoff_frame& frame) {
  if (frame.tag != handoff_tag) return std::nullopt;
  return decode_handoff_data(frame.data);
}

std::string encode_wire_frame(const handoff_frame& frame) {
  std::string out;
  out.reserve(wire_header_size + frame.data.size());
  put_u32_le(out, frame.tag);
  put_u32_le(out, static_cast<std::uint32_t>(frame.data.size()));
  out.append(frame.data);
  return out;
}

wire_read read_wire_frame(std::string_view buffer) {
  wire_read read;
  if (buffer.size() < wire_header_size) return read;
  const std::uint32_t length = get_u32_le(buffer.substr(4, 4));
  // Checked before completeness, so an oversized frame is refused as soon as its header is in, not
  // waited for.
  if (length > max_wire_data) {
    read.state = wire_read::status::too_large;
    return read;
  }
  // The subtraction cannot wrap, because the buffer holds at least a header by now.
  if (buffer.size() - wire_header_size < length) return read;
  read.state = wire_read::status::complete;
  read.frame.tag = get_u32_le(buffer.substr(0, 4));
  read.frame.data = std::string(buffer.substr(wire_header_size, length));
  read.consumed = wire_header_size + length;
  return read;
}

void handle_handoff(const handoff_message& message, deep_link_facility& facility, window_lookup& windows) {
  // The result is ignored on purpose of flow: every argument is still tried as a link, and the
  // window comes forward even if none matches.
  facility.examine(message.arguments);
  for (const auto& argument : message.arguments) route_deep_link(argument, windows);
  bring_main_window_forward(windows);
}

}  // namespace corvix::shell
