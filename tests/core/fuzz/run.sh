#!/usr/bin/env bash
# Fuzzes the hand-off decoding with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (needs clang and libclang-rt-14-dev).
#
#   tests/core/fuzz/run.sh [SECONDS]   (default 60)
#
# Configures the project with clang into build/core-fuzz (every library
# instrumented for coverage and the sanitizers), builds only the fuzzer,
# seeds it with a few frames and runs it.
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds="${1:-60}"
out=build/core-fuzz

CC=clang CXX=clang++ cmake --preset dev -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVIX_SANITIZE=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DCORVIX_CORE_FUZZ=ON >/dev/null
cmake --build "$out" --target corvix_handoff_fuzzer -j2 >/dev/null

corpus="$out/handoff-corpus"
mkdir -p "$corpus"
write_frame() {  # tag, data -> a wire frame file in the corpus
  local tag=$1 data=$2 name=$3
  { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((tag & 255)) $((tag >> 8 & 255)) 0 0)"
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((${#data} & 255)) $((${#data} >> 8 & 255)) 0 0)"
    printf '%s' "$data"; } >"$corpus/$name"
}
write_frame 1542 '/home/ana|/usr/bin/corvix|corvix://auth/callback?code=1&return_to=%2F' seed-link
write_frame 1542 '/w|/usr/bin/corvix|corvix://billing/success?payment=ok|x' seed-split
write_frame 1543 '/w|ignored' seed-other-tag
printf '["corvix://billing/success?order_id=1","https://example.com/"]' >"$corpus/seed-payload"

"$out/tests/core/corvix_handoff_fuzzer" -max_total_time="$seconds" -max_len=4096 "$corpus"
