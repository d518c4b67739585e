#!/usr/bin/env bash
# Provides Microsoft's WebView2 SDK (the NuGet package Microsoft.Web.WebView2)
# at one pinned version and prints its folder (the package's root, holding
# build/native/include/WebView2.h and build/native/x64/WebView2Loader.dll).
#
# The package comes through `dotnet restore` of a small project file that
# references nothing else, so the machine's own NuGet configuration decides
# where it comes from. It lands in the same cache as the other libraries of
# the Windows build:
#
#   ${CORVIX_MINGW_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/corvix/mingw-deps}/webview2-sdk-<version>
#
# Before anything uses it, the package file's SHA-512 is checked against the
# pinned value below, and every file the build takes from the folder is
# compared with the same entry of that checked package file.
#
# CORVIX_WEBVIEW2_SDK=DIR uses a folder provided by other means instead (the
# package unpacked, with its microsoft.web.webview2.<version>.nupkg beside
# build/, as NuGet lays it out); it is checked the same way and never written.
#
#   tools/windows/webview2-sdk.sh            fetch if missing, check, print the folder
#   tools/windows/webview2-sdk.sh --version  print the pinned version
set -euo pipefail

package=Microsoft.Web.WebView2
version=1.0.2903.40
# SHA-512 of microsoft.web.webview2.1.0.2903.40.nupkg, in hex.
sha512=a432d2ae9ca66b7c723865e5c37028c32ed771e05d7896ee919cca2d574f085bf27e79fc3eb08bca5327e9ce39ea36b44dc38e6a5f0875009538d0d153638693

# The files the build takes from the package: the header, the loader shipped
# beside corvix.exe and the licence shipped with it.
used_files=(
  build/native/include/WebView2.h
  build/native/x64/WebView2Loader.dll
  LICENSE.txt
)

if [[ "${1:-}" == "--version" ]]; then
  echo "$version"
  exit 0
fi

fail() {
  echo "webview2-sdk: $*" >&2
  exit 1
}

lower=$(echo "$package" | tr '[:upper:]' '[:lower:]')
nupkg_name="$lower.$version.nupkg"

# Checks a package folder: the package file's digest, then each used file
# against the package file's own entry.
check() {
  local dir=$1 file actual
  [[ -f "$dir/$nupkg_name" ]] || fail "$dir holds no $nupkg_name"
  actual=$(sha512sum "$dir/$nupkg_name" | cut -d' ' -f1)
  [[ "$actual" == "$sha512" ]] ||
    fail "$dir/$nupkg_name has SHA-512 $actual, not the pinned $sha512: not used"
  for file in "${used_files[@]}"; do
    [[ -f "$dir/$file" ]] || fail "$dir/$file is missing"
    unzip -p "$dir/$nupkg_name" "$file" | cmp -s - "$dir/$file" ||
      fail "$dir/$file differs from the package's own copy: not used"
  done
}

if [[ -n "${CORVIX_WEBVIEW2_SDK:-}" ]]; then
  dir=$(cd "$CORVIX_WEBVIEW2_SDK" 2>/dev/null && pwd) || fail "CORVIX_WEBVIEW2_SDK names no folder: $CORVIX_WEBVIEW2_SDK"
  check "$dir"
  echo "$dir"
  exit 0
fi

cache="${CORVIX_MINGW_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/corvix/mingw-deps}/webview2-sdk-$version"
dir="$cache/packages/$lower/$version"
# Two configures at once (the windows and windows-dev presets) wait for each
# other instead of restoring into the same folder together.
mkdir -p "$(dirname "$cache")"
exec 9>"$cache.lock"
if command -v flock >/dev/null; then flock 9; fi
if [[ -f "$cache/.complete" ]]; then
  check "$dir"
  echo "$dir"
  exit 0
fi

command -v dotnet >/dev/null ||
  fail "dotnet (the .NET SDK) is missing: install it, or set CORVIX_WEBVIEW2_SDK=DIR to a folder holding $package $version unpacked with its $nupkg_name"

# The project targets the installed SDK's own framework and takes no implicit
# framework reference, so the restore asks NuGet for this one package only.
major=$(dotnet --version | cut -d. -f1)
work=$(mktemp -d "${TMPDIR:-/tmp}/corvix-webview2-sdk.XXXXXX")
trap 'rm -rf "$work"' EXIT
cat >"$work/webview2-sdk.csproj" <<EOF
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <TargetFramework>net$major.0</TargetFramework>
    <DisableImplicitFrameworkReferences>true</DisableImplicitFrameworkReferences>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include="$package" Version="[$version]" />
  </ItemGroup>
</Project>
EOF
rm -rf "$cache"
mkdir -p "$cache"
echo "webview2-sdk: restoring $package $version into $cache" >&2
DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
  dotnet restore "$work/webview2-sdk.csproj" --packages "$cache/packages" >&2 ||
  fail "dotnet restore of $package $version failed (see above)"
check "$dir"
touch "$cache/.complete"
echo "$dir"
