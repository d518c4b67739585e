// A file on disk as an answer: streamed from disk piece by piece (never read
// whole), with HEAD, one byte range, a strong ETag and the conditional
// requests that go with it (If-None-Match, If-Range).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "net/http.h"

namespace corvix::service::net {

struct file_answer {
  std::string content_type = "application/octet-stream";
  std::string download_name;  // offered under this name (Content-Disposition); empty: none
  // A strong entity tag, quotes included. Empty: one made from the file's
  // size, modification time and inode, which change whenever it is replaced.
  std::string etag;
  std::string cache_control = "no-cache";
};

// The answer for `file` to a GET or HEAD, or std::nullopt when it names no
// regular file that can be opened.
[[nodiscard]] std::optional<reply> file_reply(const request_context& ctx, const std::filesystem::path& file,
                                              const file_answer& how);

}  // namespace corvix::service::net
