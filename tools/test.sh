#!/usr/bin/env bash
# Runs every test: sets up, builds the development preset, runs ctest (C++ unit
# tests, JavaScript unit tests, browser tests in chromium, shell tests under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset dev
cmake --build --preset dev
ctest --preset dev -j2 "$@"
