/*
 * Answers two questions about a release file from its name: which content type to send and which
 * entity tag to give it. The tag comes from the manifest text the caller passes in; the file
 * itself is not hashed here, only its actual size is compared with the listed one. Whatever is
 * missing or of the wrong type in the manifest ends in std::nullopt, not an exception.
 */
#include "core/downloads/release_files.h"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

namespace corvix::service {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> content_types{{
    {".deb", "application/vnd.debian.binary-package"},
    {".rpm", "application/x-rpm"},
    {".exe", "application/vnd.microsoft.portable-executable"},
    {".msi", "application/x-msi"},
    {".AppImage", "application/vnd.appimage"},
    {".dmg", "application/x-apple-diskimage"},
    {".txt", "text/plain; charset=utf-8"},
    {".json", "application/json"},
}};

// Lower-case digits only: an upper-case digest is refused, so one digest cannot appear as two
// different tags.
bool is_digest(const nlohmann::json& value) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The quoted digest when `size` and `digest` in the manifest describe this file.
std::optional<std::string> tag_of(const nlohmann::json& size, const nlohmann::json& digest, std::uint64_t actual) {
  // The order matters: the number is read only once its type is known. A size that differs from
  // the manifest means the digest describes other content, so no tag is given.
  if (!size.is_number_unsigned() || size.get<std::uint64_t>() != actual || !is_digest(digest)) return std::nullopt;
  return "\"" + digest.get<std::string>() + "\"";
}

}  // namespace

std::string_view release_content_type(std::string_view name) {
  // The name must be longer than the extension, so a file called just ".deb" falls through to the
  // default.
  for (const auto& [extension, type] : content_types)
    if (name.size() > extension.size() && name.ends_with(extension)) return type;
  return "application/octet-stream";
}

std::optional<std::string> release_etag(std::string_view manifest, std::string_view name, std::uint64_t size) {
  if (manifest.size() > release_manifest_max_bytes) return std::nullopt;
  // With exceptions off, bad JSON yields a discarded value, which the is_object check then turns
  // away.
  auto json = nlohmann::json::parse(manifest, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return std::nullopt;
  auto checksums = json.find("checksums");
  if (checksums != json.end() && checksums->is_string() && checksums->get_ref<const std::string&>() == name)
    return tag_of(json.value("checksums_size", nlohmann::json()), json.value("checksums_sha256", nlohmann::json()), size);
  auto files = json.find("files");
  if (files == json.end() || !files->is_array()) return std::nullopt;
  for (const auto& entry : *files) {
    if (!entry.is_object()) continue;
    auto file = entry.find("file");
    if (file == entry.end() || !file->is_string() || file->get_ref<const std::string&>() != name) continue;
    // The first entry with this name decides, even if its size or digest is refused; later
    // duplicates are not tried. A missing key becomes null, which tag_of rejects.
    return tag_of(entry.value("size", nlohmann::json()), entry.value("sha256", nlohmann::json()), size);
  }
  return std::nullopt;
}

}  // namespace corvix::service
