#!/usr/bin/env bash
# Builds every desktop package these machines can build, under the names the
# download page offers, and the service's packages for operators, into one
# release folder with its checksum list and manifest (tools/release/manifest.mjs):
#   corvix-desktop-linux-x64.deb, corvix-desktop-linux-x64.rpm   (CPack)
#   corvix-service-linux-x64.deb, corvix-service-linux-x64.rpm   (CPack)
#   corvix-desktop-windows-x64.exe, corvix-desktop-windows-x64.msi (NSIS, wixl)
# The Windows installers carry Microsoft's WebView2 loader from the WebView2
# SDK (tools/windows/webview2-sdk.sh: pinned, checked); without the SDK they
# are not built and the manifest says why. With a code-signing certificate
# set (CORVIX_SIGN_PKCS12, CORVIX_SIGN_PASSWORD, optional
# CORVIX_SIGN_TIMESTAMP_URL; tools/windows/sign.sh) the Windows programs, the
# installers and the NSIS uninstaller are signed; otherwise the output and the
# manifest ("signed": false) say the release is unsigned. The AppImage and the
# macOS package are never built here.
# With the repository key set (CORVIX_REPO_GNUPGHOME, a GnuPG home holding the
# secret key, and CORVIX_REPO_KEY, its fingerprint) the folder also holds the
# signed apt and rpm repositories and the public key (tools/release/repos.sh),
# and the desktop .deb adds that apt repository when installed; the winget
# manifests are written for the Windows installers (tools/release/winget.mjs).
# The version is the CMake project's (CMakeLists.txt), in every file; a
# version the published folder (--published DIR, default the output folder)
# already has, or a newer one, is refused unless --force.
#
#   tools/release.sh [--out DIR] [--published DIR] [--force]   a release: presets default and windows
#   tools/release.sh --test-build [--out DIR]
#       FOR TESTS ONLY, never a release: presets dev and windows-dev (the
#       development origin); its manifest says "test_build": true.
# CORVIX_SKIP_WINDOWS=1 leaves the Windows installers out.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

test_build=0
out=""
published=""
force=0
while (($#)); do
  case "$1" in
    --test-build) test_build=1 ;;
    --out) out="$2"; shift ;;
    --published) published="$2"; shift ;;
    --force) force=1 ;;
    *) echo "release: unknown argument $1 (see the head of tools/release.sh)" >&2; exit 2 ;;
  esac
  shift
done

if ((test_build)); then
  linux_preset=dev windows_preset=windows-dev
  out=${out:-$root/build/release-test-build}
else
  linux_preset=default windows_preset=windows
  out=${out:-$root/build/release}
fi
started=$SECONDS
say() { printf 'release: %s\n' "$*"; }
# Every time written into a package (archive entries, the changelog, the RPM's
# build time) is the last commit's, so two builds of one commit are identical.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)
  [[ -n "$SOURCE_DATE_EPOCH" ]] || { say "SOURCE_DATE_EPOCH is not set and there is no git history to take it from" >&2; exit 2; }
fi
export SOURCE_DATE_EPOCH TZ=UTC
umask 022
if ((test_build)); then say "TEST BUILD (development origin): not a release"; fi

# The one version: the CMake project's.
version=$(sed -n 's/^project(corvix VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
[[ -n "$version" ]] || { say "no version in CMakeLists.txt's project()" >&2; exit 2; }
# A release never replaces a published version, nor goes back: apt and dnf
# would not offer it, and users who have it would keep other bytes under the
# same version. Test builds are never published and are not checked.
published=${published:-$out}
if ((!test_build)) && [[ -f "$published/release.json" ]]; then
  had=$(node -e 'const m = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")); console.log(m.version ?? "")' \
    "$published/release.json")
  if [[ -n "$had" ]] && dpkg --compare-versions "$version" le "$had"; then
    if ((force)); then
      say "version $version over the published $had in $published (--force)"
    else
      say "version $version is not newer than $had, published in $published: raise the version in CMakeLists.txt's project(), or pass --force" >&2
      exit 1
    fi
  fi
fi

# The repository key: both settings or neither.
repo_key=0
if [[ -n "${CORVIX_REPO_GNUPGHOME:-}" && -n "${CORVIX_REPO_KEY:-}" ]]; then
  repo_key=1
elif [[ -n "${CORVIX_REPO_GNUPGHOME:-}${CORVIX_REPO_KEY:-}" ]]; then
  say "set both CORVIX_REPO_GNUPGHOME and CORVIX_REPO_KEY, or neither" >&2
  exit 2
fi

((test_build)) || bash tools/setup.sh
rm -rf "$out"
mkdir -p "$out"
unavailable=(
  "corvix-desktop-macos-universal.dmg=a macOS package cannot be built on Linux"
  "corvix-desktop-linux-x64.AppImage=the AppImage tools (appimagetool and its runtime) are not packaged by Debian 12 or npm"
)

# Configures a preset, except in a test build whose tree is configured already
# (its tests run from that tree: configuring again would rewrite their files).
configure() {
  local preset=$1
  shift
  if ((test_build)) && [[ -f "$root/build/$preset/CMakeCache.txt" ]]; then return; fi
  cmake --preset "$preset" "$@" >/dev/null
}

# Linux: the desktop program's and the service's .deb and .rpm from one build.
# Only what the packages carry is built: the programs and their manual pages,
# changelogs and settings file (not the tests).
configure "$linux_preset"
cmake --build --preset "$linux_preset" --target corvix corvix-service corvix_package_docs
linux_build=$root/build/$linux_preset
built_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux_build/CMakeCache.txt")
[[ "$built_version" == "$version" ]] || { say "the build has version $built_version, CMakeLists.txt $version" >&2; exit 1; }
origin=$(sed -n 's/^CORVIX_WEB_ORIGIN:[A-Z]*=//p' "$linux_build/CMakeCache.txt")
pack_tmp=$(mktemp -d)
trap 'rm -rf "$pack_tmp"' EXIT
# With the repository key, the desktop .deb carries it in the scripts that
# add the repository (packaging/linux/cpack-project.cmake).
if ((repo_key)); then
  gpg --homedir "$CORVIX_REPO_GNUPGHOME" --batch --armor --export "$CORVIX_REPO_KEY" >"$pack_tmp/repository-key.asc"
  [[ -s "$pack_tmp/repository-key.asc" ]] || { say "no key $CORVIX_REPO_KEY in $CORVIX_REPO_GNUPGHOME" >&2; exit 1; }
  export CORVIX_REPO_KEYRING=$pack_tmp/repository-key.asc
fi
cpack_out=$pack_tmp/packages
(cd "$linux_build" && cpack -G "DEB;RPM" -B "$cpack_out" >/dev/null)
unset CORVIX_REPO_KEYRING
cp "$cpack_out"/corvix_*.deb "$out/corvix-desktop-linux-x64.deb"
cp "$cpack_out"/corvix-[0-9]*.rpm "$out/corvix-desktop-linux-x64.rpm"
cp "$cpack_out"/corvix-service_*.deb "$out/corvix-service-linux-x64.deb"
cp "$cpack_out"/corvix-service-[0-9]*.rpm "$out/corvix-service-linux-x64.rpm"

# Windows: both installers, with Microsoft's loader from the pinned SDK. They
# are made afresh, so that the signing setting of this run applies to every
# file they carry.
windows_files=(corvix-desktop-windows-x64.exe corvix-desktop-windows-x64.msi)
windows_reason=""
signed=0
if [[ "${CORVIX_SKIP_WINDOWS:-0}" == 1 ]]; then
  windows_reason="left out (CORVIX_SKIP_WINDOWS=1)"
elif ! sdk_error=$(bash tools/windows/webview2-sdk.sh 2>&1 >/dev/null); then
  windows_reason="the WebView2 SDK is missing: $(tail -n 1 <<<"$sdk_error" | sed 's/^webview2-sdk: //')"
  say "Windows installers NOT BUILT: $windows_reason"
else
  sdk=$(bash tools/windows/webview2-sdk.sh 2>/dev/null)
  configure "$windows_preset"
  windows_build=$root/build/$windows_preset
  rm -rf "$windows_build/installers"
  cmake --build --preset "$windows_preset" --target corvix_installers
  # Only Microsoft's loader, byte for byte, goes into a release.
  if ! cmp -s "$sdk/build/native/x64/WebView2Loader.dll" "$windows_build/installers/stage/WebView2Loader.dll"; then
    echo "release: the installers' WebView2Loader.dll is not the SDK's: not a release" >&2
    exit 1
  fi
  if bash tools/windows/sign.sh --enabled; then
    signed=1
    say "Windows files signed with $(basename "$CORVIX_SIGN_PKCS12")"
  else
    say "Windows files NOT SIGNED (set CORVIX_SIGN_PKCS12 and CORVIX_SIGN_PASSWORD to sign them)"
  fi
fi
for file in "${windows_files[@]}"; do
  if [[ -z "$windows_reason" ]]; then
    cp "$root/build/$windows_preset/installers/$file" "$out/$file"
  else
    unavailable+=("$file=$windows_reason")
  fi
done

# winget's manifests for the installers, then the package repositories.
if [[ -z "$windows_reason" ]]; then
  node tools/release/winget.mjs --dir "$out" --version "$version" --origin "$origin" | sed 's/^/release: /'
fi
if ((repo_key)); then
  bash tools/release/repos.sh --dir "$out" --origin "$origin"
  say "apt and rpm repositories signed with $CORVIX_REPO_KEY"
else
  say "package repositories NOT BUILT (set CORVIX_REPO_GNUPGHOME and CORVIX_REPO_KEY to build them)"
fi

args=(--dir "$out" --version "$version")
for entry in "${unavailable[@]}"; do args+=(--unavailable "$entry"); done
((test_build)) && args+=(--test-build)
((signed)) && args+=(--signed)
node tools/release/manifest.mjs "${args[@]}" | sed 's/^/release: /'
say "version $version in $out, $((SECONDS - started)) s"
