#!/usr/bin/env bash
# Runs the product locally: sets up, builds the development preset, starts the
# service on the development origin with a self-signed certificate (made in
# the build folder) and opens the desktop window on it, trusting that
# certificate for the loopback host. The service stops when the window closes.
#
# Without a display it runs under Xvfb, saves a screenshot of the window once
# the workspace page has loaded, closes the window and says where the picture
# is. Extra arguments go to the shell (a deep link, for instance).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash tools/setup.sh
cmake --preset dev >/dev/null
build=$root/build/dev  # the dev preset's folder
cmake --build --preset dev --target corvix corvix-service

state="$build/run"
mkdir -p "$state/data"
bash tools/dev-cert.sh "$state/cert"
cert="$state/cert/dev-cert.pem"
key="$state/cert/dev-key.pem"

# The origin the development build opens, from the build's own configuration.
origin=$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).origin)' \
  "$build/generated/site-config.json")
port=$(node -e 'const u = new URL(process.argv[1]); console.log(u.port || 443)' "$origin")

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# CORVIX_DEV_STANDINS: sign-in through the service's own development stand-in,
# so a local run needs no outside service.
CORVIX_TLS_CERT="$cert" CORVIX_TLS_KEY="$key" CORVIX_DEV_STANDINS=1 \
  "$build/service/corvix-service" --listen "127.0.0.1:$port" --data-dir "$state/data" \
  >"$state/service.log" 2>&1 &
pids+=($!)
echo "run: service on $origin (log: $state/service.log)"
# Ready once it answers https with the certificate just made.
ready() {
  node -e '
    const https = require("https");
    const [port, ca] = process.argv.slice(1);
    https.get(`https://127.0.0.1:${port}/`, { ca: require("fs").readFileSync(ca) },
      (res) => process.exit(res.statusCode < 500 ? 0 : 1)).on("error", () => process.exit(1));' "$port" "$cert"
}
for _ in $(seq 150); do
  if ready; then break; fi
  if ! kill -0 "${pids[0]}" 2>/dev/null; then
    echo "run: the service did not start:" >&2
    cat "$state/service.log" >&2
    exit 1
  fi
  sleep 0.2
done

export CORVIX_DEV_TRUST_CERT="$cert"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$build/src/corvix" "$@"
  exit 0
fi

# No display: a virtual one, and a picture of the window once its page loaded.
rm -f "$state/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$state/display" 2>"$state/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$state/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$state/display")"

events="$state/events.jsonl"
rm -f "$events"
# Xvfb has no GPU: WebKit draws without its compositing mode there, or the
# picture would stay empty.
CORVIX_TEST_EVENT_LOG="$events" NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 \
  "$build/src/corvix" "$@" 2>"$state/shell.log" &
shell_pid=$!
pids+=("$shell_pid")
for _ in $(seq 600); do
  grep -q '"event":"load-finished"' "$events" 2>/dev/null && break
  kill -0 "$shell_pid" 2>/dev/null || { echo "run: the shell ended early:" >&2; cat "$state/shell.log" >&2; exit 1; }
  sleep 0.1
done
sleep 2  # let the page's scripts render before the picture
window=$(xdotool search --onlyvisible --name '^corvix$' | head -1)
screenshot="$state/screenshot.png"
import -window "$window" "$screenshot"
echo "run: window screenshot saved to $screenshot"
kill "$shell_pid"
wait "$shell_pid" 2>/dev/null || true
