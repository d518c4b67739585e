// Loading the JSON test data: the web-platform-tests URL files and our own
// rows in the same format.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace corvix::url::testing {

inline std::filesystem::path wpt_dir() { return CORVIX_WPT_URL_DIR; }
inline std::filesystem::path own_dir() { return CORVIX_URL_TEST_DIR; }

// JSON test data may hold lone UTF-16 surrogates ("\uD800") that only a
// JavaScript string can carry. A browser turns them into U+FFFD before
// parsing, so the loader does the same to the escapes before the JSON
// reader (which rejects them) sees them.
inline std::string replace_lone_surrogate_escapes(const std::string& text) {
  auto escape_at = [&text](std::size_t i) -> long {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    return std::stol(text.substr(i + 2, 4), nullptr, 16);
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    const long unit = escape_at(i);
    if (unit < 0) {  // another escape: copy it whole so "\\u" is not misread
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const long next = escape_at(i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out.append(text, i, 12);
        i += 12;
        continue;
      }
      out += "\\uFFFD";
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out += "\\uFFFD";
    } else {
      out.append(text, i, 6);
    }
    i += 6;
  }
  return out;
}

// Reads a JSON file; a missing or unreadable file fails the calling test
// loudly (returns null).
inline nlohmann::json load_json(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    ADD_FAILURE() << "test data missing: " << file
                  << " (the conformance data lives in tests/url/wpt)";
    return nullptr;
  }
  std::stringstream buffer;
  buffer << stream.rdbuf();
  try {
    return nlohmann::json::parse(replace_lone_surrogate_escapes(buffer.str()));
  } catch (const nlohmann::json::exception& e) {
    ADD_FAILURE() << "test data unreadable: " << file << ": " << e.what();
    return nullptr;
  }
}

}  // namespace corvix::url::testing
