/*
 * Answers a request path from a table of Brotli-compressed files. lookup_asset turns the path into
 * an ordered list of keys, searches the table for each, and returns the first entry that is both
 * found and decompresses. The workspace page comes last in that list, so a path that matches
 * nothing else gets that page, and nullopt is left for when even it cannot be served. No state is
 * kept between calls, so each hit decompresses its entry anew.
 */
#include "core/site_store.h"

#include <algorithm>
#include <memory>

#include <brotli/decode.h>

#include <corvix/url/url.h>

#include "core/content_type.h"

namespace corvix::shell {
namespace {

constexpr std::string_view workspace_page = "index.html";

}  // namespace

// Gives every spelling of a path one key form, with a slash before each segment: "a\b//./c"
// becomes "/a/b/c". A ".." is not resolved but stays as an ordinary segment.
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
  // Decoding can produce bytes that are not valid UTF-8, so the replacement has to come after it.
  // The trailing slash is removed before decoding, so an encoded one at the end stays.
  std::string path = url::replace_invalid_utf8(url::percent_decode(request_path));
  if (path.empty()) return std::string(workspace_page);
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

std::vector<std::string> candidate_keys(std::string_view request_path) {
  const std::string path = normalise_request_path(request_path);
  // The order is the priority: "/docs/" tries "/docs", "/docs.html", "/docs/index.html" and then
  // "/index.html".
  return {asset_key(path), asset_key(path + ".html"), asset_key(path + "/index.html"),
          asset_key(workspace_page)};
}

const asset_entry* find_asset(std::span<const asset_entry> table, std::string_view key) {
  // The binary search needs the table sorted by key; in an unsorted one, existing entries could be
  // missed. The returned pointer refers into the table's own storage.
  auto found = std::ranges::lower_bound(table, key, {}, &asset_entry::key);
  return found != table.end() && found->key == key ? &*found : nullptr;
}

std::optional<std::string> decompress_asset(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;

  // Sized first to the compressed length. When that is full, the rest is
  // estimated from the input still unread at the ratio seen so far, so a film
  // (which compresses hardly at all) grows once by a few percent instead of
  // doubling; the floor keeps growth geometric when the estimate runs short.
  std::string out(std::max<std::size_t>(stream.size(), 4096), '\0');
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::size_t written = 0;
  BrotliDecoderResult status = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (status == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    if (written == out.size()) {
      const std::size_t consumed = stream.size() - available_in;
      const double ratio = consumed == 0 ? 1.0 : static_cast<double>(written) / static_cast<double>(consumed);
      // With 2048 compressed bytes the buffer starts at 4096. If it is full after 1024 of them,
      // the ratio is 4, so 4096 more bytes are expected; the margin raises that to 4096 + 256 +
      // 65536 = 69888, well above the floor of 1024.
      std::size_t more = static_cast<std::size_t>(ratio * static_cast<double>(available_in));
      more += more / 16 + 64 * 1024;
      out.resize(out.size() + std::max(more, out.size() / 4));
    }
    std::size_t available_out = out.size() - written;
    // Computed anew in each round because resize may have moved the buffer.
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + written);
    // The whole input is offered at once, so a request for more input means a truncated stream; it
    // ends the loop and counts as failure.
    status = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    written = out.size() - available_out;
  }
  // Trailing bytes after the end of the stream make it corrupt as well.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  out.resize(written);
  return out;
}

std::optional<site_response> lookup_asset(std::span<const asset_entry> table, std::string_view request_path,
                                          const debug_log& log) {
  const std::string path = normalise_request_path(request_path);
  for (const std::string& key : candidate_keys(request_path)) {
    const asset_entry* entry = find_asset(table, key);
    if (entry == nullptr) {
      if (log) log("asset " + key + " not found");
      continue;
    }
    std::optional<std::string> body = decompress_asset(entry->data);
    if (!body) {
      if (log) log("asset " + key + " does not decompress");
      // A damaged entry is treated like a missing one, so a later candidate can still answer.
      continue;
    }
    site_response response;
    response.key = key;
    // The type is derived from the requested path, not from the key that matched, and from the
    // body, which must therefore be read before it is moved away.
    response.content_type = std::string(content_type_for(path, *body));
    response.body = std::move(*body);
    return response;
  }
  return std::nullopt;
}

}  // namespace corvix::shell
