// Memory of its own for large buffers. A fresh heap buffer of many megabytes
// is faulted in 4 KiB at a time on its first write, and those faults cost
// more than decoding a film into it; a mapping aligned to huge pages, with
// huge pages asked for, takes one fault per 2 MiB instead.
#pragma once

#include <cstddef>

namespace corvix::site::detail {

// Buffers from this size on are worth a mapping of their own (one huge page).
inline constexpr std::size_t large_buffer_from = std::size_t{2} << 20;

struct large_buffer {
  char* bytes = nullptr;  // nullptr: no mapping (failed, or not on this system)
  std::size_t mapped = 0;  // the length to give back to unmap_large_buffer
};

// A writable, uninitialised mapping of at least `size` bytes that starts on a
// huge-page boundary. Huge pages are asked for over the whole huge pages
// inside it only, so the buffer never holds more memory than `size` rounded up
// to a small page.
[[nodiscard]] large_buffer map_large_buffer(std::size_t size) noexcept;
void unmap_large_buffer(char* bytes, std::size_t mapped) noexcept;

}  // namespace corvix::site::detail
