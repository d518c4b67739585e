// What the service says about the files of the release folder it publishes
// under /downloads/: the content type by the file's kind, and the entity tag
// taken from the release manifest (release.json), whose SHA-256 of each file
// is a strong validator that stays the same across servers and restarts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvix::service {

// The release manifest's name inside the release folder.
inline constexpr std::string_view release_manifest_name = "release.json";
// A manifest larger than this is not read (a release lists a handful of files).
inline constexpr std::uint64_t release_manifest_max_bytes = 64 * 1024;

// The content type of a release file by its extension (case-sensitive, as the
// release names them); application/octet-stream for any other.
[[nodiscard]] std::string_view release_content_type(std::string_view name);

// The strong entity tag of release file `name` of `size` bytes: the manifest's
// SHA-256 of it, quoted, when the manifest lists the file (a package, or the
// checksum list) with that very size; std::nullopt when it does not, when the
// manifest is not one, or when its digest is not 64 hexadecimal digits.
[[nodiscard]] std::optional<std::string> release_etag(std::string_view manifest, std::string_view name,
                                                      std::uint64_t size);

}  // namespace corvix::service
