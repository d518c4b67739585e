// The program's built-in site: the table generated at build time from the
// built site folder (library corvix::site_store).
#pragma once

#include <span>

#include "core/site_store.h"

namespace corvix::shell {

// Every stored file, sorted by key.
[[nodiscard]] std::span<const asset_entry> built_in_site() noexcept;

}  // namespace corvix::shell
