#!/usr/bin/env bash
# The wine session of a test run, in the prefix named by WINEPREFIX.
#   start  starts the run's virtual display (Xvfb; its number is written to
#          $WINEPREFIX.display), makes the prefix when it is missing, and
#          starts a persistent wineserver whose desktop is on that display, so
#          every program of the run sees the same screen and starts in a
#          fraction of a second
#   stop   ends the wineserver, then every process still running in this
#          prefix, by PID (wine leaves helpers such as winedevice behind), and
#          the display
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix of the test run}"
here=$(cd "$(dirname "$0")" && pwd)
display_file="$WINEPREFIX.display"
xvfb_pid_file="$WINEPREFIX.xvfb-pid"

stop_session() {
  wineserver -k >/dev/null 2>&1 || true
  # Wine's own processes only (their program is one of wine's loaders), and
  # of them only those of this prefix.
  local proc pid
  for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    [[ "$(readlink "$proc/exe" 2>/dev/null)" == */wine* ]] || continue
    if { tr '\0' '\n' <"$proc/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      kill -9 "$pid" 2>/dev/null || true
    fi
  done
  if [[ -f "$xvfb_pid_file" ]]; then
    kill -9 "$(cat "$xvfb_pid_file")" 2>/dev/null || true
    rm -f "$xvfb_pid_file" "$display_file"
  fi
}

case "${1:-}" in
  start)
    stop_session  # whatever an interrupted run left
    mkdir -p "$(dirname "$WINEPREFIX")"
    exec 3>"$display_file"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    echo $! >"$xvfb_pid_file"
    exec 3>&-
    for _ in $(seq 100); do [[ -s "$display_file" ]] && break; sleep 0.1; done
    [[ -s "$display_file" ]] || { echo "wine-session: Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(tr -d '\n' <"$display_file")"
    "$here/../../tools/windows/wine-run.sh" cmd /c exit 0 >/dev/null 2>&1 || true
    wineserver -p >/dev/null 2>&1 || true
    ;;
  stop)
    stop_session
    ;;
  *)
    echo "usage: wine-session.sh start|stop" >&2
    exit 2
    ;;
esac
