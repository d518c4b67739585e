/*
 * Decides a content type from the data's leading bytes, falling back to the request path's
 * extension. Signatures at fixed offsets are tried first, and container formats are then told
 * apart by an inner field. Looser tests for ISO media, MPEG audio and markup follow, so they see
 * only data that the table left undecided. The functions keep no state, and the types they return
 * are views of string literals, valid for the whole run.
 */
#include "corvix/site/content_type.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace corvix::site {
namespace {

using namespace std::string_view_literals;

// Fixed-offset signatures, checked in order. Containers whose type depends on
// an inner field (RIFF, ISO media, EBML) are handled after this table.
struct signature {
  std::size_t offset;
  std::string_view magic;
  // Empty means the magic names only a container, and sniff_content_type must look inside it.
  std::string_view type;
};

// The sv suffix keeps embedded NUL bytes in the length. Some literals are split because a hex
// escape takes in every hex digit after it: "\x00asm" would swallow the "a". The array size must
// equal the number of rows, since a spare row would have an empty magic, which matches all data.
constexpr std::array<signature, 31> signatures{{
    {0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    {0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    {0, "GIF87a"sv, "image/gif"},
    {0, "GIF89a"sv, "image/gif"},
    {0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    {0, "BM"sv, "image/bmp"},
    {0, "II*\x00"sv, "image/tiff"},
    {0, "MM\x00*"sv, "image/tiff"},
    {0, "\xFF\x0A"sv, "image/jxl"},
    {0, "OggS"sv, "audio/ogg"},
    {0, "fLaC"sv, "audio/x-flac"},
    {0, "ID3"sv, "audio/mpeg"},
    {0, "%PDF-"sv, "application/pdf"},
    {0, "%!PS"sv, "application/postscript"},
    {0, "{\\rtf"sv, "application/rtf"},
    {0, "PK\x03\x04"sv, "application/zip"},
    {0, "PK\x05\x06"sv, "application/zip"},
    {0, "\x1F\x8B"sv, "application/gzip"},
    {0, "BZh"sv, "application/x-bzip2"},
    {0, "\xFD" "7zXZ\x00"sv, "application/x-xz"},
    {0, "\x28\xB5\x2F\xFD"sv, "application/zstd"},
    {0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    {0, "Rar!\x1A\x07"sv, "application/vnd.rar"},
    {257, "ustar"sv, "application/x-tar"},
    {0, "\x00" "asm"sv, "application/wasm"},
    {0, "wOFF"sv, "font/woff"},
    {0, "wOF2"sv, "font/woff2"},
    {0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
    {0, "OTTO"sv, "font/otf"},
    {0, "\x1A\x45\xDF\xA3"sv, ""},  // EBML: decided by its document type below
    {0, "RIFF"sv, ""},              // RIFF: decided by its form type below
}};

bool has_at(std::string_view data, std::size_t offset, std::string_view magic) {
  // The size test comes first because substr throws when the offset lies past the end. The tar
  // row, for one, needs at least 257 + 5 = 262 bytes.
  return data.size() >= offset + magic.size() && data.substr(offset, magic.size()) == magic;
}

// EBML files (WebM, Matroska) name their kind in the DocType element (ID
// 0x4282) near the start of the header.
std::string_view ebml_type(std::string_view data) {
  std::string_view head = data.substr(0, std::min<std::size_t>(data.size(), 64));
  std::size_t at = head.find("\x42\x82"sv);
  // Ensures that the size byte can be read and that the text after it starts within the head.
  if (at != std::string_view::npos && at + 3 <= head.size()) {
    const auto size_byte = static_cast<std::uint8_t>(head[at + 2]);
    // A set top bit marks a one-byte length, held in the low seven bits: 0x84 means 4, enough for
    // "webm". Longer length forms are not read and take the fallback.
    if (size_byte & 0x80u) {
      std::string_view doc_type = head.substr(at + 3, size_byte & 0x7Fu);
      if (doc_type == "webm") return "video/webm";
      if (doc_type == "matroska") return "video/x-matroska";
    }
  }
  return "video/x-matroska";
}

std::optional<std::string_view> riff_type(std::string_view data) {
  // The form type sits at offset 8, after "RIFF" and a four-byte size.
  if (has_at(data, 8, "WEBP")) return "image/webp";
  if (has_at(data, 8, "WAVE")) return "audio/x-wav";
  if (has_at(data, 8, "AVI ")) return "video/x-msvideo";
  return std::nullopt;
}

// ISO base media files ("....ftyp" + major brand): MP4 and its relatives.
std::optional<std::string_view> iso_media_type(std::string_view data) {
  // Twelve bytes are the four before "ftyp", "ftyp" itself and the brand, so the substr below
  // always yields a full brand.
  if (!has_at(data, 4, "ftyp") || data.size() < 12) return std::nullopt;
  const std::string_view brand = data.substr(8, 4);
  if (brand == "avif" || brand == "avis") return "image/avif";
  if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1") return "image/heif";
  if (brand == "M4A " || brand == "M4B ") return "audio/mp4";
  if (brand == "qt  ") return "video/quicktime";
  if (brand.starts_with("3g")) return "video/3gpp";
  // Any other brand counts as MP4, including ones not known here.
  return "video/mp4";
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // Equal sizes are required first, since std::equal reads as many characters from b as a has. The
  // casts matter because tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Markup documents: after leading white space, "<?xml" is XML; an HTML
// opening tag (case-insensitive, followed by a space or ">") or a comment is
// HTML.
std::optional<std::string_view> markup_type(std::string_view data) {
  std::size_t start = 0;
  // Skips a UTF-8 byte order mark, which would otherwise hide the opening tag.
  if (data.starts_with("\xEF\xBB\xBF"sv)) start = 3;
  while (start < data.size() && (data[start] == ' ' || data[start] == '\t' || data[start] == '\n' ||
                                 data[start] == '\r' || data[start] == '\f')) {
    ++start;
  }
  std::string_view text = data.substr(start);
  if (text.starts_with("<?xml")) return "text/xml";
  if (text.starts_with("<!--")) return "text/html";
  static constexpr std::array<std::string_view, 16> html_tags{
      "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT",
      "<TABLE",         "<A",    "<STYLE", "<TITLE", "<B",      "<BODY", "<BR", "<P"};
  for (std::string_view tag : html_tags) {
    // Strictly longer, so that a character after the tag exists to be tested. That character keeps
    // "<B" from matching "<BODY>", which makes the order of the tags irrelevant.
    if (text.size() > tag.size() && equals_ignoring_case(text.substr(0, tag.size()), tag)) {
      const char next = text[tag.size()];
      if (next == ' ' || next == '>') return "text/html";
    }
  }
  return std::nullopt;
}

// MPEG audio without an ID3 tag: an 11-bit frame sync, a valid layer and a
// valid bitrate index.
bool is_mpeg_audio(std::string_view data) {
  if (data.size() < 3) return false;
  const auto b0 = static_cast<std::uint8_t>(data[0]);
  const auto b1 = static_cast<std::uint8_t>(data[1]);
  const auto b2 = static_cast<std::uint8_t>(data[2]);
  // FF FB 90 passes: the sync bits are set, the layer bits are 01, the bitrate index is 9 and the
  // version bits are 11. Layer bits 00, bitrate index 15 and version bits 01 are ruled out, which
  // spares some data that merely begins with FF.
  return b0 == 0xFF && (b1 & 0xE0u) == 0xE0u && (b1 & 0x06u) != 0 && (b2 & 0xF0u) != 0xF0u &&
         (b1 & 0x18u) != 0x08u;
}

// The fixed extension table; any other extension gives "text/html".
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> extension_types{{
    {"bin", "application/octet-stream"},
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
}};

}  // namespace

std::optional<std::string_view> sniff_content_type(std::string_view data) {
  for (const auto& sig : signatures) {
    if (!has_at(data, sig.offset, sig.magic)) continue;
    if (!sig.type.empty()) return sig.type;
    if (sig.magic == "RIFF") {
      if (auto type = riff_type(data)) return type;
      // An unknown RIFF form is not final; the later tests still get their turn.
      continue;
    }
    // Only the EBML row gets this far, being the other one with an empty type.
    return ebml_type(data);
  }
  if (auto type = iso_media_type(data)) return type;
  if (is_mpeg_audio(data)) return "audio/mpeg";
  return markup_type(data);
}

std::string_view content_type_for_extension(std::string_view request_path) {
  const std::size_t dot = request_path.rfind('.');
  // The last dot of the whole path counts, not of its last segment: "a.tar.gz" gives "gz", but
  // "v1.2/readme" gives "2/readme", which is not in the table. The comparison is case-sensitive,
  // so "CSS" also ends as text/html.
  const std::string_view extension = dot == std::string_view::npos ? request_path : request_path.substr(dot + 1);
  for (const auto& [name, type] : extension_types) {
    if (name == extension) return type;
  }
  return "text/html";
}

std::string_view content_type_for(std::string_view request_path, std::string_view data) {
  // An SVG often opens with "<?xml", which sniffing would report as text/xml, so the extension
  // decides here.
  if (!request_path.ends_with(".svg")) {
    if (auto type = sniff_content_type(data)) return *type;
  }
  return content_type_for_extension(request_path);
}

}  // namespace corvix::site
