// Path helpers offered to pages, with the semantics of POSIX paths as the
// web platform's build tools know them (Node's path.posix): pure string
// operations that never touch the file system.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvix::shell::bridge::paths {

// "." for the empty path; resolves "." and ".." segments and repeated
// slashes; keeps a trailing slash; ".." above a relative start is kept.
[[nodiscard]] std::string normalize(std::string_view path);
// The non-empty parts joined by "/" and normalised; "." when nothing is left.
[[nodiscard]] std::string join(std::span<const std::string> parts);
// Resolves the parts from right to left until an absolute path is formed,
// starting from `working_directory` when none is; normalised, without a
// trailing slash.
[[nodiscard]] std::string resolve(std::span<const std::string> parts, std::string_view working_directory);
[[nodiscard]] std::string dirname(std::string_view path);
// The last segment, trailing slashes ignored; `suffix` is removed from its
// end when it matches and is not the whole segment.
[[nodiscard]] std::string basename(std::string_view path, std::optional<std::string_view> suffix = std::nullopt);
// The last segment's extension from its last "." ("" when there is none or
// the segment only starts with the dot).
[[nodiscard]] std::string extname(std::string_view path);
[[nodiscard]] bool is_absolute(std::string_view path);

}  // namespace corvix::shell::bridge::paths
