// Parses every input of a urltestdata.json file (against its base, given as
// text, as `new URL(input, base)` does) over and over for a fixed time and
// prints the rate.
//
//   corvix_url_bench URLTESTDATA.json [SECONDS]
//
// Output: one line per mode, "MODE INPUTS_PER_SECOND ROUNDS".
#include <corvix/url/url.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace {

struct row {
  std::string input;
  std::optional<std::string> base;
};

// Keeps the compiler from dropping work whose result is unused.
volatile std::size_t sink = 0;

template <typename Work>
void measure(const char* mode, const std::vector<row>& rows, double seconds, Work work) {
  using clock = std::chrono::steady_clock;
  // One warm-up round, then whole rounds until the time is up.
  for (const row& r : rows) work(r);
  std::size_t rounds = 0;
  const auto start = clock::now();
  double elapsed = 0;
  do {
    for (const row& r : rows) work(r);
    ++rounds;
    elapsed = std::chrono::duration<double>(clock::now() - start).count();
  } while (elapsed < seconds);
  std::printf("%s %.0f %zu\n", mode, static_cast<double>(rounds * rows.size()) / elapsed, rounds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s URLTESTDATA.json [SECONDS]\n", argv[0]);
    return 2;
  }
  const double seconds = argc > 2 ? std::stod(argv[2]) : 2.0;
  std::ifstream file(argv[1]);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<row> rows;
  for (const auto& entry : nlohmann::json::parse(file)) {
    if (!entry.is_object()) continue;
    row r{entry["input"].get<std::string>(), std::nullopt};
    if (!entry["base"].is_null()) r.base = entry["base"].get<std::string>();
    rows.push_back(std::move(r));
  }

  auto parse_row = [](const row& r) {
    return r.base ? corvix::url::parse(r.input, *r.base) : corvix::url::parse(r.input);
  };
  measure("parse", rows, seconds, [&](const row& r) { sink = sink + parse_row(r).has_value(); });
  measure("parse+href", rows, seconds, [&](const row& r) {
    const auto u = parse_row(r);
    if (u) sink = sink + u->href().size();
  });
  return 0;
}
