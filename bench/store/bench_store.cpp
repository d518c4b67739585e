// Site-store benchmark driver.
//
//   corvix_store_bench synthetic OUT SIZE     write SIZE bytes shaped like a film:
//                                             incompressible, with a few repeats
//   corvix_store_bench lookup STREAM SIZE SECONDS
//                                             answer a request for one stored
//                                             entry of SIZE decompressed bytes
//                                             (fresh decompression each time)
//                                             until SECONDS have passed; prints
//                                             "bytes rounds wall-seconds
//                                             cpu-seconds"
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <corvix/site/site_store.h>

namespace {

int synthetic(const char* out_path, std::size_t size) {
  std::mt19937_64 random(1542);
  std::string bytes;
  bytes.reserve(size);
  // Matroska-like header, then random clusters; every eighth cluster repeats
  // an earlier one, as key frames of a still scene would.
  bytes.append("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm", 16);
  std::vector<std::string> clusters;
  while (bytes.size() < size) {
    std::string cluster(64 * 1024, '\0');
    if (clusters.size() % 8 == 7) {
      cluster = clusters[random() % clusters.size()];
    } else {
      for (std::size_t i = 0; i + 8 <= cluster.size(); i += 8) {
        const std::uint64_t word = random();
        for (int b = 0; b < 8; ++b) cluster[i + b] = static_cast<char>(word >> (8 * b));
      }
    }
    clusters.push_back(cluster);
    bytes.append(cluster);
  }
  bytes.resize(size);
  std::ofstream(out_path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return 0;
}

int lookup(const char* stream_path, std::size_t size, double seconds) {
  std::ifstream in(stream_path, std::ios::binary);
  const std::vector<std::uint8_t> stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A one-entry table: the request goes through the whole lookup (candidates,
  // fresh decompression, content type), as a local-protocol request would.
  const corvix::site::asset_entry table[] = {{"/entry", stream, size}};

  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  const std::clock_t cpu_start = std::clock();
  std::size_t rounds = 0, bytes = 0;
  double elapsed = 0;
  do {
    auto response = corvix::site::lookup_asset(table, "/entry");
    if (!response) {
      std::fprintf(stderr, "corvix_store_bench: %s does not decompress\n", stream_path);
      return 1;
    }
    bytes = response->body.size();
    ++rounds;
    elapsed = std::chrono::duration<double>(clock::now() - start).count();
  } while (elapsed < seconds);
  const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  std::printf("%zu %zu %.6f %.6f\n", bytes, rounds, elapsed, cpu);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "synthetic" && argc == 4) return synthetic(argv[2], std::strtoull(argv[3], nullptr, 10));
  if (mode == "lookup" && argc == 5) {
    return lookup(argv[2], std::strtoull(argv[3], nullptr, 10), std::strtod(argv[4], nullptr));
  }
  std::fputs("usage: corvix_store_bench synthetic OUT SIZE | lookup STREAM SIZE SECONDS\n", stderr);
  return 2;
}
