#include "api/site.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <boost/beast/http.hpp>

#include <corvix/site/content_type.h>

#include "api/app.h"
#include "core/downloads/file_headers.h"
#include "core/downloads/release_files.h"
#include "net/file_reply.h"
#include "net/responses.h"

namespace corvix::service {
namespace http = boost::beast::http;
namespace {

// Least-recently-used cache of decompressed files by asset key, bounded in
// bytes. Keys are asset keys, never request paths: the many spellings of one
// path ("/./a", "//a", "/%61") resolve to one key and share one entry, so the
// number of entries never exceeds the site's files. Each entry counts its
// key and a fixed overhead besides its body.
class body_cache {
 public:
  explicit body_cache(std::size_t budget) : budget_(budget) {}

  std::shared_ptr<const corvix::site::asset_bytes> get(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }

  void put(const std::string& key, std::shared_ptr<const corvix::site::asset_bytes> body) {
    const std::size_t cost = cost_of(key, *body);
    if (cost > budget_ / 4) return;
    if (auto it = index_.find(key); it != index_.end()) drop(it->second);
    order_.emplace_front(key, std::move(body));
    index_[key] = order_.begin();
    used_ += cost;
    while (used_ > budget_ && !order_.empty()) drop(std::prev(order_.end()));
  }

  [[nodiscard]] std::size_t used() const { return used_; }

 private:
  using entry = std::pair<std::string, std::shared_ptr<const corvix::site::asset_bytes>>;
  static constexpr std::size_t entry_overhead = 256;  // list and index nodes, the shared body's control block
  static std::size_t cost_of(const std::string& key, const corvix::site::asset_bytes& body) {
    return key.size() + body.size() + entry_overhead;
  }
  void drop(std::list<entry>::iterator it) {
    used_ -= cost_of(it->first, *it->second);
    index_.erase(it->first);
    order_.erase(it);
  }

  std::size_t budget_;
  std::size_t used_ = 0;
  std::list<entry> order_;
  std::unordered_map<std::string, std::list<entry>::iterator> index_;
};

// The built-in table, with the site store's lookup rules: the first candidate
// key the table holds whose stream decompresses answers, typed by the
// request path. Decompressed files are kept in the cache by key.
class table_site final : public site_source {
 public:
  explicit table_site(std::span<const corvix::site::asset_entry> table) : table_(table) {}
  std::optional<site_file> lookup(std::string_view request_path) override {
    const std::string path = corvix::site::normalise_request_path(request_path);
    for (const std::string& key : corvix::site::candidate_keys(request_path)) {
      const auto* entry = corvix::site::find_asset(table_, key);
      if (!entry) continue;
      auto body = cache_.get(key);
      if (!body) {
        auto bytes = corvix::site::decompress_asset(entry->data, entry->size);
        if (!bytes) continue;
        body = std::make_shared<const corvix::site::asset_bytes>(std::move(*bytes));
        cache_.put(key, body);
      }
      return site_file{key, std::string(corvix::site::content_type_for(path, *body)), std::move(body)};
    }
    return std::nullopt;
  }
  bool available() const override { return !table_.empty(); }

 private:
  std::span<const corvix::site::asset_entry> table_;
  body_cache cache_{64 * 1024 * 1024};
};

class folder_site final : public site_source {
 public:
  explicit folder_site(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::optional<site_file> lookup(std::string_view request_path) override {
    auto r = corvix::site::lookup_folder(folder_, request_path);
    if (!r) return std::nullopt;
    return site_file{std::move(r->key), std::move(r->content_type),
                     std::make_shared<const corvix::site::asset_bytes>(std::move(r->body))};
  }
  bool available() const override { return true; }

 private:
  std::filesystem::path folder_;
};

// Whether `file`, with every link resolved, lies inside `folder` (a link in
// the release folder to a file elsewhere is not served).
bool inside_folder(const std::filesystem::path& folder, const std::filesystem::path& file) {
  std::error_code error;
  const auto base = std::filesystem::canonical(folder, error);
  if (error) return false;
  const auto target = std::filesystem::canonical(file, error);
  if (error) return false;
  auto [in_base, in_target] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
  return in_base == base.end() && in_target != target.end();
}

// The entity tag the release manifest gives `file`, or std::nullopt.
std::optional<std::string> manifest_etag(const std::filesystem::path& folder, std::string_view name,
                                         const std::filesystem::path& file) {
  std::error_code error;
  const auto manifest_path = folder / release_manifest_name;
  const auto manifest_size = std::filesystem::file_size(manifest_path, error);
  if (error || manifest_size > release_manifest_max_bytes) return std::nullopt;
  const auto size = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  std::ifstream in(manifest_path, std::ios::binary);
  std::string manifest(static_cast<std::size_t>(manifest_size), '\0');
  if (!in.read(manifest.data(), static_cast<std::streamsize>(manifest.size()))) return std::nullopt;
  return release_etag(manifest, name, size);
}

}  // namespace

std::unique_ptr<site_source> make_folder_site(std::filesystem::path folder) {
  return std::make_unique<folder_site>(std::move(folder));
}

std::unique_ptr<site_source> make_table_site(std::span<const corvix::site::asset_entry> table) {
  return std::make_unique<table_site>(table);
}

std::unique_ptr<site_source> make_site_source(const settings& s, std::span<const corvix::site::asset_entry> built_in) {
  if (!s.site_dir.empty()) return make_folder_site(s.site_dir);
  return make_table_site(built_in);
}

// Answers GET and HEAD outside /api/ from the site.
boost::asio::awaitable<net::reply> serve_site(app& a, net::request_context& ctx) {
  const auto& req = ctx.req;
  if (req.method() != http::verb::get && req.method() != http::verb::head)
    co_return net::reply{net::method_not_allowed(req, "GET, HEAD")};
  // A path that decodes to a NUL byte names no file: no file name holds one,
  // and the fallback page must not be typed by what follows it.
  const bool names_a_file = corvix::site::normalise_request_path(ctx.path).find('\0') == std::string::npos;
  auto file = names_a_file ? a.site->lookup(ctx.path) : std::nullopt;
  if (!file) {
    net::response res{http::status::not_found, req.version()};
    net::mirror(req, res);
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.body() = a.site->available() ? "Not found.\n" : "This service was built without the site.\n";
    res.prepare_payload();
    co_return net::reply{std::move(res)};
  }
  net::response res{http::status::ok, req.version()};
  net::mirror(req, res);
  res.set(http::field::content_type, file->content_type);
  res.set(http::field::cache_control, ctx.path.starts_with("/assets/") ? "public, max-age=3600" : "no-cache");
  res.set("X-Content-Type-Options", "nosniff");
  res.set("X-Frame-Options", "SAMEORIGIN");
  res.set(http::field::accept_ranges, "bytes");
  // The answer's bytes are the cached file itself, or one range of it.
  std::string_view body = file->body->view();
  auto range_header = ctx.header(http::field::range);
  if (!range_header.empty()) {
    auto r = parse_range(range_header, body.size());
    if (!r) {
      res.result(http::status::range_not_satisfiable);
      res.set(http::field::content_range, unsatisfied_range(body.size()));
      res.prepare_payload();
      co_return net::reply{std::move(res)};
    }
    res.result(http::status::partial_content);
    res.set(http::field::content_range, content_range(*r, body.size()));
    body = body.substr(r->first, r->length());
  }
  net::reply rep{std::move(res)};
  rep.shared_body = net::shared_bytes_body::value_type{std::move(file->body), body};
  co_return rep;
}

// Files under /downloads/: the release folder, streamed from disk, and the
// files of its package repositories in the subfolders the routes name
// (download_folders). Each name is plain (letters, digits, ".", "-" and "_",
// not starting with a dot) and the file it names, links resolved, must lie
// inside the release folder. Each answer has the content type of its kind, is
// offered as an attachment, and carries the release manifest's SHA-256 of the
// file as its entity tag when the manifest lists it at its present size (else
// one from the file's identity).
boost::asio::awaitable<net::reply> serve_download(app& a, net::request_context& ctx) {
  constexpr std::string_view prefix = "/downloads/";
  // The route matched the folders literally; only the last segment is a name.
  const std::string_view path = ctx.path;
  const auto last_slash = path.rfind('/');
  const std::string_view subfolder =
      last_slash > prefix.size() ? path.substr(prefix.size(), last_slash + 1 - prefix.size()) : std::string_view{};
  auto name = net::item_id(path);
  bool safe = !name.empty() && name.front() != '.' && name.size() <= 200;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) safe = false;
  std::optional<net::reply> rep;
  if (safe) {
    const std::string relative = std::string(subfolder) + name;
    const std::filesystem::path folder(a.cfg.downloads_dir);
    const auto file = folder / relative;
    if (inside_folder(folder, file)) {
      net::file_answer how;
      how.content_type = std::string(release_content_type(name));
      how.download_name = name;
      how.etag = manifest_etag(folder, relative, file).value_or("");
      rep = net::file_reply(ctx, file, how);
    }
  }
  if (!rep) co_return net::reply{net::json_error(ctx.req, http::status::not_found, "No such download.")};
  co_return std::move(*rep);
}

}  // namespace corvix::service
