// The site at the web origin: every path outside /api/ is answered from the
// same site store the desktop shell carries (its lookup, fallback to the
// workspace page, and content types), or, for development, from a built site
// folder with the same rules. Decompressed answers are kept in a bounded
// cache, since films are asked for again and again in ranges.
#pragma once

#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include <corvix/site/site_store.h>

#include "core/settings.h"

namespace corvix::service {

struct site_file {
  std::string key;  // the asset key that answered
  std::string content_type;
  // The file's bytes as the lookup made them, shared with the cache and sent
  // from there: never copied on the way to the socket.
  std::shared_ptr<const corvix::site::asset_bytes> body;
};

class site_source {
 public:
  virtual ~site_source() = default;
  // The file for a request path, or std::nullopt (nothing matched at all).
  [[nodiscard]] virtual std::optional<site_file> lookup(std::string_view request_path) = 0;
  [[nodiscard]] virtual bool available() const = 0;
};

// The site the service answers from: the built-in table (empty when the
// program was built without the site), or, when CORVIX_SITE_DIR is set, that
// folder.
[[nodiscard]] std::unique_ptr<site_source> make_site_source(const settings& s,
                                                            std::span<const corvix::site::asset_entry> built_in);

// A folder or a table, with the site store's lookup rules.
[[nodiscard]] std::unique_ptr<site_source> make_folder_site(std::filesystem::path folder);
[[nodiscard]] std::unique_ptr<site_source> make_table_site(std::span<const corvix::site::asset_entry> table);

}  // namespace corvix::service
