/*
 * Treats paths purely as text. The functions that build a path (normalize, join, resolve) end in
 * normalize_segments, which works on segments alone and drops every slash at the edges, so its
 * callers note beforehand whether the path was absolute or ended in a slash and put those slashes
 * back. The functions that take a path apart (dirname, basename, extname) scan backwards from the
 * end instead, with matched_slash staying true until the first character that is not a slash,
 * which is how trailing slashes are skipped.
 */
#include "bridge/paths.h"

#include <vector>

namespace corvix::shell::bridge::paths {
namespace {

// Resolves "." and ".." among the segments of `path` (separators dropped).
// With allow_above_root a leading ".." that has nothing to remove is kept.
std::string normalize_segments(std::string_view path, bool allow_above_root) {
  // These are views into `path`, so they hold only as long as the caller's text does; `out` copies
  // them before returning.
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  // The bound includes path.size() so that the last segment is handled like the others; start then
  // becomes size + 1 and ends the loop. A trailing slash merely yields one more empty segment.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view segment = path.substr(start, slash - start);
    start = slash + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // A kept ".." must not be cancelled by the next one: "../../a" stays as it is, while
      // "a/../../b" becomes "../b", or "b" when going above the root is not allowed.
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (allow_above_root) {
        kept.push_back(segment);
      }
      continue;
    }
    kept.push_back(segment);
  }
  std::string out;
  for (const auto segment : kept) {
    if (!out.empty()) out.push_back('/');
    out.append(segment);
  }
  return out;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = is_absolute(path);
  const bool trailing_slash = path.back() == '/';
  std::string out = normalize_segments(path, !absolute);
  // Everything cancelled out: "/.." gives "/", "a/.." gives "." and "a/../" gives "./".
  if (out.empty()) {
    if (absolute) return "/";
    return trailing_slash ? "./" : ".";
  }
  if (trailing_slash) out.push_back('/');
  return absolute ? "/" + out : out;
}

std::string join(std::span<const std::string> parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined.push_back('/');
    joined.append(part);
  }
  return joined.empty() ? "." : normalize(joined);
}

std::string resolve(std::span<const std::string> parts, std::string_view working_directory) {
  std::string resolved;
  bool absolute = false;
  // For "/a", "b", "../c" the text grows to "../c", "b/../c" and "/a/b/../c", which normalises to
  // "/a/c". Parts to the left of the first absolute one found are never read.
  for (auto part = parts.rbegin(); part != parts.rend() && !absolute; ++part) {
    if (part->empty()) continue;
    resolved = *part + (resolved.empty() ? "" : "/" + resolved);
    absolute = is_absolute(*part);
  }
  if (!absolute) {
    resolved = std::string(working_directory) + (resolved.empty() ? "" : "/" + resolved);
    // A relative working directory leaves the result relative, and then leading ".." segments
    // survive.
    absolute = is_absolute(working_directory);
  }
  std::string out = normalize_segments(resolved, !absolute);
  if (absolute) return "/" + out;
  return out.empty() ? "." : out;
}

// Cuts before the slash that precedes the last segment: "/a/b/" gives "/a", "/a" gives "/" and "a"
// gives ".".
std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  const bool has_root = path.front() == '/';
  std::size_t end = std::string_view::npos;
  bool matched_slash = true;
  // Index 0 is left to has_root, and stopping at 1 also keeps the unsigned counter from wrapping.
  for (std::size_t i = path.size() - 1; i >= 1; --i) {
    if (path[i] == '/') {
      if (!matched_slash) {
        end = i;
        break;
      }
    } else {
      matched_slash = false;
    }
  }
  if (end == std::string_view::npos) return has_root ? "/" : ".";
  // Exactly two leading slashes are preserved, so "//a" gives "//" rather than "/".
  if (has_root && end == 1) return "//";
  return std::string(path.substr(0, end));
}

std::string basename(std::string_view path, std::optional<std::string_view> suffix) {
  std::size_t start = 0;
  std::ptrdiff_t end = -1;
  bool matched_slash = true;
  const auto size = static_cast<std::ptrdiff_t>(path.size());
  if (suffix && !suffix->empty() && suffix->size() <= path.size()) {
    if (*suffix == path) return "";
    auto suffix_index = static_cast<std::ptrdiff_t>(suffix->size()) - 1;
    std::ptrdiff_t first_non_slash_end = -1;
    for (std::ptrdiff_t i = size - 1; i >= 0; --i) {
      const char c = path[static_cast<std::size_t>(i)];
      if (c == '/') {
        if (!matched_slash) {
          start = static_cast<std::size_t>(i + 1);
          break;
        }
        continue;
      }
      if (first_non_slash_end == -1) {
        matched_slash = false;
        first_non_slash_end = i + 1;
      }
      // The suffix is compared from its last character backwards while the same scan looks for the
      // segment's start. For "a/file.txt" and ".txt" the index runs out at the dot, so end is 6,
      // start becomes 2 and "file" remains.
      if (suffix_index >= 0) {
        if (c == (*suffix)[static_cast<std::size_t>(suffix_index)]) {
          if (--suffix_index == -1) end = i;
        } else {
          // The suffix does not match: the segment keeps its whole end.
          suffix_index = -1;
          end = first_non_slash_end;
        }
      }
    }
    // The suffix covered the whole segment, so it is kept: "file/" with suffix "file" still gives
    // "file".
    if (static_cast<std::ptrdiff_t>(start) == end) {
      end = first_non_slash_end;
    } else if (end == -1) {
      end = size;
    }
    return std::string(path.substr(start, static_cast<std::size_t>(end) - start));
  }
  for (std::ptrdiff_t i = size - 1; i >= 0; --i) {
    if (path[static_cast<std::size_t>(i)] == '/') {
      if (!matched_slash) {
        start = static_cast<std::size_t>(i + 1);
        break;
      }
    } else if (end == -1) {
      matched_slash = false;
      end = i + 1;
    }
  }
  if (end == -1) return "";
  return std::string(path.substr(start, static_cast<std::size_t>(end) - start));
}

// Finds the last dot of the last segment and then judges what stands before it: "a.tar.gz" gives
// ".gz", "a." gives "." and ".profile" gives "".
std::string extname(std::string_view path) {
  std::ptrdiff_t start_dot = -1;
  std::ptrdiff_t start_part = 0;
  std::ptrdiff_t end = -1;
  bool matched_slash = true;
  // 0: no character seen before the last dot yet; 1: only dots seen before it;
  // -1: another character seen before it.
  int pre_dot_state = 0;
  for (auto i = static_cast<std::ptrdiff_t>(path.size()) - 1; i >= 0; --i) {
    const char c = path[static_cast<std::size_t>(i)];
    if (c == '/') {
      if (!matched_slash) {
        start_part = i + 1;
        break;
      }
      continue;
    }
    if (end == -1) {
      matched_slash = false;
      end = i + 1;
    }
    if (c == '.') {
      if (start_dot == -1) {
        start_dot = i;
      } else if (pre_dot_state != 1) {
        // A further dot also turns -1 back into 1, as in ".b.c", so the state alone cannot
        // identify ".."; only_dot_dot therefore checks the positions too.
        pre_dot_state = 1;
      }
    } else if (start_dot != -1) {
      pre_dot_state = -1;
    }
  }
  const bool only_dot_dot = pre_dot_state == 1 && start_dot == end - 1 && start_dot == start_part + 1;
  if (start_dot == -1 || end == -1 || pre_dot_state == 0 || only_dot_dot) return "";
  return std::string(path.substr(static_cast<std::size_t>(start_dot), static_cast<std::size_t>(end - start_dot)));
}

}  // namespace corvix::shell::bridge::paths
