#!/usr/bin/env bash
# Runs every test: sets up, builds the development preset, runs ctest (C++ unit
# tests, JavaScript unit tests, browser tests in chromium, shell tests under Xvfb),
# then the Windows edition: the windows-dev cross build (its libraries are built
# from Debian's sources the first time, then cached) and its tests under wine.
# Arguments go to both ctest runs; CORVIX_SKIP_WINDOWS=1 leaves the Windows
# edition out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset dev
cmake --build --preset dev
status=0
ctest --preset dev -j2 "$@" || status=$?
if [[ "${CORVIX_SKIP_WINDOWS:-0}" != 1 ]]; then
  cmake --preset windows-dev
  cmake --build --preset windows-dev
  ctest --preset windows-dev -j2 "$@" || status=$?
fi
exit "$status"
