#!/usr/bin/env bash
# Builds the URL fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it, seeded with the inputs of the
# web-platform-tests URL data and our own rows.
#
#   tests/url/fuzz/run.sh [SECONDS]   (default 60)
#
# Needs clang and libclang-rt-14-dev (Debian). Crash inputs land in
# build/url-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds="${1:-60}"
out=build/url-fuzz

CXX=clang++ cmake -S tests/url/fuzz -B "$out" -G Ninja >/dev/null
cmake --build "$out" --target corvix_url_fuzzer -j2 >/dev/null

# Seed corpus: every input and base of the URL test data, one file each.
corpus="$out/corpus"
mkdir -p "$corpus" "$out/crashes"
node -e '
  const fs = require("fs"), path = require("path");
  const [dir, ...files] = process.argv.slice(1);
  let n = 0;
  for (const file of files) {
    if (!fs.existsSync(file)) continue;
    for (const row of JSON.parse(fs.readFileSync(file, "utf8"))) {
      if (typeof row !== "object" || row === null) continue;
      for (const text of [row.input, row.base]) {
        if (typeof text === "string") fs.writeFileSync(path.join(dir, "seed-" + n++), text);
      }
    }
  }
' "$corpus" tests/url/wpt/urltestdata.json tests/url/wpt/toascii.json \
  tests/url/extra_urltestdata.json

"$out/corvix_url_fuzzer" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 \
  -artifact_prefix="$out/crashes/" "$corpus"
