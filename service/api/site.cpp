#include "api/site.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <boost/beast/http.hpp>

#include "api/app.h"
#include "net/responses.h"

namespace corvix::service {
namespace http = boost::beast::http;
namespace {

// Least-recently-used cache of answers by request path, bounded in bytes.
class answer_cache {
 public:
  explicit answer_cache(std::size_t budget) : budget_(budget) {}
  std::optional<site_file> get(const std::string& path) {
    auto it = index_.find(path);
    if (it == index_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  void put(const std::string& path, const site_file& f) {
    if (f.body->size() > budget_ / 4) return;
    if (auto it = index_.find(path); it != index_.end()) {
      used_ -= it->second->second.body->size();
      order_.erase(it->second);
      index_.erase(it);
    }
    order_.emplace_front(path, f);
    index_[path] = order_.begin();
    used_ += f.body->size();
    while (used_ > budget_ && !order_.empty()) {
      used_ -= order_.back().second.body->size();
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }

 private:
  using entry = std::pair<std::string, site_file>;
  std::size_t budget_;
  std::size_t used_ = 0;
  std::list<entry> order_;
  std::unordered_map<std::string, std::list<entry>::iterator> index_;
};

class table_site final : public site_source {
 public:
  explicit table_site(std::span<const corvix::site::asset_entry> table) : table_(table) {}
  std::optional<site_file> lookup(std::string_view request_path) override {
    std::string key(request_path);
    if (auto hit = cache_.get(key)) return hit;
    auto r = corvix::site::lookup_asset(table_, request_path);
    if (!r) return std::nullopt;
    site_file f{r->key, r->content_type, std::make_shared<const std::string>(r->body.view())};
    cache_.put(key, f);
    return f;
  }
  bool available() const override { return !table_.empty(); }

 private:
  std::span<const corvix::site::asset_entry> table_;
  answer_cache cache_{64 * 1024 * 1024};
};

class folder_site final : public site_source {
 public:
  explicit folder_site(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::optional<site_file> lookup(std::string_view request_path) override {
    auto r = corvix::site::lookup_folder(folder_, request_path);
    if (!r) return std::nullopt;
    return site_file{r->key, r->content_type, std::make_shared<const std::string>(r->body.view())};
  }
  bool available() const override { return true; }

 private:
  std::filesystem::path folder_;
};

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

std::optional<byte_range> parse_range(std::string_view h, std::uint64_t size) {
  if (!h.starts_with("bytes=") || size == 0) return std::nullopt;
  h.remove_prefix(6);
  if (h.find(',') != std::string_view::npos) return std::nullopt;
  auto dash = h.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto num = [](std::string_view t) -> std::optional<std::uint64_t> {
    std::uint64_t v = 0;
    if (t.empty()) return std::nullopt;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc{} || p != t.data() + t.size()) return std::nullopt;
    return v;
  };
  auto a = h.substr(0, dash), b = h.substr(dash + 1);
  if (a.empty()) {  // the last N bytes
    auto n = num(b);
    if (!n || *n == 0) return std::nullopt;
    return byte_range{*n >= size ? 0 : size - *n, size - 1};
  }
  auto first = num(a);
  if (!first || *first >= size) return std::nullopt;
  std::uint64_t last = size - 1;
  if (!b.empty()) {
    auto l = num(b);
    if (!l || *l < *first) return std::nullopt;
    last = std::min(*l, size - 1);
  }
  return byte_range{*first, last};
}

// Answers GET and HEAD outside /api/ from the site.
boost::asio::awaitable<net::reply> serve_site(app& a, net::request_context& ctx) {
  const auto& req = ctx.req;
  if (req.method() != http::verb::get && req.method() != http::verb::head)
    co_return net::reply{net::method_not_allowed(req, "GET, HEAD")};
  auto file = a.site->lookup(ctx.path);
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
  const std::string& body = *file->body;
  auto range_header = ctx.header(http::field::range);
  if (!range_header.empty()) {
    auto r = parse_range(range_header, body.size());
    if (!r) {
      res.result(http::status::range_not_satisfiable);
      res.set(http::field::content_range, "bytes */" + std::to_string(body.size()));
      res.prepare_payload();
      co_return net::reply{std::move(res)};
    }
    res.result(http::status::partial_content);
    res.set(http::field::content_range,
            "bytes " + std::to_string(r->first) + "-" + std::to_string(r->last) + "/" + std::to_string(body.size()));
    res.body() = body.substr(r->first, r->last - r->first + 1);
  } else {
    res.body() = body;
  }
  res.prepare_payload();
  co_return net::reply{std::move(res)};
}

// Files under /downloads/ (the desktop packages), from the downloads folder.
boost::asio::awaitable<net::reply> serve_download(app& a, net::request_context& ctx) {
  const auto& req = ctx.req;
  auto name = net::item_id(ctx.path);
  bool safe = !name.empty() && name.front() != '.' && name.size() <= 200;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) safe = false;
  std::ifstream in;
  if (safe) in.open(a.cfg.downloads_dir + "/" + name, std::ios::binary);
  if (!safe || !in) co_return net::reply{net::json_error(req, http::status::not_found, "No such download.")};
  std::ostringstream buf;
  buf << in.rdbuf();
  net::response res{http::status::ok, req.version()};
  net::mirror(req, res);
  res.set(http::field::content_type, name.ends_with(".txt") ? "text/plain; charset=utf-8" : "application/octet-stream");
  res.set(http::field::content_disposition, "attachment; filename=\"" + name + "\"");
  res.body() = buf.str();
  res.prepare_payload();
  co_return net::reply{std::move(res)};
}

}  // namespace corvix::service
