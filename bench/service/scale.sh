#!/usr/bin/env bash
# Several instances behind nginx, and SQLite against PostgreSQL (bench/service/scale.mjs).
# Usage: bench/service/scale.sh [BUILD_DIR] [--streams N ...]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}
bin="$build/service/corvix-service"
[ -x "$bin" ] || { echo "bench: $bin is missing; build the corvix-service target first" >&2; exit 2; }
command -v wrk >/dev/null || { echo "bench: wrk is missing (tools/setup.sh installs it)" >&2; exit 2; }
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || { echo "bench: nginx is missing (tools/setup.sh installs nginx-light)" >&2; exit 2; }
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
exec node bench/service/scale.mjs --service "$(realpath "$bin")" "${@:2}"
