#!/usr/bin/env bash
# Packs the same commit a second time with the release command and checks
# that every Linux package is byte for byte the one the first run made.
set -euo pipefail
first=${CORVIX_RELEASE_DIR:?}
second=$(mktemp -d)
trap 'rm -rf "$second"' EXIT
# The same commit: the time the first packing took from it (the RPM's build
# time is SOURCE_DATE_EPOCH), whatever was committed since.
epoch=$(rpm -qp --nosignature --queryformat '%{BUILDTIME}' "$first/corvix-desktop-linux-x64.rpm")
sleep 1  # a clock that moved on must not show in the packages
# The same repository key too: the desktop .deb carries it.
home=${CORVIX_RELEASE_KEY_HOME:?}
trap 'rm -rf "$second"; gpgconf --homedir "$home" --kill gpg-agent 2>/dev/null || true' EXIT
SOURCE_DATE_EPOCH=$epoch CORVIX_SKIP_WINDOWS=1 CORVIX_REPO_GNUPGHOME=$home \
  CORVIX_REPO_KEY=$(bash "$(dirname "$0")/test-key.sh" "$home") \
  bash tools/release.sh --test-build --out "$second" >/dev/null
status=0
for file in corvix-desktop-linux-x64.deb corvix-desktop-linux-x64.rpm corvix-service-linux-x64.deb corvix-service-linux-x64.rpm; do
  if cmp -s "$first/$file" "$second/$file"; then
    echo "reproducible: $file is the same"
  else
    echo "reproducible: $file differs between two packings of one commit" >&2
    status=1
  fi
done
exit "$status"
