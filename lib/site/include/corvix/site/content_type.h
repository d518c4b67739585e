// Content types of the built-in site's answers: from the data's file
// signature first, then from the request path's extension.
#pragma once

#include <optional>
#include <string_view>

namespace corvix::site {

// The type a known file signature at the start of `data` gives (PNG, JPEG,
// GIF, WebP, ICO, BMP, TIFF, AVIF/HEIF, WebM/Matroska, MP4 and relatives, AVI,
// Ogg, FLAC, WAV, MP3, PDF, PostScript, RTF, ZIP, gzip, bzip2, xz, zstd, 7z,
// RAR, tar, WebAssembly, WOFF, WOFF2, TrueType, OpenType, XML as "text/xml",
// HTML as "text/html"), or std::nullopt. Never "text/plain".
[[nodiscard]] std::optional<std::string_view> sniff_content_type(std::string_view data);

// The type for the text after the last "." of the path (the whole path when
// it has none): the fixed extension table, "text/html" for anything else.
[[nodiscard]] std::string_view content_type_for_extension(std::string_view request_path);

// The answer's type: a path ending in ".svg" goes straight to the extension
// table; otherwise a signature decides, then the extension table.
[[nodiscard]] std::string_view content_type_for(std::string_view request_path, std::string_view data);

}  // namespace corvix::site
