#!/usr/bin/env bash
# Prints the Debian 12 (bookworm) archive this machine's own apt sources use,
# so that scripts which fetch from Debian name no host of their own;
# CORVIX_DEBIAN_ARCHIVE=URI picks another. Fails with one line when there is
# none (apt-get update must have run once).
set -euo pipefail
if [[ -n "${CORVIX_DEBIAN_ARCHIVE:-}" ]]; then
  echo "$CORVIX_DEBIAN_ARCHIVE"
  exit 0
fi
uri=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 2>/dev/null | awk '$2 == "bookworm" { print $1; exit }')
if [[ -z "$uri" ]]; then
  echo "debian-archive: no apt source for bookworm on this machine: set CORVIX_DEBIAN_ARCHIVE to a Debian archive's address" >&2
  exit 1
fi
echo "${uri%/}"
