#!/usr/bin/env bash
# Runs a Windows program under wine for the build and its tests, in the wine
# prefix named by WINEPREFIX (the tests set the build folder's wine/), made on
# first use. Quiet (no wine debug output) and without the prompts to install
# Mono and Gecko, which nothing here needs.
#
#   tools/windows/wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
export WINEPREFIX="${WINEPREFIX:-$(pwd)/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # One launch makes the prefix; others started meanwhile wait for it.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  [[ -f "$WINEPREFIX/system.reg" ]] || wineboot --init >/dev/null 2>&1
  flock -u 9
fi
exec wine "$@"
