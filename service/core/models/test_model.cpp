/*
 * Builds a repeatable answer without any model behind it. run_test_model() writes a head that
 * echoes the request, a body chosen by mode, attachments and markers, and a closing line, then
 * cuts the text into pieces. piece_end() holds the one cutting rule, and join_pieces() undoes the
 * cut, so pieces put together again give the exact text.
 */
#include "core/models/test_model.h"

#include <algorithm>

namespace corvix::service {
namespace {

// What each mode's answer leads with; a fixed table so that every mode reads
// differently and tests can tell them apart.
struct mode_text {
  std::string_view id;
  std::string_view body;
};
constexpr mode_text mode_texts[] = {
    {"agent", "Plan: restate the goal, break it into steps, carry them out and check the result."},
    {"swarm", "Swarm plan: three parallel workstreams (scope, build, review) whose findings are merged at the end."},
    {"research", "Research brief: a focused question, the sources to consult and the claims each source supports."},
    {"code", "Code plan:\n\n```text\n1. read the relevant files\n2. make the smallest change\n3. add a test that fails without it\n```"},
    {"docs", "Document outline: purpose, audience, sections and a summary at the top."},
    {"slides", "Slide outline: a title slide, three content slides and a closing slide with next steps."},
    {"sheets", "Sheet layout: one row per item, typed columns, a totals row and a validation column."},
    {"websites", "Site brief: one page with a hero, three feature blocks and a call to action."},
};

// Makes user text fit on one line: each run of white space becomes one space, and none is kept at
// either end, because a space is written only once another character follows. `max` counts bytes
// and excludes the dots, so the result may be three bytes longer.
std::string collapse(std::string_view s, std::size_t max) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  if (out.size() > max) {
    // A byte cut can split a character. Continuation bytes are dropped first, then the lead byte
    // they belonged to; plain ASCII at the cut stays.
    out.resize(max);
    // Do not end inside a UTF-8 sequence.
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    out += "...";
  }
  return out;
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

// Only what was streamed before the failure, if there was one.
std::string test_model_script::text() const {
  return join_pieces(pieces, fail_after ? std::min(*fail_after, pieces.size()) : pieces.size());
}

std::string join_pieces(const std::vector<std::string>& pieces, std::size_t count) {
  count = std::min(count, pieces.size());
  std::size_t size = 0;
  for (std::size_t i = 0; i < count; ++i) size += pieces[i].size();
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < count; ++i) out += pieces[i];
  return out;
}

// Moves at least one character forward whenever `from` is inside the text, which is what lets the
// loop in split_pieces() end. White space at `from` forms a piece of its own.
std::size_t piece_end(std::string_view text, std::size_t from) {
  auto is_space = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
  std::size_t at = from;
  while (at < text.size() && !is_space(text[at])) ++at;
  while (at < text.size() && is_space(text[at])) ++at;
  return at;
}

// "a  b\n" gives "a  " and "b\n"; nothing is lost or added.
std::vector<std::string> split_pieces(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t j = piece_end(text, i);
    out.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

test_model_script run_test_model(const test_model_input& in) {
  test_model_script script;
  const std::string& p = in.prompt;
  // Tested first, so this marker wins over the others. The script has no pieces and no failure: an
  // empty answer that still ends normally.
  if (p.find("[[empty]]") != std::string::npos) return script;

  std::string head = "Test model answer from " + in.model_label + " in " + in.mode_label + " mode (" + in.thinking +
                     " reasoning, " + in.speed + " speed).\n\n";
  head += "You asked: \"" + collapse(p, 160) + "\"";
  if (in.earlier_messages > 0) head += " after " + plural(in.earlier_messages, "earlier message", "earlier messages");
  head += ".\n\n";

  std::string body;
  // The agent text stands unless a row matches, so an unlisted mode still gets a body.
  std::string_view mode_body = mode_texts[0].body;
  for (const auto& m : mode_texts)
    if (m.id == in.mode_id) mode_body = m.body;
  body += mode_body;
  body += "\n\n";

  if (!in.attachments.empty()) {
    std::size_t images = 0, texts = 0;
    for (const auto& a : in.attachments) {
      if (a.kind == "image") ++images;
      else if (a.kind == "text") ++texts;
    }
    body += "Attachments received: " + std::to_string(in.attachments.size()) + " (" + plural(images, "image", "images") +
            ", " + plural(texts, "text file", "text files") + ", " +
            plural(in.attachments.size() - images - texts, "other file", "other files") + ").\n";
    for (const auto& a : in.attachments) {
      body += "- " + collapse(a.name, 80) + " (" + a.kind + ", " + std::to_string(a.size) + " bytes)";
      if (a.kind == "text" && !a.text.empty()) {
        // A last line without a newline counts too: "a\nb" and "a\nb\n" both give 2. Reading
        // back() relies on the test for empty text above.
        auto lines = static_cast<std::size_t>(std::count(a.text.begin(), a.text.end(), '\n')) + (a.text.back() == '\n' ? 0 : 1);
        // Without a newline, find() gives npos and the whole text is the first line.
        auto first = a.text.substr(0, a.text.find('\n'));
        body += ": " + plural(lines, "line", "lines") + ", first line \"" + collapse(first, 60) + "\"";
      } else if (a.kind == "image") {
        body += a.has_image_data ? ": image data received" : ": no image data";
      }
      body += "\n";
    }
    body += "\n";
  }

  if (in.response_style == "detailed") {
    body += "Details: each step names its input, its output and the check that shows it is done.\n\n";
  }
  // Markers are sought in the full prompt, not in the shortened quote, so one beyond the first 160
  // bytes still works.
  if (p.find("[[long]]") != std::string::npos) {
    // Each section line has 16 words, so the loop adds 640 pieces.
    for (int i = 1; i <= 40; ++i)
      body += "Section " + std::to_string(i) + ": the test model keeps writing so that the answer can be stopped part way.\n";
    body += "\n";
  }
  std::string tail = in.response_style == "concise" ? "Done." : "This answer comes from the built-in test model.";

  // The head ends in white space and the body starts with a word, so cutting the head alone gives
  // the same pieces as the start of the full answer.
  auto head_pieces = split_pieces(head);
  if (p.find("[[error]]") != std::string::npos) {
    script.pieces = head_pieces;
    // Equal to the number of pieces, so the whole head is streamed before the failure; the body
    // built above is dropped, even with the long marker.
    script.fail_after = head_pieces.size();
    script.failure = "The test model failed on purpose.";
    return script;
  }
  script.pieces = split_pieces(head + body + tail);
  return script;
}

}  // namespace corvix::service
