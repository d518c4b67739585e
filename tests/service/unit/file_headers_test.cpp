// The headers of a file answer: ranges, validators and the download name.
#include <gtest/gtest.h>

#include "core/downloads/file_headers.h"

using namespace corvix::service;

TEST(FileHeaders, Ranges) {
  // Both ends of a range are inclusive, so the last byte of 1000 is 999. An end past the file is
  // cut to it, and "-100" means the last hundred bytes, 900 to 999. A start at or past the size, a
  // backwards range, several ranges, a number too big for 64 bits and an empty file give no range.
  struct row {
    const char* header;
    std::uint64_t size;
    std::optional<byte_range> range;
  } rows[] = {
      {"bytes=0-99", 1000, byte_range{0, 99}},
      {"bytes=900-", 1000, byte_range{900, 999}},
      {"bytes=900-5000", 1000, byte_range{900, 999}},
      {"bytes=-100", 1000, byte_range{900, 999}},
      {"bytes=-5000", 1000, byte_range{0, 999}},
      {"bytes=999-999", 1000, byte_range{999, 999}},
      {"bytes=1000-", 1000, std::nullopt},
      {"bytes=5-4", 1000, std::nullopt},
      {"bytes=-0", 1000, std::nullopt},
      {"bytes=0-1,5-6", 1000, std::nullopt},
      {"bytes=a-b", 1000, std::nullopt},
      {"bytes=99999999999999999999-", 1000, std::nullopt},
      {"items=0-1", 1000, std::nullopt},
      {"bytes=0-0", 0, std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.header);
    EXPECT_EQ(parse_range(r.header, r.size), r.range);
  }
  EXPECT_EQ(content_range({900, 999}, 1000), "bytes 900-999/1000");
  EXPECT_EQ(unsatisfied_range(1000), "bytes */1000");
}

TEST(FileHeaders, Validators) {
  // The quotes are part of the tag. A none-match header may hold a list, a weak tag or "*",
  // whereas if-range accepts just the one strong tag, since joining parts of a file needs
  // identical bytes. A date matches neither.
  const std::string_view tag = "\"5-abc\"";
  struct row {
    const char* header;
    bool none_match, if_range;
  } rows[] = {
      {"\"5-abc\"", true, true},
      {" \"5-abc\" ", true, true},
      {"\"x\", \"5-abc\"", true, false},
      {"W/\"5-abc\"", true, false},
      {"*", true, false},
      {"\"5-abd\"", false, false},
      {"Wed, 21 Oct 2015 07:28:00 GMT", false, false},
      {"", false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.header);
    EXPECT_EQ(none_match_hits(r.header, tag), r.none_match);
    EXPECT_EQ(if_range_allows(r.header, tag), r.if_range);
  }
}

TEST(FileHeaders, DownloadNames) {
  // Quotes and backslashes are escaped, and CR and LF are dropped, as they would otherwise end the
  // header line. Each é is two UTF-8 bytes, hence two underscores in the plain name, and the real
  // name follows percent-encoded in filename*.
  struct row {
    std::string name, header;
  } rows[] = {
      {"corvix-1.2.0.AppImage", "attachment; filename=\"corvix-1.2.0.AppImage\""},
      {"a\"b\\c.txt", "attachment; filename=\"a\\\"b\\\\c.txt\""},
      {"line\r\nbreak.txt", "attachment; filename=\"linebreak.txt\""},
      {"r\xC3\xA9sum\xC3\xA9.pdf", "attachment; filename=\"r__sum__.pdf\"; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(attachment_disposition(r.name), r.header);
  }
}
