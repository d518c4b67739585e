// The body of a workspace chat request, checked member by member. Unknown
// members are ignored; members of the wrong type, oversize texts and a
// conversation without a user message are refused with a message for people.
#pragma once

#include <cstdint>
#include <string>
#include <vector>


#include <corvix/result.h>

#include "core/plans/catalog.h"
#include "core/requests/bounded_json.h"

namespace corvix::service {

struct chat_message {
  std::string role;  // "user" or "assistant"
  std::string content;
};

struct chat_attachment {
  std::string id, name, type, kind, parse_status;  // kind: "image", "text" or "file"
  std::int64_t size = 0;
  std::string data_url;  // images: the file as a data address
  std::string text;      // text files: the first characters of the file
};

struct chat_request {
  std::string model;           // one of the catalog's model ids
  std::string mode;            // as sent; an unknown mode behaves as "agent"
  std::string thinking;        // as sent; unknown ids behave as the default
  std::string speed;
  std::string context_length;
  std::string response_style;  // "concise", "balanced", "detailed" or as sent
  bool source_web = false, source_attachments = false, source_conversation = false;
  std::vector<chat_message> messages;
  std::vector<chat_attachment> attachments;
  bool stream = true;
  std::string turnstile_token;

  // The last user message's text.
  [[nodiscard]] const std::string& prompt() const;
};

// Limits of a chat request.
struct chat_limits {
  std::size_t max_messages = 100;
  std::size_t max_message_chars = 100'000;  // bytes of UTF-8
  std::size_t max_total_chars = 400'000;
  std::size_t max_attachments = 10;
  std::size_t max_attachment_text = 240'000;   // 60,000 characters of up to four bytes
  // The data addresses and texts of one request's attachments together: a
  // photo of 6 MB is 8 MiB as a data address.
  std::size_t max_attachment_bytes = 8 * 1024 * 1024;
};

// The largest chat body read at all: the attachments' budget plus the
// conversation's text (at most max_total_chars, up to six times that when
// every character is escaped in JSON) and the members around them. A real
// request (the client sends its last twelve messages) is far smaller.
inline constexpr std::size_t chat_body_limit = 10 * 1024 * 1024;

// A chat body holds a few hundred values at most (100 messages of two
// members, 10 attachments of eight); far more is no chat request.
inline constexpr json_limits chat_json_limits{64, 2'000};

[[nodiscard]] result<chat_request> parse_chat_request(const nlohmann::json& body, const catalog& cat,
                                                      std::string_view default_model, const chat_limits& limits = {});

}  // namespace corvix::service
