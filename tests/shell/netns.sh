#!/usr/bin/env bash
# Runs a command in a private network namespace with only the loopback
# interface up, so a test may listen on the development origin's fixed port
# without meeting another test that does the same. Root gets the namespace
# directly; other users through a user namespace that maps them to root.
set -euo pipefail
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --net -- bash -c 'ip link set lo up && exec "$@"' netns "$@"
fi
exec unshare --net --map-root-user -- bash -c 'ip link set lo up && exec "$@"' netns "$@"
