// corvix-pack: packs the built site folder into the program's asset table.
//
//   corvix-pack --site DIR --cache DIR --asm FILE.S --index FILE.cpp
//               [--prefix SYMBOL] [--jobs N] [--format elf|coff]
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <string_view>
#include <thread>

#include "pack.h"

namespace {

int usage() {
  std::fputs("usage: corvix-pack --site DIR --cache DIR --asm FILE.S --index FILE.cpp [--prefix SYMBOL] [--jobs N]\n"
             "                   [--format elf|coff]\n",
             stderr);
  return 2;
}

}  // namespace

// Exit status is 0 on success, 1 when packing throws and 2 for a bad command line.
int main(int argc, char** argv) {
  corvix::packer::options opts;
  // hardware_concurrency() may return 0 when the count is unknown, so the default is held between
  // 1 and 4: 0 gives 1, 16 gives 4. An explicit --jobs replaces it and has no upper limit here.
  opts.jobs = std::max(1u, std::min(std::thread::hardware_concurrency(), 4u));
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // Each flag takes a value, so a last argument standing alone is misuse.
    if (i + 1 >= argc) return usage();
    const std::string_view value = argv[++i];
    if (flag == "--site") opts.site_dir = value;
    else if (flag == "--cache") opts.cache_dir = value;
    else if (flag == "--asm") opts.asm_file = value;
    else if (flag == "--index") opts.index_file = value;
    else if (flag == "--prefix") opts.symbol_prefix = value;
    else if (flag == "--format" && (value == "elf" || value == "coff"))
      opts.format = value == "coff" ? corvix::packer::object_format::coff : corvix::packer::object_format::elf;
    else if (flag == "--jobs") {
      unsigned jobs = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), jobs);
      // The end check rejects trailing characters: "4x" parses as 4 but stops before the "x".
      if (ec != std::errc{} || end != value.data() + value.size() || jobs == 0) return usage();
      opts.jobs = jobs;
    } else {
      // Reached for an unknown flag and also for --format with a value other than elf or coff,
      // since that value is tested in the branch condition.
      return usage();
    }
  }
  // Prefix, format and jobs have defaults; these four paths do not.
  if (opts.site_dir.empty() || opts.cache_dir.empty() || opts.asm_file.empty() || opts.index_file.empty()) {
    return usage();
  }

  try {
    const auto r = corvix::packer::pack(opts);
    std::uintmax_t original = 0, compressed = 0;
    std::size_t fresh = 0;
    // Totals run over streams, not files, so content shared by several files is counted once.
    for (const auto& block : r.blocks) {
      original += block.original_size;
      compressed += block.compressed_size;
      fresh += block.compressed_now ? 1 : 0;
    }
    std::printf("corvix-pack: %zu files, %zu streams (%zu compressed now, %zu from cache), %ju -> %ju bytes\n",
                r.files.size(), r.blocks.size(), fresh, r.blocks.size() - fresh, original, compressed);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvix-pack: %s\n", e.what());
    return 1;
  }
}
