// Event-stream framing: what the workspace client splits on (two bare line
// feeds) and what an upstream server may send (any line ending, any split).
#include <gtest/gtest.h>

#include "core/models/event_stream.h"

namespace ev = corvix::service::events;

TEST(FormatEvent, Rows) {
  // An empty name leaves out the event line, but empty data still writes a data line. Each line
  // ending in the data starts a new data line, with CRLF counted once, so "a\rb\r" ends in an
  // empty one.
  struct row {
    const char* name;
    const char* data;
    const char* expected;
  } rows[] = {
      {"token", "\"hi\"", "event: token\ndata: \"hi\"\n\n"},
      {"", "[DONE]", "data: [DONE]\n\n"},
      {"meta", "", "event: meta\ndata: \n\n"},
      {"x", "a\nb", "event: x\ndata: a\ndata: b\n\n"},
      {"x", "a\r\nb", "event: x\ndata: a\ndata: b\n\n"},
      {"x", "a\rb\r", "event: x\ndata: a\ndata: b\ndata: \n\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.data);
    EXPECT_EQ(ev::format_event(r.name, r.data), r.expected);
  }
}

TEST(FormatEvent, ChatPacketsCarryJsonAndNoCarriageReturn) {
  // The line break inside the piece is escaped by JSON before framing; left raw, it would split
  // the text over several data lines.
  EXPECT_EQ(ev::token_event("a \"b\"\r\n"), "event: token\ndata: \"a \\\"b\\\"\\r\\n\"\n\n");
  EXPECT_EQ(ev::meta_event("ruva-v5", "code"), "event: meta\ndata: {\"mode\":\"code\",\"model\":\"ruva-v5\"}\n\n");
  EXPECT_EQ(ev::error_event("boom"), "event: error\ndata: {\"message\":\"boom\"}\n\n");
  // Invalid UTF-8 in a piece must not break the packet.
  EXPECT_EQ(ev::token_event("\xff"), "event: token\ndata: \"\xEF\xBF\xBD\"\n\n");
}

TEST(Parser, SplitAtEveryPositionGivesTheSameEvents) {
  // Mixes the three line endings. The comment and the id give no event, and the one named "empty"
  // has no data, so it is dropped. Its name must not carry over: the [DONE] after it is a plain
  // "message" again.
  const std::string stream =
      ": comment\r\n"
      "data: {\"a\":1}\r\n\r\n"
      "event: custom\n"
      "data: line1\n"
      "data:line2\n\n"
      "id: 7\rdata: cr only\r\r"
      "event: empty\n\n"
      "data: [DONE]\n\n";
  const std::vector<ev::event> expected = {
      {"message", "{\"a\":1}"}, {"custom", "line1\nline2"}, {"message", "cr only"}, {"message", "[DONE]"}};
  // Runs up to and including the full size, so both halves are empty once. Some cuts fall between
  // a CR and its LF, where the parser must remember the CR across feeds.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    ev::parser p;
    std::vector<ev::event> out;
    p.feed(std::string_view(stream).substr(0, cut), out);
    p.feed(std::string_view(stream).substr(cut), out);
    EXPECT_EQ(out, expected);
  }
  // One byte per feed, so the state has to survive many calls and not just one cut.
  ev::parser bytewise;
  std::vector<ev::event> out;
  for (char c : stream) bytewise.feed(std::string_view(&c, 1), out);
  EXPECT_EQ(out, expected);
}

TEST(Parser, HoldsAnUnfinishedEvent) {
  ev::parser p;
  std::vector<ev::event> out;
  p.feed("data: half", out);
  EXPECT_TRUE(out.empty());
  // The unfinished line is held and counted. The first line feed then ends it, and the second
  // makes the blank line that delivers the event.
  EXPECT_GT(p.pending(), 0u);
  p.feed("\n\n", out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].data, "half");
}
