// The program's built-in site: the table generated at build time from the
// built site folder (a library made by corvix_pack_site, cmake/PackSite.cmake).
#pragma once

#include <span>

#include <corvix/site/site_store.h>

namespace corvix::site {

// Every stored file, sorted by key.
[[nodiscard]] std::span<const asset_entry> built_in_site() noexcept;

}  // namespace corvix::site
