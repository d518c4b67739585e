#!/usr/bin/env bash
# Service benchmarks, side by side in one run on loopback:
#   1. requests per second of GET /api/runtime (wrk) against nginx serving a small
#      static file of the same size, the upper reference;
#   2. chat streams from the test model held open at once, with memory per stream;
#   3. time to first token and tokens per second through the proxy path against the
#      fake OpenAI-compatible upstream, versus the upstream alone;
#   4. the hostile load cases of tests/service/hostile/: resident memory before, after and
#      at the peak of each, and whether the service still answers.
# With --before BINARY, an earlier build runs beside this one in sections 1 and 4.
# Usage: bench/service/run.sh [BUILD_DIR] [--before BINARY] [--sections 1,4] [--streams N] [--duration S]
#   (default build/dev; needs corvix-service built)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}
bin="$build/service/corvix-service"
[ -x "$bin" ] || { echo "bench: $bin is missing; build the corvix-service target first" >&2; exit 2; }
command -v wrk >/dev/null || { echo "bench: wrk is missing (tools/setup.sh installs it)" >&2; exit 2; }
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx_bin" ] || { echo "bench: nginx is missing (tools/setup.sh installs nginx-light)" >&2; exit 2; }
# Thousands of open streams need thousands of descriptors on both ends.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
exec node bench/service/bench.mjs --service "$bin" --nginx "$nginx_bin" "${@:2}"
