#!/usr/bin/env bash
# The wine session of a test run, in the prefix named by WINEPREFIX.
#   start  makes the prefix when it is missing and starts a persistent
#          wineserver, so each later program starts in a fraction of a second
#   stop   ends the wineserver, then every process still running in this
#          prefix, by PID (wine leaves helpers such as winedevice behind)
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix of the test run}"
here=$(cd "$(dirname "$0")" && pwd)

case "${1:-}" in
  start)
    "$here/../../tools/windows/wine-run.sh" cmd /c exit 0 >/dev/null 2>&1 || true
    wineserver -p >/dev/null 2>&1 || true
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    for environ in /proc/[0-9]*/environ; do
      pid=${environ#/proc/}
      pid=${pid%/environ}
      if tr '\0' '\n' <"$environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
        kill -9 "$pid" 2>/dev/null || true
      fi
    done
    ;;
  *)
    echo "usage: wine-session.sh start|stop" >&2
    exit 2
    ;;
esac
