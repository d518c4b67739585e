#!/usr/bin/env bash
# Installs what building, running and testing corvix needs on Debian 12:
# the Debian packages below (only those missing) and the npm packages of the
# committed lock file. Safe to run again; does nothing when all is in place.
set -euo pipefail
cd "$(dirname "$0")/.."

# Build: compilers, GTK 3 + WebKitGTK 4.1 (shell), Boost 1.81 + OpenSSL + SQLite +
# libpq + libcurl (service), ICU (IDNA in the URL library), Brotli (site store), JSON, tests.
# Run and test: Xvfb and X tools (shell under a virtual display), chromium
# (browser tests), openssl (development certificate), brotli/wrk/nginx (benchmarks);
# openbox (a window manager for the shell tests: minimum size, activation,
# minimising), iproute2 (a private loopback per shell test file); sqlite3 (the
# service's tests read what the service stored); valgrind (the service's
# shutdown test checks its memory accesses); postgresql-15 (the tests start a
# cluster of their own in a temporary folder; the package's own cluster is
# not used) and nginx-light (the deployment test puts two instances behind it).
# Windows edition: the mingw-w64 cross compiler (posix thread model) and
# windres, wine (64-bit) to run its tests, NSIS and wixl for its installers,
# icu-devtools to cut ICU's data down to what UTS #46 needs, dpkg-dev for
# apt-get source (tools/windows/deps.sh builds the libraries from Debian's
# sources into a cache outside the tree), unzip (tools/windows/webview2-sdk.sh
# compares the WebView2 SDK's files with its checked package; the SDK itself
# comes through the .NET SDK's `dotnet`, which Debian does not package: the
# script says what to do without it), osslsigncode (Authenticode signing of
# the Windows files), msitools and 7zip (the release tests unpack the MSI and
# the NSIS installer).
# Releases: rpm (CPack's RPM generator; rpmsign signs the rpm repository's
# packages), rpmlint, lintian and desktop-file-utils (the release tests check
# the packages and the desktop entry); apt-utils (apt-ftparchive writes the apt
# repository's indexes), createrepo-c (the rpm repository's metadata) and
# gnupg (signs both; the tests make throw-away keys with it).
packages=(
  cmake ninja-build g++ pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libboost1.81-dev libssl-dev libsqlite3-dev libpq-dev libcurl4-openssl-dev
  libicu-dev libbrotli-dev nlohmann-json3-dev libgtest-dev libgmock-dev
  xvfb xauth x11-utils xdotool dbus-x11 at-spi2-core libgl1-mesa-dri fonts-dejavu-core
  openbox iproute2
  chromium openssl brotli wrk nginx-light imagemagick
  sqlite3 valgrind postgresql-15
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine wine64 nsis wixl icu-devtools dpkg-dev unzip osslsigncode msitools 7zip
  rpm rpmlint lintian desktop-file-utils apt-utils createrepo-c gnupg
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then missing+=(nodejs npm); fi

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm packages, reinstalled only when the lock file changed.
stamp=node_modules/.corvix-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
