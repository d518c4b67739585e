// The single-instance hand-off: what a second launch sends to the running
// instance, and what the running instance does with it.
//
// The message is a tagged frame. Its data is the hand-off text (working
// directory, "|", the arguments joined by "|") as UTF-8 followed by one NUL.
// On Linux the frame travels over a local socket in this byte layout:
//
//   offset 0  u32 little-endian  tag (1542 for a hand-off)
//   offset 4  u32 little-endian  length of the data in bytes
//   offset 8  data
//
// and the receiver answers one byte, 1 ("handled"), for every frame it read,
// whatever its tag. Frames of another tag are answered and ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <corvix/shell/window.h>

namespace corvix::shell {

class deep_link_facility;

// Contract between launches of any version (the sender may be older or newer than the running
// instance): the tag, the "|"-joined text and the wire layout stay as they are, even though an
// argument holding "|" arrives split.
inline constexpr std::uint32_t handoff_tag = 1542;
inline constexpr char handoff_separator = '|';
// The receiver's answer to every frame it read.
inline constexpr std::uint8_t handoff_handled = 1;
// Size of the wire header (tag and length).
inline constexpr std::size_t wire_header_size = 8;
// Upper bound of a frame's data on the wire: far above any command line (the
// kernel caps a whole command line at a few MiB), low enough that a bad
// length cannot make the receiver allocate without limit.
inline constexpr std::uint32_t max_wire_data = 16u << 20;

struct handoff_frame {
  std::uint32_t tag = handoff_tag;
  std::string data;
  friend bool operator==(const handoff_frame&, const handoff_frame&) = default;
};

// What the running instance receives: the sender's working directory (not
// used, but passed on) and its arguments, program path first.
struct handoff_message {
  std::string working_directory;
  std::vector<std::string> arguments;
  friend bool operator==(const handoff_message&, const handoff_message&) = default;
};

// The hand-off text. A working directory that is not valid UTF-8 is sent as
// the empty string; arguments are sent as they are (bytes that are not UTF-8
// arrive as replacement characters).
[[nodiscard]] std::string handoff_text(std::string_view working_directory,
                                       std::span<const std::string> arguments);

// The frame a second launch sends: tag 1542, the text and one NUL.
[[nodiscard]] handoff_frame encode_handoff(std::string_view working_directory,
                                           std::span<const std::string> arguments);

// Reads a frame's data: the bytes up to the first NUL (all of them when there
// is none), decoded as UTF-8 with replacement, split at every "|"; the first
// piece is the working directory, the rest the arguments. Never fails.
[[nodiscard]] handoff_message decode_handoff_data(std::string_view data);

// The hand-off message of a frame, or std::nullopt for a frame of another tag.
[[nodiscard]] std::optional<handoff_message> decode_handoff(const handoff_frame& frame);

// The frame in the wire layout above. Precondition: data fits max_wire_data.
[[nodiscard]] std::string encode_wire_frame(const handoff_frame& frame);

struct wire_read {
  enum class status {
    complete,    // `frame` holds a frame of `consumed` bytes
    incomplete,  // more bytes are needed (a truncated frame ends here)
    too_large,   // the header announces more than max_wire_data; drop the peer
  };
  status state = status::incomplete;
  handoff_frame frame;
  std::size_t consumed = 0;
};

// Reads one frame from the front of `buffer`.
[[nodiscard]] wire_read read_wire_frame(std::string_view buffer);

// The running instance's handling of one frame: a hand-off frame is decoded
// and passed to the callback; any other tag is ignored. Returns the answer for
// the sender, which is "handled" in both cases.
template <class Callback>
std::uint8_t receive_handoff_frame(const handoff_frame& frame, Callback&& on_handoff) {
  if (auto message = decode_handoff(frame)) on_handoff(*message);
  return handoff_handled;
}

// The hand-off callback of the running instance, in this order:
//   1. the deep-link facility examines the arguments (and, for a lone link,
//      makes it the current link and announces it, which routes it at once);
//   2. every argument, the program path included, is routed as a deep link;
//   3. the main window is brought forward.
// The working directory is not used.
void handle_handoff(const handoff_message& message, deep_link_facility& facility,
                    window_lookup& windows);

}  // namespace corvix::shell
