#!/usr/bin/env bash
# The release tests' fixture: a throw-away OpenPGP key (no passphrase) made
# afresh in its own GnuPG home, then the release command in its test mode
# with that key as the repository key, so that the test build carries the apt
# and rpm repositories and a .deb that adds its repository. The key's home is
# left for the tests that publish further versions with it.
#   tests/release/build.sh KEY_HOME OUT
set -euo pipefail
home=${1:?KEY_HOME}
out=${2:?OUT}
cd "$(dirname "$0")/../.."
rm -rf "$home"
mkdir -m 700 -p "$home"
gpg --homedir "$home" --batch --quiet --passphrase '' --quick-gen-key \
  'corvix test repository <repository@test.invalid>' ed25519 sign never 2>/dev/null
trap 'gpgconf --homedir "$home" --kill gpg-agent 2>/dev/null || true' EXIT
CORVIX_REPO_GNUPGHOME=$home CORVIX_REPO_KEY=$(bash tests/release/test-key.sh "$home") \
  bash tools/release.sh --test-build --out "$out"
