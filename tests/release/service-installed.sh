#!/usr/bin/env bash
# Installs the release's service package on this machine with dpkg, as an
# operator would, checks what its scripts made (the system user without a
# login shell, the folders, the private settings file), runs the deployment
# journey (two instances behind nginx on one PostgreSQL database) against the
# files the package installed, then purges the package and checks it left
# no program, unit or settings behind. Needs root; skipped (77) without it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb=${CORVIX_RELEASE_DIR:?}/corvix-service-linux-x64.deb
if [ "$(id -u)" != 0 ]; then
  echo "service-installed: needs root to install a package: skipped"
  exit 77
fi
fail() { echo "service-installed: $*" >&2; exit 1; }

purge() { dpkg --purge corvix-service >/dev/null 2>&1 || true; }
trap purge EXIT
dpkg -i "$deb" >/dev/null

[ "$(getent passwd corvix | cut -d: -f7)" = /usr/sbin/nologin ] || fail "the user corvix has a login shell"
for folder in /var/lib/corvix /srv/corvix/downloads; do [ -d "$folder" ] || fail "no $folder"; done
[ "$(stat -c '%a %U' /etc/corvix/corvix.env)" = "600 root" ] || fail "/etc/corvix/corvix.env is not 0600 root"
/usr/bin/corvix-service --version | grep -q '^corvix-service ' || fail "the installed program does not answer --version"

CORVIX_DEPLOY_INSTALLED=1 CORVIX_SERVICE_BIN=/usr/bin/corvix-service \
  "${CORVIX_NODE:-node}" --test --test-concurrency=1 "$here/../service/deploy.journey.mjs"

trap - EXIT
dpkg --purge corvix-service >/dev/null
for file in /usr/bin/corvix-service /usr/lib/systemd/system/corvix@.service /etc/corvix/corvix.env; do
  [ ! -e "$file" ] || fail "$file is still there after the purge"
done
echo "service-installed: installed, deployed from the installed files and purged"
