// libFuzzer target for what a running instance reads from other processes:
// hand-off frames off the wire, their data, the new-link payloads derived from
// them, and the link texts they carry. Checks that nothing crashes and that
// decoding is stable: a decoded message re-encodes to text that decodes to
// the same message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <corvix/shell/deep_link.h>
#include <corvix/shell/deep_link_facility.h>
#include <corvix/shell/handoff.h>
#include <corvix/url/url.h>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvix::shell;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // Frames off the wire, one after another, as the receiver reads them.
  std::string_view rest = input;
  while (true) {
    const wire_read read = read_wire_frame(rest);
    if (read.state != wire_read::status::complete) break;
    check(read.consumed >= wire_header_size && read.consumed <= rest.size());
    rest.remove_prefix(read.consumed);
    if (auto message = decode_handoff(read.frame)) {
      check(corvix::url::is_valid_utf8(message->working_directory));
      const std::string again = handoff_text(message->working_directory, message->arguments);
      check(decode_handoff_data(again) == *message);
      for (const auto& argument : message->arguments) (void)deep_link_target(argument);
      deep_link_facility facility;
      (void)facility.examine(message->arguments);
      for (const auto& link : facility.current_links()) check(deep_link_target(link) == deep_link_target(link));
    }
  }

  // The whole input as frame data and as a new-link payload.
  const handoff_message message = decode_handoff_data(input);
  check(decode_handoff_data(handoff_text(message.working_directory, message.arguments)) == message);
  if (auto links = parse_new_link_payload(input)) {
    for (const auto& link : *links) check(corvix::url::can_parse(link));
  }
  return 0;
}
