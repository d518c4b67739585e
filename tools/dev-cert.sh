#!/usr/bin/env bash
# Makes a self-signed certificate for the development service on the loopback
# host: DIR/dev-cert.pem and DIR/dev-key.pem, valid for localhost, www.localhost
# and 127.0.0.1. Keeps an existing pair that is still valid for a day.
set -euo pipefail
dir=${1:?usage: tools/dev-cert.sh DIR}
mkdir -p "$dir"
cert="$dir/dev-cert.pem" key="$dir/dev-key.pem"
if [ -f "$cert" ] && [ -f "$key" ] && openssl x509 -checkend 86400 -noout -in "$cert" >/dev/null 2>&1; then
  exit 0
fi
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30 \
  -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost,DNS:www.localhost,IP:127.0.0.1" \
  -addext "basicConstraints=critical,CA:FALSE" \
  -addext "extendedKeyUsage=serverAuth" \
  -keyout "$key" -out "$cert" 2>/dev/null
chmod 600 "$key"
