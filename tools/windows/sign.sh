#!/usr/bin/env bash
# Signs Windows files in place with Authenticode (osslsigncode, SHA-256) when
# a code-signing certificate is set, and does nothing otherwise:
#
#   CORVIX_SIGN_PKCS12          the PKCS#12 file holding the certificate and its key
#   CORVIX_SIGN_PASSWORD        its password (handed to osslsigncode through a
#                               pipe, never on a command line or in a log)
#   CORVIX_SIGN_TIMESTAMP_URL   optional: an RFC 3161 timestamp server
#
#   tools/windows/sign.sh FILE...    (programs, DLLs, installers, MSI packages)
#   tools/windows/sign.sh --enabled  exit status 0 when signing is set
set -euo pipefail

if [[ "${1:-}" == "--enabled" ]]; then
  [[ -n "${CORVIX_SIGN_PKCS12:-}" ]]
  exit
fi
[[ -n "${CORVIX_SIGN_PKCS12:-}" ]] || exit 0
[[ -f "$CORVIX_SIGN_PKCS12" ]] || { echo "sign: CORVIX_SIGN_PKCS12 names no file: $CORVIX_SIGN_PKCS12" >&2; exit 1; }
command -v osslsigncode >/dev/null || { echo "sign: osslsigncode is missing (tools/setup.sh installs it)" >&2; exit 1; }

timestamp=()
[[ -n "${CORVIX_SIGN_TIMESTAMP_URL:-}" ]] && timestamp=(-ts "$CORVIX_SIGN_TIMESTAMP_URL")
for file in "$@"; do
  signed="$file.signing"
  rm -f "$signed"
  if ! osslsigncode sign -pkcs12 "$CORVIX_SIGN_PKCS12" -readpass <(printf '%s' "${CORVIX_SIGN_PASSWORD:-}") \
      -h sha256 -n corvix "${timestamp[@]}" -in "$file" -out "$signed" >/dev/null; then
    rm -f "$signed"
    echo "sign: signing $file failed" >&2
    exit 1
  fi
  mv -f "$signed" "$file"
done
