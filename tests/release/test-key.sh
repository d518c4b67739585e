#!/usr/bin/env bash
# The fingerprint of the one key in the GnuPG home $1 (the tests' repository key).
set -euo pipefail
gpg --homedir "${1:?GNUPGHOME}" --batch --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }'
