// Brotli streams for the fixture tables of the site store's tests, made as
// the packer makes them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <brotli/encode.h>

namespace corvix::test {

inline std::vector<std::uint8_t> brotli(std::string_view bytes, int quality = 5) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                        reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data());
  out.resize(size);
  return out;
}

}  // namespace corvix::test
