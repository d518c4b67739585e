#!/usr/bin/env bash
# Makes a throw-away certificate authority and a code-signing certificate it
# issued, for signing a test release:
#   DIR/root.pem      the authority's certificate (what verification trusts)
#   DIR/signer.p12    the code-signing certificate and its key, PKCS#12,
#                     protected by the password in DIR/password
#   tests/release/make-signing-cert.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
openssl rand -hex 16 >password
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=corvix test root" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout root.key -out root.pem 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=corvix test signer" -keyout signer.key -out signer.csr 2>/dev/null
printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" "extendedKeyUsage=codeSigning" >signer.ext
openssl x509 -req -in signer.csr -CA root.pem -CAkey root.key -CAcreateserial -days 2 -extfile signer.ext \
  -out signer.pem 2>/dev/null
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile root.pem -passout "file:password" -out signer.p12
rm -f root.key signer.key signer.csr signer.ext root.srl
