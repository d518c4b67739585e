#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvix/shell/deep_link.h>
#include <corvix/shell/deep_link_facility.h>
#include <corvix/shell/handoff.h>

#include "support.h"

namespace {

using namespace corvix::shell;
using namespace std::string_literals;
using corvix::test::at_origin;
using corvix::test::recording_lookup;
using Strings = std::vector<std::string>;

TEST(HandoffText, WorkingDirectoryThenArgumentsJoinedByBar) {
  const Strings args{"/usr/bin/corvix", "corvix://auth/callback?code=1"};
  EXPECT_EQ(handoff_text("/home/ana", args), "/home/ana|/usr/bin/corvix|corvix://auth/callback?code=1");
  // With no arguments there is no bar either, so the text is the directory alone.
  EXPECT_EQ(handoff_text("/home/ana", {}), "/home/ana");
  // A working directory that is not valid text is sent empty; arguments as they are.
  EXPECT_EQ(handoff_text("/home/\xff", Strings{"/usr/bin/corvix", "\xfe"}), "|/usr/bin/corvix|\xfe");
}

TEST(HandoffFrame, TagAndNulTerminatedData) {
  const auto frame = encode_handoff("/w", Strings{"/usr/bin/corvix"});
  EXPECT_EQ(frame.tag, 1542u);
  // The s suffix keeps the closing NUL in the expected string; a plain literal would be cut at it
  // and the comparison would fail.
  EXPECT_EQ(frame.data, "/w|/usr/bin/corvix\0"s);
}

TEST(HandoffDecode, Data) {
  struct row {
    std::string data;
    handoff_message message;
  };
  // A bar separates and does not terminate, so "|" gives an empty directory and one empty
  // argument, and "||" gives two. Text without a bar is all directory.
  const row rows[] = {
      {"/w|/usr/bin/corvix|corvix://billing/success\0"s, {"/w", {"/usr/bin/corvix", "corvix://billing/success"}}},
      {"/w\0"s, {"/w", {}}},
      // Unterminated: read to the end.
      {"/w|a"s, {"/w", {"a"}}},
      // Only the bytes up to the first NUL count.
      {"/w|a\0|b\0"s, {"/w", {"a"}}},
      {""s, {"", {}}},
      {"\0"s, {"", {}}},
      {"|"s, {"", {""}}},
      {"||\0"s, {"", {"", ""}}},
      // An argument holding "|" arrives split; so does a working directory.
      {"/w|/usr/bin/corvix|a|b\0"s, {"/w", {"/usr/bin/corvix", "a", "b"}}},
      {"/odd|dir|/usr/bin/corvix\0"s, {"/odd", {"dir", "/usr/bin/corvix"}}},
      // Invalid UTF-8 becomes U+FFFD.
      {"/w\xff|\xc3(|ok\0"s, {"/w\xEF\xBF\xBD", {"\xEF\xBF\xBD(", "ok"}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.data));
    EXPECT_EQ(decode_handoff_data(r.data), r.message);
  }
}

TEST(HandoffDecode, OtherTagsAreAnsweredAndIgnored) {
  // 1541 and 1543 sit on either side of the accepted 1542, so a range check in place of equality
  // would show here.
  for (std::uint32_t tag : {0u, 1541u, 1543u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(tag);
    handoff_frame frame{tag, "/w|/usr/bin/corvix|corvix://billing/success\0"s};
    EXPECT_EQ(decode_handoff(frame), std::nullopt);
    int calls = 0;
    // The answer is 1 whether or not the tag is known, so the callback count is what tells an
    // ignored frame from a delivered one.
    EXPECT_EQ(receive_handoff_frame(frame, [&](const handoff_message&) { ++calls; }), 1);
    EXPECT_EQ(calls, 0);
  }
  handoff_frame frame = encode_handoff("/w", Strings{"/usr/bin/corvix"});
  int calls = 0;
  EXPECT_EQ(receive_handoff_frame(frame, [&](const handoff_message&) { ++calls; }), 1);
  EXPECT_EQ(calls, 1);
}

TEST(HandoffWire, RoundTripAndByteLayout) {
  const auto frame = encode_handoff("/w", Strings{"/usr/bin/corvix", "corvix://auth/callback"});
  const std::string wire = encode_wire_frame(frame);
  // The header is eight bytes, four of tag and four of data length, both little-endian. 1542 is 6
  // * 256 + 6, hence the two 06 bytes.
  ASSERT_EQ(wire.size(), 8 + frame.data.size());
  EXPECT_EQ(wire.substr(0, 4), "\x06\x06\x00\x00"s);  // 1542 little-endian
  // Comparing only the lowest length byte is enough while the data stays under 256 bytes; here it
  // is 42. Longer arguments would need the other length bytes checked too.
  EXPECT_EQ(static_cast<unsigned char>(wire[4]), frame.data.size());

  const auto read = read_wire_frame(wire);
  ASSERT_EQ(read.state, wire_read::status::complete);
  EXPECT_EQ(read.frame, frame);
  EXPECT_EQ(read.consumed, wire.size());
  EXPECT_EQ(*decode_handoff(read.frame), (handoff_message{"/w", {"/usr/bin/corvix", "corvix://auth/callback"}}));
}

TEST(HandoffWire, TruncatedAtEveryByteIsIncomplete) {
  const std::string wire = encode_wire_frame(encode_handoff("/w", Strings{"/usr/bin/corvix", "x"}));
  // Starts at the empty input and stops one byte short of the whole frame, so cuts inside the
  // header and inside the data are both covered.
  for (std::size_t cut = 0; cut < wire.size(); ++cut) {
    SCOPED_TRACE(cut);
    // An exactly sized copy, so a read past the end shows under the sanitizers.
    const std::string prefix = wire.substr(0, cut);
    EXPECT_EQ(read_wire_frame(prefix).state, wire_read::status::incomplete);
  }
}

TEST(HandoffWire, BackToBackFramesAndOversizedLengths) {
  // An unknown tag still makes a complete frame at this level; the tag is judged later, by
  // decode_handoff.
  const std::string first = encode_wire_frame({1543, "ignored"});
  const std::string second = encode_wire_frame(encode_handoff("/w", {}));
  const auto read = read_wire_frame(first + second);
  ASSERT_EQ(read.state, wire_read::status::complete);
  EXPECT_EQ(read.frame, (handoff_frame{1543, "ignored"}));
  // The count covers the first frame only, so a caller can drop that many bytes and find the
  // second frame at the front.
  EXPECT_EQ(read.consumed, first.size());

  // Only the header is present, so the length has to be refused before the data is waited for;
  // otherwise the state would be incomplete.
  const std::string oversized = "\x06\x06\x00\x00\xff\xff\xff\xff"s;
  EXPECT_EQ(read_wire_frame(oversized).state, wire_read::status::too_large);
  const std::string just_over = "\x06\x06\x00\x00\x01\x00\x00\x01"s;  // 16 MiB + 1
  EXPECT_EQ(read_wire_frame(just_over).state, wire_read::status::too_large);
}

TEST(HandoffWire, VeryLongArgumentsSurvive) {
  // Over a mebibyte in total, so the length needs its third byte, yet it is still well below the
  // 16 MiB limit.
  const Strings args{"/usr/bin/corvix", std::string(1 << 20, 'x'), "corvix://auth/callback?code=" + std::string(70000, 'c')};
  const auto read = read_wire_frame(encode_wire_frame(encode_handoff("/w", args)));
  ASSERT_EQ(read.state, wire_read::status::complete);
  EXPECT_EQ(decode_handoff(read.frame)->arguments, args);
}

// The running instance's wiring: the setup hook's subscription routes what
// the facility announces; the callback then routes every argument and brings
// the window forward.
struct running_instance {
  running_instance() {
    // The callback holds this, so an instance must stay where it was built; a copy or move would
    // leave it pointing at the old windows.
    facility.subscribe([this](const std::string& payload) { route_new_link_payload(payload, windows); });
  }
  void hand_off(const Strings& arguments) {
    const auto frame = encode_handoff("/home/ana", arguments);
    (void)receive_handoff_frame(frame, [this](const handoff_message& m) { handle_handoff(m, facility, windows); });
  }
  deep_link_facility facility;
  recording_lookup windows;
};

TEST(HandoffCallback, Order) {
  const std::string target = at_origin("/desktop/auth/callback/?surface=desktop&code=1");
  struct row {
    std::string name;
    Strings arguments;
    Strings calls;
    Strings current_links;
  };
  // In the second row the announcement and the loop each add navigate, show and set_focus, and the
  // closing show and set_focus make eight calls. The last row's bar turns one link into two
  // arguments, so it behaves like the row before it.
  const row rows[] = {
      {"no arguments", {"/usr/bin/corvix"}, {"show", "set_focus"}, {}},
      {"one deep link: routed by the announcement, then by the loop, then brought forward",
       {"/usr/bin/corvix", "corvix://auth/callback?code=1"},
       {"navigate " + target, "show", "set_focus", "navigate " + target, "show", "set_focus", "show", "set_focus"},
       {"corvix://auth/callback?code=1"}},
      {"two arguments: the facility records nothing, the loop routes the link once",
       {"/usr/bin/corvix", "--flag", "corvix://auth/callback?code=1"},
       {"navigate " + target, "show", "set_focus", "show", "set_focus"},
       {}},
      {"a link cut by a bar in it",
       {"/usr/bin/corvix", "corvix://auth/callback?code=1|tail"},
       {"navigate " + target, "show", "set_focus", "show", "set_focus"},
       {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Calls and current links pile up in an instance, so each row needs a fresh one.
    running_instance instance;
    instance.hand_off(r.arguments);
    EXPECT_EQ(instance.windows.main_window.calls, r.calls);
    EXPECT_EQ(instance.facility.current_links(), r.current_links);
  }
}

TEST(HandoffCallback, BeforeTheWindowExistsTheLinkWaitsInTheCurrentLinks) {
  running_instance instance;
  // The lookup now answers null for "main", so routing finds no window, while the facility still
  // records the link.
  instance.windows.has_main = false;
  instance.hand_off({"/usr/bin/corvix", "corvix://billing/success"});
  EXPECT_TRUE(instance.windows.main_window.calls.empty());
  EXPECT_EQ(instance.facility.current_links(), Strings{"corvix://billing/success"});
}

}  // namespace
