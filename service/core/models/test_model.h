// The built-in test model: a deterministic answer built from the request (its
// model, mode, reasoning, speed, style, prompt and attachments), cut into the
// pieces that are streamed one by one at a steady pace. The same request
// always gives the same pieces. Markers in the prompt ask for special runs:
//   [[error]]  the answer stops after its first paragraph with a model error;
//   [[long]]   a long answer (several hundred pieces), for stopping mid-way;
//   [[empty]]  no text at all.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvix::service {

struct test_model_attachment {
  std::string name, kind;  // kind: "image", "text" or "file"
  std::int64_t size = 0;
  std::string text;        // text files: their content as sent
  bool has_image_data = false;
};

struct test_model_input {
  std::string model_id, model_label;
  std::string mode_id, mode_label;  // an unknown mode comes as "agent"
  std::string thinking, speed, response_style;
  std::string prompt;
  std::size_t earlier_messages = 0;
  std::vector<test_model_attachment> attachments;
};

struct test_model_script {
  std::vector<std::string> pieces;
  // When set, the model fails after this many pieces with `failure`.
  std::optional<std::size_t> fail_after;
  std::string failure;

  [[nodiscard]] std::string text() const;
};

[[nodiscard]] test_model_script run_test_model(const test_model_input& in);

// Cuts text into pieces: each word together with the white space after it.
[[nodiscard]] std::vector<std::string> split_pieces(std::string_view text);

// Where the piece of `text` that starts at `from` ends, as split_pieces cuts.
[[nodiscard]] std::size_t piece_end(std::string_view text, std::size_t from);

// The first `count` pieces (all by default) as one text.
[[nodiscard]] std::string join_pieces(const std::vector<std::string>& pieces,
                                      std::size_t count = std::numeric_limits<std::size_t>::max());

}  // namespace corvix::service
