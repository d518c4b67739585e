// The site packer: turns a built site folder into the program's asset table.
// Every file becomes one Brotli stream; identical files share one stream. The
// streams are embedded by the assembler (.incbin) from a content-addressed
// cache in the build folder, so a rebuild only compresses what changed, and
// a C++ index maps each asset key to its stream and its decompressed length
// (so a lookup allocates the answer once, at its final size).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvix::packer {

// The object format the generated assembler file is written for: ELF for
// Linux builds, COFF (PE) for the Windows cross build.
enum class object_format { elf, coff };

struct options {
  std::filesystem::path site_dir;   // the built site folder (may be missing: empty table)
  std::filesystem::path cache_dir;  // compressed streams, named by content hash and quality
  std::filesystem::path asm_file;   // generated assembler file with the streams
  std::filesystem::path index_file; // generated C++ index: key -> stream, length
  std::string symbol_prefix = "corvix_site";
  object_format format = object_format::elf;
  unsigned jobs = 1;
};

struct file_record {
  std::string key;  // "/" + path inside the site folder, "/"-separated
  std::filesystem::path path;
  std::uintmax_t size = 0;
  std::size_t block = 0;  // index into blocks
};

struct block_record {
  std::string hash;  // hex SHA-256 of the uncompressed bytes
  int quality = 11;
  std::filesystem::path stream;  // cached compressed stream
  std::uintmax_t original_size = 0;
  std::uintmax_t compressed_size = 0;
  bool compressed_now = false;  // false when it came from the cache
};

struct report {
  std::vector<file_record> files;  // sorted by key (byte order)
  std::vector<block_record> blocks;
  bool asm_written = false;    // false when the file already had this content
  bool index_written = false;
};

// Brotli quality for a file: 11 (the best) for text and other compressible
// files; a fast quality for media that is already compressed, and for very
// large files, where 11 would cost minutes and gain nothing.
[[nodiscard]] int quality_for(std::string_view key, std::uintmax_t size);

// Packs the folder. Throws std::runtime_error with a message naming the file
// on any I/O or compression failure (the build then stops with that message).
report pack(const options& opts);

// A C++ string literal for arbitrary bytes (octal escapes for anything that
// is not printable ASCII, and for '"', '\\' and '?').
[[nodiscard]] std::string cpp_string_literal(std::string_view bytes);

}  // namespace corvix::packer
