#include "corvix/site/site_store.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>

#include <brotli/decode.h>

#include <corvix/url/url.h>

#include "corvix/site/content_type.h"
#include "large_buffer.h"

namespace corvix::site {
namespace {

constexpr std::string_view workspace_page = "index.html";

// The one lookup loop both sources share: `read(key)` answers the bytes
// stored under the key, or std::nullopt with a note for the debug log.
template <class Reader>
std::optional<site_response> first_candidate(std::string_view request_path, const Reader& read, const debug_log& log) {
  const std::string path = normalise_request_path(request_path);
  for (const std::string& key : candidate_keys(request_path)) {
    std::string note;
    std::optional<asset_bytes> body = read(key, note);
    if (!body) {
      if (log) log("asset " + key + " " + note);
      continue;
    }
    site_response response;
    response.key = key;
    response.content_type = std::string(content_type_for(path, *body));
    response.body = std::move(*body);
    return response;
  }
  return std::nullopt;
}

// Whether a key can name a stored file: asset_key keeps ".." as a segment
// and percent-decoding can yield a NUL byte; neither is ever in a table, and
// a folder must not be asked for them (".." climbs out of it, and the file
// system would stop reading the name at the NUL).
bool is_storable_key(std::string_view key) {
  if (key.find('\0') != std::string_view::npos) return false;
  return key != "/.." && key.find("/../") == std::string_view::npos && !key.ends_with("/..");
}

std::optional<asset_bytes> read_whole_file(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  asset_bytes bytes(static_cast<std::size_t>(size));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
  return bytes;
}

// Whether every segment of `key` names its entry in the folder in exactly that
// case. Windows file systems find names whatever their case, a table does not,
// and a folder answers as the table would; elsewhere the file system already
// tells case apart.
bool names_exact_case([[maybe_unused]] const std::filesystem::path& folder, [[maybe_unused]] std::string_view key) {
#ifdef _WIN32
  std::filesystem::path at = folder;
  while (!key.empty()) {
    const std::size_t end = key.find('/');
    const std::string_view segment = key.substr(0, end);
    key.remove_prefix(end == std::string_view::npos ? key.size() : end + 1);
    if (segment.empty()) continue;
    const std::u8string wanted(segment.begin(), segment.end());
    bool found = false;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(at, ec), last; !ec && it != last; it.increment(ec)) {
      if (it->path().filename().u8string() == wanted) {
        found = true;
        break;
      }
    }
    if (!found) return false;
    at /= std::filesystem::path(wanted);
  }
#endif
  return true;
}

// The decoder's memory: its window (16 MiB for a film) in a mapping of its
// own, as a large answer gets, so that it too is faulted in by huge pages;
// everything else from the heap. The window is allocated once per stream (two
// live at once at most, while one grows into the other).
class decoder_memory {
 public:
  static void* allocate(void* self, std::size_t size) {
    auto& mappings = static_cast<decoder_memory*>(self)->mappings_;
    if (size >= detail::large_buffer_from) {
      auto slot = std::ranges::find(mappings, nullptr, &detail::large_buffer::bytes);
      if (slot != mappings.end()) {
        *slot = detail::map_large_buffer(size);
        if (slot->bytes != nullptr) return slot->bytes;
      }
    }
    return std::malloc(size);
  }
  static void release(void* self, void* bytes) {
    if (bytes == nullptr) return;
    auto& mappings = static_cast<decoder_memory*>(self)->mappings_;
    auto slot = std::ranges::find(mappings, static_cast<char*>(bytes), &detail::large_buffer::bytes);
    if (slot == mappings.end()) {
      std::free(bytes);
      return;
    }
    detail::unmap_large_buffer(slot->bytes, slot->mapped);
    *slot = {};
  }

 private:
  std::array<detail::large_buffer, 2> mappings_{};
};

}  // namespace

asset_bytes::asset_bytes(std::size_t size) : size_(size) {
  if (size == 0) return;
  if (size >= detail::large_buffer_from) {
    const detail::large_buffer mapping = detail::map_large_buffer(size);
    if (mapping.bytes != nullptr) {
      data_ = std::unique_ptr<char[], detail::asset_release>(mapping.bytes, detail::asset_release{mapping.mapped});
      return;
    }
  }
  data_.reset(new char[size]);  // default-initialised: not zero-filled
}

void detail::asset_release::operator()(char* bytes) const noexcept {
  if (mapped != 0) {
    detail::unmap_large_buffer(bytes, mapped);
  } else {
    delete[] bytes;
  }
}

asset_bytes asset_bytes::copy_of(std::string_view bytes) {
  asset_bytes copy(bytes.size());
  if (!bytes.empty()) std::memcpy(copy.data(), bytes.data(), bytes.size());
  return copy;
}

std::ostream& operator<<(std::ostream& out, const asset_bytes& bytes) { return out << bytes.view(); }

std::string asset_key(std::string_view candidate) {
  std::string key;
  key.reserve(candidate.size() + 1);
  while (!candidate.empty()) {
    const std::size_t end = candidate.find_first_of("/\\");
    const std::string_view segment = candidate.substr(0, end);
    if (!segment.empty() && segment != ".") key.append("/").append(segment);
    if (end == std::string_view::npos) break;
    candidate.remove_prefix(end + 1);
  }
  return key.empty() ? std::string("/") : key;
}

std::string normalise_request_path(std::string_view request_path) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = url::replace_invalid_utf8(url::percent_decode(request_path));
  if (path.empty()) return std::string(workspace_page);
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

std::vector<std::string> candidate_keys(std::string_view request_path) {
  const std::string path = normalise_request_path(request_path);
  return {asset_key(path), asset_key(path + ".html"), asset_key(path + "/index.html"),
          asset_key(workspace_page)};
}

const asset_entry* find_asset(std::span<const asset_entry> table, std::string_view key) {
  auto found = std::ranges::lower_bound(table, key, {}, &asset_entry::key);
  return found != table.end() && found->key == key ? &*found : nullptr;
}

std::optional<asset_bytes> decompress_asset(std::span<const std::uint8_t> stream, std::size_t size) {
  decoder_memory memory;  // outlives the decoder, which frees into it
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(&decoder_memory::allocate, &decoder_memory::release, &memory),
      &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;

  // One decoding pass straight into a buffer of the stored length. A stream
  // that needs more room, ends short of it or is followed by other bytes is
  // not the stored file, and counts as corrupt.
  asset_bytes out(size);
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::size_t available_out = out.size();
  auto* next_out = reinterpret_cast<std::uint8_t*>(out.data());
  const BrotliDecoderResult status =
      BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
  if (status != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || available_out != 0) return std::nullopt;
  return out;
}

std::optional<site_response> lookup_asset(std::span<const asset_entry> table, std::string_view request_path,
                                          const debug_log& log) {
  return first_candidate(
      request_path,
      [table](const std::string& key, std::string& note) -> std::optional<asset_bytes> {
        const asset_entry* entry = find_asset(table, key);
        if (entry == nullptr) {
          note = "not found";
          return std::nullopt;
        }
        std::optional<asset_bytes> body = decompress_asset(entry->data, entry->size);
        if (!body) note = "does not decompress";
        return body;
      },
      log);
}

std::optional<site_response> lookup_folder(const std::filesystem::path& folder, std::string_view request_path,
                                           const debug_log& log) {
  return first_candidate(
      request_path,
      [&folder](const std::string& key, std::string& note) -> std::optional<asset_bytes> {
        if (!is_storable_key(key)) {
          note = "not found";
          return std::nullopt;
        }
        // Keys are UTF-8; a path made from a plain string would take the
        // system's code page on Windows.
        std::filesystem::path file = folder;
        file += std::filesystem::path(std::u8string(key.begin(), key.end()));
        std::optional<asset_bytes> body = read_whole_file(file);
        if (body && !names_exact_case(folder, key)) body.reset();
        if (!body) note = "not found";
        return body;
      },
      log);
}

}  // namespace corvix::site
