/*
 * Tests how a request path becomes a stored file, both from the compressed table and from a plain
 * site folder. The fixture builds the two from the same contents, so one list of requests can be
 * run against both and must give the same key, type and bytes. Further tests look at the steps
 * underneath: turning a path into candidate keys, holding the bytes in a buffer that can be moved,
 * and decompressing a stream against its stored length. The table only points into the fixture's
 * maps, so these have to stay unchanged while it is in use.
 */
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvix/site/site_store.h>

#include "brotli.h"

namespace {

using namespace corvix::site;
using namespace std::string_literals;
using corvix::test::brotli;

const std::string page = "<!DOCTYPE html>\n<html><body>workspace</body></html>";
const std::string pricing = "<!DOCTYPE html>\n<html><body>pricing</body></html>";
const std::string script = "(()=>{console.log('app')})();";
const std::string svg = "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>";
// The s suffix keeps the zero bytes; without it the string would end after the first eight.
const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;

// A fixture table built like the packer builds one: sorted keys, one stream
// per distinct file shared by identical files, plus a corrupt stream; and the
// same files as a site folder, two folders deep, with decoys beside it that a
// request climbing out with ".." would reach.
class SiteStore : public ::testing::Test {
 protected:
  SiteStore() {
    add("/index.html", page);
    add("/404.html", "<!DOCTYPE html><html>404</html>");
    add("/pricing/index.html", pricing);
    add("/vs/glm-5-2/index.html", "<!DOCTYPE html><html>vs</html>");
    add("/assets/app.js", script);
    // Same content as app.js, so add reuses its stream and both table entries point at one block.
    add("/assets/app.free-quota.js", script);
    add("/assets/orb.svg", svg);
    add("/assets/ruva-gallery/a.png", png);
    add("/robots.txt", "User-agent: *\n");
    add("/sitemap.xml", "<?xml version=\"1.0\"?><urlset/>");
    add("/site.webmanifest", "{\"name\":\"corvix\"}");
    add("/a b.html", "<!DOCTYPE html><html>space</html>");
    // The name is U+FFFD in UTF-8. The request /%FF reaches it because a byte that is not valid
    // UTF-8 is decoded to that character.
    add("/\xEF\xBF\xBD.html", "<!DOCTYPE html><html>replacement</html>");
    // "/broken" does not decompress; "/broken.html" is the next candidate.
    corrupt_ = brotli(page);
    // Half a stream can never decode completely, while its table entry keeps the full page's
    // length, so the failure comes from the stream and not from the size.
    corrupt_.resize(corrupt_.size() / 2);
    // Goes into raw_ only, so the site folder has no such file; there the candidate is missing, in
    // the table it is corrupt, and both must move on to /broken.html.
    raw_["/broken"] = corrupt_;
    add("/broken.html", "<!DOCTYPE html><html>fallback</html>");
    // Runs after all calls to add, in the map's key order, which gives the table its sorted keys.
    // The key /broken has no entry in files_, where at would throw, so its length is taken from
    // the page.
    for (const auto& [key, stream] : raw_) {
      table_.push_back({key, stream_of(stream), key == "/broken" ? page.size() : files_.at(key).size()});
    }

    // Process id and test name together keep tests apart when they run in parallel processes. The
    // name is available because the fixture is constructed while its test is the current one.
    root_ = std::filesystem::temp_directory_path() /
            ("corvix-site-store-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    folder_ = root_ / "outer" / "site";
    for (const auto& [key, bytes] : files_) {
      std::filesystem::path file = folder_;
      // The key is appended as text. Joining with / would treat a key such as /index.html as an
      // absolute path and drop the site folder altogether.
      file += std::filesystem::path(std::u8string(key.begin(), key.end()));  // keys are UTF-8
      write(file, bytes);
    }
    // Their content differs from every site file, so an answer read from above the folder fails
    // the comparison of bytes.
    write((root_ / "outer" / "index.html").string(), "outside");
    write((root_ / "outer" / "robots.txt").string(), "outside");
    write((root_ / "robots.txt").string(), "outside");
  }
  ~SiteStore() override {
    // The error code overload keeps a failed cleanup from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  static void write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  void add(const std::string& key, const std::string& bytes) {
    files_[key] = bytes;
    // Indexing creates an empty entry for new content. Even an empty file compresses to at least
    // one byte, so an empty stream means not compressed yet, and repeated content is compressed
    // once.
    auto& stream = streams_[bytes];
    if (stream.empty()) stream = brotli(bytes);
    raw_[key] = stream;
  }
  // raw_ holds copies of the streams, so pointing at those would give identical files different
  // addresses. Searching streams_ by value leads equal copies back to the one stored vector; what
  // is not found there is the corrupt stream.
  std::span<const std::uint8_t> stream_of(const std::vector<std::uint8_t>& bytes) {
    // Identical files share one block, as in the program's table.
    for (auto& [content, stream] : streams_) {
      if (stream == bytes) return stream;
    }
    return corrupt_;
  }

  std::map<std::string, std::string> files_;                  // key -> bytes
  std::map<std::string, std::vector<std::uint8_t>> streams_;  // content -> stream
  std::map<std::string, std::vector<std::uint8_t>> raw_;      // key -> stream (sorted)
  std::vector<std::uint8_t> corrupt_;
  // The data spans point into streams_ and corrupt_; changing those after the constructor would
  // leave the entries dangling.
  std::vector<asset_entry> table_;
  // The tree the destructor removes, with one decoy directly inside it.
  std::filesystem::path root_;
  // The site itself, two levels down, so that climbing one or two levels meets a decoy.
  std::filesystem::path folder_;
};

// Both sources answer every request alike: same key, type and bytes.
TEST_F(SiteStore, LookupOverTableAndFolder) {
  struct row {
    std::string request;
    std::string key;
    std::string type;
  };
  // A request is decoded, cut into segments and tried as it stands, with .html, then with
  // /index.html. So /a%20b becomes "/a b" and matches on the second try, /pricing on the third.
  // Matching is case-sensitive, which sends /Pricing/ to the workspace page.
  const row rows[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/pricing", "/pricing/index.html", "text/html"},
      {"/pricing/", "/pricing/index.html", "text/html"},
      {"/pricing/index.html", "/pricing/index.html", "text/html"},
      {"pricing", "/pricing/index.html", "text/html"},
      {"/vs/glm-5-2", "/vs/glm-5-2/index.html", "text/html"},
      {"/a%20b", "/a b.html", "text/html"},
      {"/pri%63ing/", "/pricing/index.html", "text/html"},
      {"/%FF", "/\xEF\xBF\xBD.html", "text/html"},
      // Unknown paths answer the workspace page, never /404.html.
      {"/nope", "/index.html", "text/html"},
      {"/Pricing/", "/index.html", "text/html"},
      {"/css", "/index.html", "text/html"},
      {"/assets/app.js", "/assets/app.js", "text/javascript"},
      {"/assets/app.free-quota.js", "/assets/app.free-quota.js", "text/javascript"},
      {"/assets/orb.svg", "/assets/orb.svg", "image/svg+xml"},
      {"/assets/ruva-gallery/a.png", "/assets/ruva-gallery/a.png", "image/png"},
      {"/robots.txt", "/robots.txt", "text/plain"},
      {"/sitemap.xml", "/sitemap.xml", "text/xml"},
      {"/site.webmanifest", "/site.webmanifest", "text/html"},
      // Segment rules: both slashes separate, empty and "." segments drop.
      {"/assets\\app.js", "/assets/app.js", "text/javascript"},
      {"//assets//./app.js", "/assets/app.js", "text/javascript"},
      {"/assets%5Capp.js", "/assets/app.js", "text/javascript"},
      {"/./pricing/./", "/pricing/index.html", "text/html"},
      // ".." stays a segment and never matches (nor is read from the
      // folder, whose parents hold decoys): the workspace page answers.
      {"/../index.html", "/index.html", "text/html"},
      {"/../robots.txt", "/index.html", "text/html"},
      {"/..", "/index.html", "text/html"},
      {"/assets/../robots.txt", "/index.html", "text/html"},
      {"/%2e%2e/%2E%2E/robots.txt", "/index.html", "text/html"},
      {"/..\\..\\etc\\passwd", "/index.html", "text/html"},
      {"/robots.txt%00.png", "/index.html", "text/html"},
      {"/robots.txt\0"s, "/index.html", "text/html"},
      // A corrupt stream counts as missing; the next candidate answers.
      {"/broken", "/broken.html", "text/html"},
  };
  for (const bool from_folder : {false, true}) {
    for (const auto& r : rows) {
      SCOPED_TRACE(::testing::PrintToString(r.request) + (from_folder ? " from the folder" : " from the table"));
      const auto response = from_folder ? lookup_folder(folder_, r.request) : lookup_asset(table_, r.request);
      // Stops before the lines below would read an empty result.
      ASSERT_TRUE(response.has_value());
      EXPECT_EQ(response->key, r.key);
      EXPECT_EQ(response->content_type, r.type);
      EXPECT_EQ(response->body, files_[r.key]);
    }
  }
}

TEST_F(SiteStore, AnswersDecompressedBytesAndSharedBlocks) {
  EXPECT_EQ(lookup_asset(table_, "/assets/app.free-quota.js")->body, script);
  EXPECT_EQ(lookup_asset(table_, "/assets/app.js")->body, script);
  // Both names must lead to the same memory, not just to equal bytes.
  EXPECT_EQ(find_asset(table_, "/assets/app.js")->data.data(), find_asset(table_, "/assets/app.free-quota.js")->data.data());
  EXPECT_EQ(lookup_asset(table_, "/nope")->body, page);
  EXPECT_EQ(lookup_asset(table_, "/assets/ruva-gallery/a.png")->body, png);
}

TEST_F(SiteStore, NotFoundWithoutTheWorkspacePage) {
  std::vector<asset_entry> without_index;
  // copy_if keeps the order, so the reduced table is still sorted for the lookup.
  std::ranges::copy_if(table_, std::back_inserter(without_index), [](const auto& e) { return e.key != "/index.html"; });
  // The workspace page is itself only the last candidate; without it an unknown path has no
  // answer, while other pages are still found.
  EXPECT_EQ(lookup_asset(without_index, "/nope"), std::nullopt);
  EXPECT_EQ(lookup_asset(without_index, "/pricing")->key, "/pricing/index.html");
  EXPECT_EQ(lookup_asset({}, "/"), std::nullopt);

  std::filesystem::remove(folder_ / "index.html");
  EXPECT_EQ(lookup_folder(folder_, "/nope"), std::nullopt);
  EXPECT_EQ(lookup_folder(folder_, "/pricing")->key, "/pricing/index.html");
  // A folder that does not exist gives no answer, as the empty table does above.
  EXPECT_EQ(lookup_folder(root_ / "missing", "/"), std::nullopt);
}

TEST_F(SiteStore, NotesEachFailedCandidate) {
  std::vector<std::string> notes;
  const auto response = lookup_asset(table_, "/broken", [&](std::string_view note) { notes.emplace_back(note); });
  ASSERT_TRUE(response.has_value());
  // Only candidates tried before the answer are noted, and a corrupt stream is told apart from a
  // missing key.
  EXPECT_EQ(notes, std::vector<std::string>{"asset /broken does not decompress"});

  notes.clear();
  (void)lookup_asset(table_, "/nope", [&](std::string_view note) { notes.emplace_back(note); });
  // Three misses and no note for the fourth candidate, /index.html, because that one answers.
  EXPECT_EQ(notes, (std::vector<std::string>{"asset /nope not found", "asset /nope.html not found",
                                             "asset /nope/index.html not found"}));
}

TEST(AssetKey, SegmentRules) {
  struct row {
    std::string candidate;
    std::string key;
  };
  // Both slashes separate, and empty or "." segments vanish, so "./a//b/" becomes /a/b and a path
  // of nothing else becomes "/". Segments of two or three dots stay as they are, and a zero byte
  // is kept as an ordinary character.
  const row rows[] = {
      {"a/b", "/a/b"},         {"a\\b", "/a/b"},     {"./a//b/", "/a/b"},  {"../a", "/../a"},
      {"a/../b", "/a/../b"},   {"a/.../b", "/a/.../b"}, {"", "/"},        {".", "/"},
      {"/\\/", "/"},           {"a\0b"s, "/a\0b"s},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.candidate));
    EXPECT_EQ(asset_key(r.candidate), r.key);
  }
  // The trailing slash goes before the endings are added, so there is no "/pricing/.html". The
  // workspace page closes the list as the fallback.
  EXPECT_EQ(candidate_keys("/pricing/"),
            (std::vector<std::string>{"/pricing", "/pricing.html", "/pricing/index.html", "/index.html"}));
  // The root is turned into /index.html first and then gets the same endings as any other path.
  // The fallback repeats the first entry; the list is not stripped of duplicates.
  EXPECT_EQ(candidate_keys("/"), (std::vector<std::string>{"/index.html", "/index.html.html",
                                                           "/index.html/index.html", "/index.html"}));
}

// Bytes whose every position differs from its neighbours', so that a byte
// written to the wrong place shows.
std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  // Neighbours differ by 7, or by 8 where i passes a multiple of 251: position 250 holds 214 and
  // position 251 holds 222. The second term also keeps the pattern from repeating every 256 bytes,
  // so a block shifted by that much is noticed.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return bytes;
}

// Small buffers come from the heap, large ones from a mapping of their own
// (2 MiB and up); either way every byte of the length is there, and moving
// hands the same memory on.
TEST(AssetBytes, HoldsEveryByteOnEitherSideOfTheMappingSize) {
  constexpr std::size_t mib = 1 << 20;
  // One byte below, at and above 2 MiB covers the switch between the two kinds of memory; the last
  // size is not a whole number of pages.
  const std::size_t sizes[] = {1, 4095, 2 * mib - 1, 2 * mib, 2 * mib + 1, 4 * mib, 6 * mib + 12345};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string expected = patterned(size);
    asset_bytes bytes(size);
    ASSERT_EQ(bytes.size(), size);
    std::memcpy(bytes.data(), expected.data(), size);
    // Taken before the move, to compare with the new owner's address afterwards.
    const char* const memory = bytes.data();
    asset_bytes moved = std::move(bytes);
    EXPECT_EQ(moved.data(), memory);
    // The source must give up its memory, or two owners would release it.
    EXPECT_TRUE(bytes.empty());
    // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of content.
    EXPECT_TRUE(moved == expected);
    EXPECT_TRUE(asset_bytes::copy_of(expected) == expected);
  }
  EXPECT_TRUE(asset_bytes(0).empty());
}

// Only a whole stream that decodes to exactly the stored length is the file.
TEST(DecompressAsset, WholeStreamsOfTheStoredLengthOnly) {
  const std::string big(3 << 20, 'z');  // far more than the compressed length
  const std::string varied = patterned((5 << 20) + 7);  // beyond the decoder's 4 MiB window
  const auto stream = brotli(big);
  // Lacks only its last byte, the smallest possible truncation.
  const std::vector<std::uint8_t> truncated(stream.begin(), stream.end() - 1);
  auto trailing = stream;
  trailing.push_back(0);
  struct row {
    const char* name;
    std::vector<std::uint8_t> stream;
    std::size_t size;
    std::optional<std::string> bytes;
  };
  // The two wrong lengths miss by a single byte, so neither a full buffer nor a finished stream is
  // enough alone; both must happen together. An empty file still has a stream, which is why zero
  // bytes of stream are refused even for length 0.
  const row rows[] = {
      {"whole", stream, big.size(), big},
      {"whole, longer than its window", brotli(varied), varied.size(), varied},
      {"empty file", brotli(""), 0, ""},
      {"stored length too short", stream, big.size() - 1, std::nullopt},
      {"stored length too long", stream, big.size() + 1, std::nullopt},
      {"truncated", truncated, big.size(), std::nullopt},
      {"trailing bytes", trailing, big.size(), std::nullopt},
      {"garbage", {0xFF, 0xFF, 0xFF, 0xFF}, 4, std::nullopt},
      {"no stream", {}, 0, std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto bytes = decompress_asset(r.stream, r.size);
    // Both must agree on whether there is a result; only then are the contents compared, and a
    // refused stream has none.
    ASSERT_EQ(bytes.has_value(), r.bytes.has_value());
    if (bytes) {
      EXPECT_TRUE(*bytes == *r.bytes);
    }
  }
}

}  // namespace
