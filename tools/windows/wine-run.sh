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
# The test run's display (tests/windows/wine-session.sh): the first program of
# a wine session starts its desktop, which takes the screen from the display
# that program has, so every program of the run gets the run's display.
if [[ -z "${DISPLAY:-}" && -s "$WINEPREFIX.display" ]]; then
  export DISPLAY=":$(tr -d '\n' <"$WINEPREFIX.display")"
fi
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # One launch makes the prefix; others started meanwhile wait for it.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  [[ -f "$WINEPREFIX/system.reg" ]] || wineboot --init >/dev/null 2>&1
  flock -u 9
fi
exec wine "$@"
