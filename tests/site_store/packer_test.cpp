/*
 * Runs the packer on a small site folder and checks what it reports and what it writes: a C++
 * index, an assembly file that includes the compressed streams, and a cache of those streams. The
 * fixture builds a fresh folder tree for each test, and the tests call pack one or more times on
 * the same options to see sharing, reuse and rewriting. Separate tests cover the choice of
 * compression quality and the escaping of keys.
 */
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <corvix/site/site_store.h>

#include "pack.h"

namespace {

namespace fs = std::filesystem;
using namespace corvix::packer;

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// search in the test.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary that closes at the end of its statement, so the bytes are in the file
// before pack reads it.
void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class Packer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; the removal below clears
    // what an interrupted run with the same id left behind.
    root = fs::temp_directory_path() / ("corvix-packer-" + std::to_string(::getpid()));
    fs::remove_all(root);
    opts.site_dir = root / "site";
    opts.cache_dir = root / "cache";
    opts.asm_file = root / "out" / "table.S";
    opts.index_file = root / "out" / "index.cpp";
    opts.symbol_prefix = "test_site";
    opts.jobs = 2;
    write(opts.site_dir / "index.html", "<!DOCTYPE html><html>home</html>");
    // Three names with identical bytes, which must end up sharing one stream.
    write(opts.site_dir / "assets" / "app.js", "console.log(1);");
    write(opts.site_dir / "assets" / "app.free-quota.js", "console.log(1);");
    write(opts.site_dir / "assets" / "app.plan-or-login.js", "console.log(1);");
    // An empty file still needs a stream of its own and a stored length of 0.
    write(opts.site_dir / "assets" / "empty.txt", "");
    // The quote, question mark and backslash in this name must survive being written as a C++
    // literal.
    write(opts.site_dir / "odd" / "q\"uo?te\\d.txt", "odd name");
    write(opts.site_dir / "media" / "film.webm", std::string(200000, '\x1a'));
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path root;
  options opts;
};

TEST_F(Packer, OneStreamPerDistinctFileSortedKeys) {
  const report r = pack(opts);
  std::vector<std::string> keys;
  for (const auto& f : r.files) keys.push_back(f.key);
  // Keys are in byte order: after "app." the letters f, j and p decide, so app.js stands between
  // its two copies.
  EXPECT_EQ(keys, (std::vector<std::string>{"/assets/app.free-quota.js", "/assets/app.js", "/assets/app.plan-or-login.js",
                                            "/assets/empty.txt", "/index.html", "/media/film.webm",
                                            "/odd/q\"uo?te\\d.txt"}));
  // Seven files, of which three are identical, leave 5 streams.
  EXPECT_EQ(r.blocks.size(), 5u);
  EXPECT_EQ(r.files[0].block, r.files[1].block);
  EXPECT_EQ(r.files[1].block, r.files[2].block);

  // Every stream is one whole Brotli stream of the file's bytes.
  for (const auto& f : r.files) {
    SCOPED_TRACE(f.key);
    const std::string stream = read(r.blocks[f.block].stream);
    EXPECT_EQ(stream.size(), r.blocks[f.block].compressed_size);
    EXPECT_EQ(r.blocks[f.block].original_size, f.size);
    // The stored size is passed as the expected length, so a wrong size in the report fails here
    // as well as a damaged stream.
    const auto bytes = corvix::site::decompress_asset(
        {reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()}, f.size);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, read(f.path));
  }

  // The index names each key as a C++ literal, one symbol per stream and the
  // decompressed length the lookup allocates.
  const std::string index = read(opts.index_file);
  // The special characters appear as three-digit octal escapes: quote 042, question mark 077,
  // backslash 134.
  EXPECT_NE(index.find("{\"/odd/q\\042uo\\077te\\134d.txt\", {test_site_blob_"), std::string::npos) << index;
  EXPECT_NE(index.find("{\"/media/film.webm\", {test_site_blob_"), std::string::npos) << index;
  // The film's original length, 200000, follows the end of its stream reference.
  EXPECT_NE(index.find("u}, 200000u},"), std::string::npos) << index;
  const std::string assembly = read(opts.asm_file);
  std::set<std::string> incbins;
  for (std::size_t at = assembly.find(".incbin"); at != std::string::npos; at = assembly.find(".incbin", at + 1)) {
    // Collects the text from each .incbin to the end of its line; the set drops repeats, so the
    // count is of distinct included streams.
    incbins.insert(assembly.substr(at, assembly.find('\n', at) - at));
  }
  EXPECT_EQ(incbins.size(), 5u);
}

TEST_F(Packer, RebuildsReuseTheCacheAndRewriteNothingUnchanged) {
  const report first = pack(opts);
  EXPECT_TRUE(first.asm_written && first.index_written);
  // SetUp left no cache, so the first run has to compress each stream.
  for (const auto& b : first.blocks) EXPECT_TRUE(b.compressed_now);

  const auto index_time = fs::last_write_time(opts.index_file);
  const report again = pack(opts);
  EXPECT_FALSE(again.asm_written || again.index_written);
  for (const auto& b : again.blocks) EXPECT_FALSE(b.compressed_now);
  // The unchanged file time backs up the report's flags: an index that was rewritten with the same
  // text would make a build compile it again.
  EXPECT_EQ(fs::last_write_time(opts.index_file), index_time);

  write(opts.site_dir / "index.html", "<!DOCTYPE html><html>changed</html>");
  const report changed = pack(opts);
  std::size_t fresh = 0;
  for (const auto& b : changed.blocks) fresh += b.compressed_now ? 1 : 0;
  // Only index.html has new content; the other four streams come from the cache.
  EXPECT_EQ(fresh, 1u);
  EXPECT_TRUE(changed.asm_written);
}

// An absent folder is no error: the index is still written, and its table is empty.
TEST_F(Packer, MissingSiteFolderGivesAnEmptyTable) {
  opts.site_dir = root / "absent";
  const report r = pack(opts);
  EXPECT_TRUE(r.files.empty());
  EXPECT_NE(read(opts.index_file).find("built_in_site() noexcept { return {}; }"), std::string::npos);
}

TEST(PackerQuality, TextBestMediaFast) {
  struct row {
    std::string key;
    std::uintmax_t size;
    int quality;
  };
  // The last extension decides, in either case, so a.PNG counts as media while a folder called
  // v1.png does not. Size matters too: 2,000,000 bytes of script still get 11, but 40,000,000
  // bytes of JSON drop to 5.
  const row rows[] = {
      {"/index.html", 1000, 11},          {"/assets/app.js", 2'000'000, 11}, {"/site.webmanifest", 10, 11},
      {"/assets/a.png", 1000, 5},         {"/assets/a.PNG", 1000, 5},        {"/assets/v/film.webm", 10, 5},
      {"/huge.json", 40'000'000, 5},      {"/v1.png/readme", 10, 11},       {"/noextension", 10, 11},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.key);
    EXPECT_EQ(quality_for(r.key, r.size), r.quality);
  }
}

TEST(PackerLiteral, EscapesEverythingButPlainAscii) {
  EXPECT_EQ(cpp_string_literal("/a-b_c.html"), "\"/a-b_c.html\"");
  // The length 7 is given because the zero byte would otherwise end the string early. An octal
  // escape stops after three digits, so the 1 after \377 stays a character of its own.
  EXPECT_EQ(cpp_string_literal(std::string("\"\\?\n\0\xff" "1", 7)), "\"\\042\\134\\077\\012\\000\\3771\"");
}

}  // namespace
