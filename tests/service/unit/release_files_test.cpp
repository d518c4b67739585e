// The release folder's content types and entity tags from the release manifest.
#include <gtest/gtest.h>

#include <string>

#include "core/downloads/release_files.h"

using namespace corvix::service;

// The ending decides, and its letter case counts: .AppImage is known and .appimage is not. A name
// that is only an ending, or has no dot, gets the general binary type, as does an ending that is
// not known.
TEST(ReleaseFiles, ContentTypeByKind) {
  struct row {
    const char* name;
    const char* type;
  } rows[] = {
      {"corvix-desktop-linux-x64.deb", "application/vnd.debian.binary-package"},
      {"corvix-desktop-linux-x64.rpm", "application/x-rpm"},
      {"corvix-desktop-windows-x64.exe", "application/vnd.microsoft.portable-executable"},
      {"corvix-desktop-windows-x64.msi", "application/x-msi"},
      {"corvix-desktop-linux-x64.AppImage", "application/vnd.appimage"},
      {"corvix-desktop-macos-universal.dmg", "application/x-apple-diskimage"},
      {"SHA256SUMS.txt", "text/plain; charset=utf-8"},
      {"release.json", "application/json"},
      {"notes.appimage", "application/octet-stream"},
      {"archive.tar.gz", "application/octet-stream"},
      {".deb", "application/octet-stream"},
      {"deb", "application/octet-stream"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(release_content_type(r.name), r.type);
  }
}

TEST(ReleaseFiles, EntityTagFromTheManifest) {
  // Each digest is 64 hexadecimal digits long, the length of a SHA-256. The two differ so that a
  // tag shows which entry it was taken from.
  const std::string a(64, 'a'), b(64, 'b');
  // The list mixes one good entry with a digest that is too short, a string where an object
  // belongs and a negative size. The good entry must still be found, so a bad neighbour does not
  // spoil the whole manifest.
  const std::string manifest = R"({"version":"0.1.0","checksums":"SHA256SUMS.txt","checksums_size":170,"checksums_sha256":")" +
                               b + R"(","files":[{"file":"x.deb","size":7,"sha256":")" + a +
                               R"("},{"file":"y.rpm","size":7,"sha256":"ABC"},"junk",{"file":"z.exe","size":-1,"sha256":")" + a +
                               R"("}]})";
  // The tag is the digest in double quotes, given only if the size passed in equals the size in
  // the manifest. A file replaced after the manifest was written thus gets no tag instead of an
  // outdated one. In the oversized row the added blanks leave the JSON valid, so the length alone
  // refuses it.
  struct row {
    const char* label;
    std::string manifest;
    const char* name;
    std::uint64_t size;
    std::optional<std::string> etag;
  } rows[] = {
      {"listed package", manifest, "x.deb", 7, "\"" + a + "\""},
      {"checksum list", manifest, "SHA256SUMS.txt", 170, "\"" + b + "\""},
      {"replaced since: other size", manifest, "x.deb", 8, std::nullopt},
      {"checksum list of another size", manifest, "SHA256SUMS.txt", 171, std::nullopt},
      {"not listed", manifest, "release.json", 7, std::nullopt},
      {"digest not hexadecimal", manifest, "y.rpm", 7, std::nullopt},
      {"negative size", manifest, "z.exe", 7, std::nullopt},
      {"not JSON", "{\"files\":[", "x.deb", 7, std::nullopt},
      {"not an object", "[]", "x.deb", 7, std::nullopt},
      {"files not a list", R"({"files":{}})", "x.deb", 7, std::nullopt},
      {"too large", manifest + std::string(release_manifest_max_bytes, ' '), "x.deb", 7, std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    EXPECT_EQ(release_etag(r.manifest, r.name, r.size), r.etag);
  }
}
