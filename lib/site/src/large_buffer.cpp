#include "large_buffer.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace corvix::site::detail {

#ifdef __linux__

namespace {

std::uintptr_t round_up(std::uintptr_t n, std::uintptr_t to) { return (n + to - 1) / to * to; }

}  // namespace

large_buffer map_large_buffer(std::size_t size) noexcept {
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (size == 0 || page_size <= 0) return {};
  const std::size_t length = round_up(size, static_cast<std::size_t>(page_size));
  // One huge page more than needed, so that a huge-page boundary lies within
  // the first one; both ends beyond the buffer go back at once.
  const std::size_t span = length + large_buffer_from;
  if (span < length) return {};
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return {};
  char* const base = static_cast<char*>(raw);
  char* const start = base + (round_up(reinterpret_cast<std::uintptr_t>(base), large_buffer_from) -
                              reinterpret_cast<std::uintptr_t>(base));
  if (start != base) ::munmap(base, static_cast<std::size_t>(start - base));
  char* const end = start + length;
  if (end != base + span) ::munmap(end, static_cast<std::size_t>(base + span - end));
  // Advice only: without huge pages the buffer still works, with small pages.
  if (const std::size_t whole = length / large_buffer_from * large_buffer_from; whole != 0) {
    ::madvise(start, whole, MADV_HUGEPAGE);
  }
  return {start, length};
}

void unmap_large_buffer(char* bytes, std::size_t mapped) noexcept {
  if (bytes != nullptr) ::munmap(bytes, mapped);
}

#else

large_buffer map_large_buffer(std::size_t) noexcept { return {}; }
void unmap_large_buffer(char*, std::size_t) noexcept {}

#endif

}  // namespace corvix::site::detail
