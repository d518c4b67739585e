// Lookup in the built site: a request path becomes a short list of candidate
// asset keys, and the first candidate the site holds answers, with its
// content type. The site is either a table of asset keys and Brotli streams
// (packed at build time; the table is a parameter, so the lookup works on
// the program's table or a small one in tests) or a site folder read as is
// (the service's development mode). Both follow the same rules.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvix::site {

// One stored file: "/" followed by its path in the site folder, its bytes
// compressed as one Brotli stream, and their length once decompressed.
// Identical files share one stream.
struct asset_entry {
  std::string_view key;
  std::span<const std::uint8_t> data;
  std::size_t size = 0;
};

namespace detail {
// Frees the bytes of an asset_bytes as they were allocated: `mapped` bytes of
// a mapping of their own, or (0) from the heap.
struct asset_release {
  std::size_t mapped = 0;
  void operator()(char* bytes) const noexcept;
};
}  // namespace detail

// The bytes of one answer: one allocation of exactly their length, written
// once (never zero-filled first). Moving it hands the allocation on, so the
// bytes reach a response body or a web view without a copy. Large buffers
// (films) get a memory mapping of their own, backed by huge pages where the
// system offers them: written for the first time, a fresh buffer otherwise
// takes a page fault every 4 KiB, which costs more than decoding into it.
class asset_bytes {
 public:
  asset_bytes() = default;
  // `size` bytes, left uninitialised for the caller to fill.
  explicit asset_bytes(std::size_t size);
  [[nodiscard]] static asset_bytes copy_of(std::string_view bytes);
  // The moved-from bytes are left empty (not a length without memory).
  asset_bytes(asset_bytes&& other) noexcept
      : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}
  asset_bytes& operator=(asset_bytes&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  [[nodiscard]] char* data() noexcept { return data_.get(); }
  [[nodiscard]] const char* data() const noexcept { return data_.get(); }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  [[nodiscard]] std::string_view view() const noexcept { return {data_.get(), size_}; }
  operator std::string_view() const noexcept { return view(); }

  friend bool operator==(const asset_bytes& a, std::string_view b) noexcept { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const asset_bytes& bytes);

 private:
  std::unique_ptr<char[], detail::asset_release> data_;
  std::size_t size_ = 0;
};

// The answer to a request.
struct site_response {
  std::string key;           // the asset key that answered
  std::string content_type;  // e.g. "text/html", "image/png"
  asset_bytes body;          // the file's bytes (decompressed for a table)
};

// Receives one debug note per failed candidate.
using debug_log = std::function<void(std::string_view note)>;

// Turns a candidate path into an asset key: "/" and the candidate's segments
// joined by "/", where "/" and "\" both separate segments, empty and "."
// segments are dropped, and ".." stays a segment of its own (so it never
// matches a stored key and never climbs out of the table).
[[nodiscard]] std::string asset_key(std::string_view candidate);

// The request path as the lookup reads it: one trailing "/" removed,
// percent-decoded with invalid UTF-8 replaced, "index.html" when empty,
// otherwise one leading "/" removed. Content types are decided on it.
[[nodiscard]] std::string normalise_request_path(std::string_view request_path);

// The keys tried for a request, in order: the path, path + ".html",
// path + "/index.html", "index.html".
[[nodiscard]] std::vector<std::string> candidate_keys(std::string_view request_path);

// The entry stored under exactly this key, or nullptr. `table` is sorted by
// key (byte order).
[[nodiscard]] const asset_entry* find_asset(std::span<const asset_entry> table, std::string_view key);

// Decompresses a whole Brotli stream of `size` decompressed bytes into a fresh
// buffer of that size, in one pass; std::nullopt when the stream is corrupt,
// incomplete, followed by other bytes, or of another length.
[[nodiscard]] std::optional<asset_bytes> decompress_asset(std::span<const std::uint8_t> stream, std::size_t size);

// Answers a request from a table: the first candidate whose key is in the
// table and whose stream decompresses, with its content type; std::nullopt
// ("not found") when none does. Decompresses on every call; keeps no state.
[[nodiscard]] std::optional<site_response> lookup_asset(std::span<const asset_entry> table,
                                                        std::string_view request_path,
                                                        const debug_log& log = {});

// Answers a request from a site folder: the first candidate that names a
// regular file under `folder` and reads completely. A key that a table could
// never hold (one with a ".." segment or a NUL byte) is never read, so no
// request reaches outside the folder.
[[nodiscard]] std::optional<site_response> lookup_folder(const std::filesystem::path& folder,
                                                         std::string_view request_path,
                                                         const debug_log& log = {});

}  // namespace corvix::site
