/*
 * Pins how a response gets its content type: from the leading bytes, from the path's extension,
 * and from the two combined. The first two tests run tables of cases through one function each and
 * name the failing row in the trace. The last one feeds path and bytes together to show which
 * source wins when they disagree.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <corvix/site/content_type.h>

namespace {

using namespace corvix::site;
using namespace std::string_literals;

TEST(ContentType, Signatures) {
  struct row {
    std::string name;
    std::string data;
    std::optional<std::string> type;
  };
  // The s suffix keeps each literal's full length, so zero bytes inside a signature survive; as a
  // plain C string the ico row would end before its first byte. The mp4, avif and m4a literals are
  // split because the f of ftyp is a hex digit and would be read as part of the escape before it.
  const row rows[] = {
      {"png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "image/png"},
      {"jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"},
      {"gif", "GIF89a\x01\0"s, "image/gif"},
      {"webp", "RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
      {"wav", "RIFF\x24\0\0\0WAVEfmt "s, "audio/x-wav"},
      {"riff of another form", "RIFF\x24\0\0\0XXXX"s, std::nullopt},
      {"ico", "\0\0\x01\0\x01\0"s, "image/vnd.microsoft.icon"},
      {"webm", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm\x42\x87"s, "video/webm"},
      {"matroska", "\x1A\x45\xDF\xA3\xA3\x42\x86\x81\x01\x42\x82\x88matroska"s, "video/x-matroska"},
      {"mp4", "\0\0\0\x20" "ftypisom\0\0\x02\0"s, "video/mp4"},
      {"avif", "\0\0\0\x1C" "ftypavif"s, "image/avif"},
      {"m4a", "\0\0\0\x20" "ftypM4A "s, "audio/mp4"},
      {"pdf", "%PDF-1.7\n"s, "application/pdf"},
      {"zip", "PK\x03\x04\x14\0"s, "application/zip"},
      {"gzip", "\x1F\x8B\x08\0"s, "application/gzip"},
      {"woff", "wOFF\0\x01\0\0"s, "font/woff"},
      {"woff2", "wOF2\0\x01\0\0"s, "font/woff2"},
      {"ogg", "OggS\0\x02"s, "audio/ogg"},
      {"mp3 with tag", "ID3\x04\0"s, "audio/mpeg"},
      {"wasm", "\0asm\x01\0\0\0"s, "application/wasm"},
      {"xml", "<?xml version=\"1.0\"?><urlset/>"s, "text/xml"},
      {"xml after white space", "\n  <?xml version=\"1.0\"?>"s, "text/xml"},
      {"html doctype", "<!DOCTYPE html>\n<html>"s, "text/html"},
      {"html lower case tag after a byte order mark", "\xEF\xBB\xBF  <html lang=\"en\">"s, "text/html"},
      {"html comment", "<!-- page -->"s, "text/html"},
      {"html fragment", "<p>hi</p>"s, "text/html"},
      // No signature: text stays to the extension table, never "text/plain".
      {"script", "(()=>{})();"s, std::nullopt},
      {"json", "{\"name\":\"corvix\"}"s, std::nullopt},
      {"css", ":root{color:red}"s, std::nullopt},
      {"plain text", "User-agent: *\n"s, std::nullopt},
      {"tag-like word", "<pre-release>"s, std::nullopt},
      {"empty", ""s, std::nullopt},
      {"short prefix of a signature", "\x89PN"s, std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto type = sniff_content_type(r.data);
    // The result is copied into an optional string so both sides have one type; an unknown
    // signature then equals only a row with no type.
    EXPECT_EQ(type ? std::optional<std::string>(*type) : std::nullopt, r.type);
  }
}

TEST(ContentType, ExtensionTable) {
  struct row {
    std::string path;
    std::string type;
  };
  // The lookup is case-sensitive, so a.JS is a page while assets/app.js is a script. A png is also
  // a page here, since its real type is left to the signature.
  const row rows[] = {
      {"a.bin", "application/octet-stream"}, {"a.css", "text/css"},       {"a.less", "text/css"},
      {"a.sass", "text/css"},                {"a.styl", "text/css"},      {"a.csv", "text/csv"},
      {"a.html", "text/html"},               {"a.ico", "image/vnd.microsoft.icon"},
      {"assets/app.js", "text/javascript"},  {"a.mjs", "text/javascript"}, {"a.json", "application/json"},
      {"a.jsonld", "application/ld+json"},   {"a.mp4", "video/mp4"},      {"a.rtf", "application/rtf"},
      {"assets/orb.svg", "image/svg+xml"},   {"robots.txt", "text/plain"},
      // Anything else is a page.
      {"site.webmanifest", "text/html"},     {"a.png", "text/html"},      {"a.JS", "text/html"},
      {"pricing", "text/html"},              {"a.", "text/html"},         {"v1.2/readme", "text/html"},
      // With no ".", the whole path is looked up.
      {"css", "text/css"},                   {"txt", "text/plain"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(content_type_for_extension(r.path), r.type);
  }
}

TEST(ContentType, SignatureFirstExceptForSvg) {
  const std::string xml = "<?xml version=\"1.0\"?><svg/>";
  // These bytes alone would sniff as text/xml, so the svg extension has to be decided before the
  // signature; the same bytes under sitemap.xml stay XML.
  EXPECT_EQ(content_type_for("assets/orb.svg", xml), "image/svg+xml");
  EXPECT_EQ(content_type_for("sitemap.xml", xml), "text/xml");
  // The path css alone would give text/css, but the doctype in the bytes wins.
  EXPECT_EQ(content_type_for("css", "<!DOCTYPE html><html>"), "text/html");
  // No signature matches this text, so the extension decides.
  EXPECT_EQ(content_type_for("robots.txt", "User-agent: *"), "text/plain");
  EXPECT_EQ(content_type_for("notes.txt", "<html>"), "text/html");
  EXPECT_EQ(content_type_for("a.json", "\x89PNG\r\n\x1a\n"), "image/png");
}

}  // namespace
