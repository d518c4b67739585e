#!/usr/bin/env bash
# Runs the shell benchmark (bench.mjs) in a private network namespace, since
# the development shell opens its origin at a fixed loopback port. Needs the
# corvix target and the site of the build folder (default build/dev).
#   bench/shell/run.sh [--build DIR] [--site DIR] [--runs N] [--settle SECONDS] [--idle SECONDS] [--only start,idle,size]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../tests/shell/netns.sh" node "$here/bench.mjs" "$@"
