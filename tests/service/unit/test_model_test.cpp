// The built-in test model and the piece limits applied to it.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "core/models/test_model.h"
#include "net/run_to_end.h"
#include "upstream/model.h"

using namespace corvix::service;

namespace {
// Builds the request the tests in this file start from; each test changes just the fields it is
// about. The prompt holds a run of three spaces and a newline on purpose, because one test checks
// how the answer quotes it.
test_model_input input(std::string mode = "agent", std::string label = "Agent") {
  test_model_input in;
  in.model_id = "ruva-v5";
  in.model_label = "V5";
  in.mode_id = std::move(mode);
  in.mode_label = std::move(label);
  in.thinking = "standard";
  in.speed = "balanced";
  in.response_style = "balanced";
  in.prompt = "Write   a\nplan";
  return in;
}
}  // namespace

TEST(TestModel, DeterministicAndAwareOfTheRequest) {
  auto a = run_test_model(input());
  auto b = run_test_model(input());
  // The pieces are compared, not just the joined text, so two runs must also cut the answer at the
  // same places.
  EXPECT_EQ(a.pieces, b.pieces);
  // rfind() with position 0 can match only at index 0, so a result of 0 means the answer starts
  // with this sentence.
  EXPECT_EQ(a.text().rfind("Test model answer from V5 in Agent mode (standard reasoning, balanced speed).", 0), 0u);
  // The answer quotes the prompt with each run of whitespace made one space: "Write   a\nplan"
  // comes back as "Write a plan".
  EXPECT_NE(a.text().find("You asked: \"Write a plan\""), std::string::npos);
  EXPECT_NE(run_test_model(input("code", "Code")).text().find("```text"), std::string::npos);
  EXPECT_NE(run_test_model(input("code", "Code")).text(), run_test_model(input("docs", "Docs")).text());
  auto concise = input();
  concise.response_style = "concise";
  EXPECT_LT(run_test_model(concise).text().size(), a.text().size());
}

TEST(TestModel, Attachments) {
  auto in = input();
  in.attachments = {{"a.txt", "text", 10, "one\ntwo\nthree\n", false}, {"p.png", "image", 5, "", true}, {"z.zip", "file", 99, "", false}};
  auto text = run_test_model(in).text();
  EXPECT_NE(text.find("Attachments received: 3 (1 image, 1 text file, 1 other file)."), std::string::npos);
  // The text ends in a newline, which does not open a fourth line: "one\ntwo\nthree\n" counts as
  // 3.
  EXPECT_NE(text.find("- a.txt (text, 10 bytes): 3 lines, first line \"one\""), std::string::npos);
  EXPECT_NE(text.find("- p.png (image, 5 bytes): image data received"), std::string::npos);
}

TEST(TestModel, Markers) {
  auto in = input();
  in.prompt = "please [[error]]";
  auto failing = run_test_model(in);
  // An ASSERT, because the optional is dereferenced below. It must also be above zero, so a
  // failing answer still has pieces to send before the failure.
  ASSERT_TRUE(failing.fail_after.has_value());
  EXPECT_FALSE(failing.failure.empty());
  EXPECT_GT(*failing.fail_after, 0u);
  in.prompt = "[[empty]]";
  EXPECT_TRUE(run_test_model(in).pieces.empty());
  in.prompt = "[[long]]";
  EXPECT_GT(run_test_model(in).pieces.size(), 400u);
}

TEST(TestModel, PiecesJoinBackToTheText) {
  auto pieces = split_pieces("a  b\nc ");
  // A piece is a word with all the whitespace that follows it, so joining the pieces gives back
  // the input with nothing lost or added.
  EXPECT_EQ(pieces, (std::vector<std::string>{"a  ", "b\n", "c "}));
}

TEST(LimitPieces, StopStringsAndCaps) {
  const std::vector<std::string> pieces = {"Hello ", "big ", "wide ", "world"};
  // One case: the stop strings, the piece budget, and the joined text and finish reason they must
  // give. Stop strings match across pieces: "ig w" starts at index 7 of "Hello big wide world",
  // inside "big ", and leaves "Hello b". With a budget of 3 the pieces end before "world" is
  // reached, so the reason is "length" although a stop string was given.
  struct row {
    std::vector<std::string> stop;
    std::optional<long long> max;
    std::string text, reason;
  } rows[] = {
      {{}, std::nullopt, "Hello big wide world", "stop"},
      {{"wide"}, std::nullopt, "Hello big ", "stop"},
      {{"ig w"}, std::nullopt, "Hello b", "stop"},
      {{"zzz", "lo b"}, std::nullopt, "Hel", "stop"},
      {{"Hello"}, std::nullopt, "", "stop"},
      {{}, 2, "Hello big ", "length"},
      {{"world"}, 3, "Hello big wide ", "length"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    auto got = upstream::limit_pieces(pieces, r.stop, r.max);
    // The joined text is compared because a stop string can cut inside a piece.
    std::string text;
    for (const auto& p : got.pieces) text += p;
    EXPECT_EQ(text, r.text);
    EXPECT_EQ(got.finish_reason, r.reason);
  }
}

namespace {
// What one read of a stream produced. Tokens and ends are kept apart, so the order within each
// list is checked but not how the two interleave.
struct streamed {
  std::vector<std::pair<int, std::string>> tokens;  // choice, piece
  std::vector<std::string> ends;                    // "choice:reason", or "error:message"
};

// Reads a stream to its last event.
boost::asio::awaitable<streamed> read_all(upstream::model_stream& stream) {
  streamed out;
  // Only an end event with a negative index leaves the loop. An end with an index of 0 or more
  // closes one choice, and an error is merely noted, so a failing stream must still send the final
  // end or this would go on reading.
  for (;;) {
    auto e = co_await stream.next();
    if (e.type == upstream::model_event::kind::token) out.tokens.emplace_back(e.index, e.text);
    else if (e.type == upstream::model_event::kind::error) out.ends.push_back("error:" + e.text);
    else if (e.type == upstream::model_event::kind::end && e.index >= 0) out.ends.push_back(std::to_string(e.index) + ":" + e.finish_reason);
    else if (e.type == upstream::model_event::kind::end) co_return out;
  }
}

// Runs one call through the test backend with no delay between pieces. The io_context is declared
// first and so destroyed last, after the backend and the stream that use it. With
// drop_backend_first the backend is gone before the first read, so the stream has to hold whatever
// it needs by itself.
streamed run_backend(const upstream::model_call& call, bool drop_backend_first = false) {
  boost::asio::io_context io;
  auto backend = upstream::make_test_backend(io.get_executor(), std::chrono::milliseconds(0));
  auto started = net::run_to_end(io, backend->start(call));
  if (drop_backend_first) backend.reset();
  return net::run_to_end(io, read_all(*started.stream));
}

// The token order expected of a stream: each piece goes to every choice before the next piece
// starts. Pieces "a", "b" with 2 choices give (0,a), (1,a), (0,b), (1,b).
std::vector<std::pair<int, std::string>> each_choice(const std::vector<std::string>& pieces, int choices) {
  std::vector<std::pair<int, std::string>> out;
  for (const auto& p : pieces)
    for (int i = 0; i < choices; ++i) out.emplace_back(i, p);
  return out;
}
}  // namespace

// The stream finds the answer's pieces again from its text: every piece as the
// model cut it, to each choice in turn, whatever limit ended the answer.
TEST(TestBackend, StreamsTheModelsPiecesToEachChoice) {
  const auto pieces = run_test_model(input()).pieces;
  // More than 3 pieces are needed for the budget of 3 in the table to cut anything.
  ASSERT_GT(pieces.size(), 3u);
  struct row {
    const char* what;
    int n;
    std::optional<long long> max;
    std::vector<std::string> stop;
  } rows[] = {
      {"one choice", 1, std::nullopt, {}},
      {"three choices", 3, std::nullopt, {}},
      {"cut by a piece budget", 2, 3, {}},
      {"cut inside a word by a stop string", 1, std::nullopt, {"a pl"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    upstream::model_call call;
    call.test_input = input();
    call.n = r.n;
    call.max_tokens = r.max;
    call.stop = r.stop;
    // The expected result comes from limit_pieces() applied to the model's own pieces, so the
    // stream is held to the same cuts and finish reason as the direct call.
    const auto limited = upstream::limit_pieces(pieces, r.stop, r.max);
    const auto got = run_backend(call);
    EXPECT_EQ(got.tokens, each_choice(limited.pieces, r.n));
    std::vector<std::string> ends;
    // Every choice ends once, in index order and with the same reason; for two choices cut by the
    // budget that is "0:length", "1:length".
    for (int i = 0; i < r.n; ++i) ends.push_back(std::to_string(i) + ":" + limited.finish_reason);
    EXPECT_EQ(got.ends, ends);
  }
}

TEST(TestBackend, FailsAfterItsFirstParagraphAndOutlivesTheBackend) {
  upstream::model_call call;
  call.test_input = input();
  call.test_input->prompt = "[[error]] go";
  // The same input run directly tells where the stream must break off and with which message.
  const auto script = run_test_model(*call.test_input);
  for (bool drop_backend_first : {false, true}) {
    SCOPED_TRACE(drop_backend_first ? "backend gone before the stream is read" : "backend kept");
    const auto got = run_backend(call, drop_backend_first);
    // Exactly the pieces before index fail_after arrive, all for choice 0; a value of 5 would mean
    // pieces 0 to 4.
    EXPECT_EQ(got.tokens, each_choice({script.pieces.begin(), script.pieces.begin() + static_cast<long>(*script.fail_after)}, 1));
    // The error stands alone: a choice that failed gets no end of its own.
    EXPECT_EQ(got.ends, std::vector<std::string>{"error:" + script.failure});
  }
}
