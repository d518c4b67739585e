#!/usr/bin/env bash
# Builds the third-party libraries of the Windows cross build from Debian's own
# source packages (tools/windows/deps.versions), statically, for
# x86_64-w64-mingw32, into a cache outside the source tree:
#
#   ${CORVIX_MINGW_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/corvix/mingw-deps}/<name>-<version>-r<recipe>
#
# A library whose folder is complete is not touched again, so a second run
# costs nothing. Sources come through apt-get source with a temporary deb-src
# list for the archive the machine's apt sources already use, so apt checks
# the archive's signatures; GoogleTest is taken from
# /usr/src/googletest (Debian's googletest package) and nlohmann-json, which is
# header-only, from Debian's nlohmann-json3-dev.
#
#   tools/windows/deps.sh           build what is missing
#   tools/windows/deps.sh --print   print the prefix of every library
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cache="${CORVIX_MINGW_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/corvix/mingw-deps}"
triple=x86_64-w64-mingw32
toolchain="$here/../../cmake/toolchains/mingw-w64-x86_64.cmake"
jobs="${CORVIX_DEPS_JOBS:-2}"

declare -A source_of version_of recipe_of
names=()
while read -r name source version recipe; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  names+=("$name")
  source_of[$name]=$source
  version_of[$name]=$version
  recipe_of[$name]=$recipe
done <"$here/deps.versions"

prefix_of() { echo "$cache/$1-${version_of[$1]}-r${recipe_of[$1]}"; }

if [[ "${1:-}" == "--print" ]]; then
  for name in "${names[@]}"; do prefix_of "$name"; done
  exit 0
fi

log() { echo "deps: $*" >&2; }

# The Debian archive the sources come from: the one the machine's own apt
# sources use for bookworm (tools/debian-archive.sh).
debian_archive() { bash "$here/../debian-archive.sh"; }

# Downloads and unpacks one Debian source package (with Debian's patches
# applied) into the current folder; apt verifies the signed index, and
# dpkg-source the .dsc's checksums.
fetch_source() {
  local package=$1 version=$2 lists archive
  archive=$(debian_archive)
  lists=$(mktemp -d)
  mkdir -p "$lists/lists/partial" "$lists/cache/archives/partial"
  echo "deb-src $archive bookworm main" >"$lists/sources.list"
  local opts=(-o "Dir::Etc::SourceList=$lists/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
              -o "Dir::State::Lists=$lists/lists" -o "Dir::Cache=$lists/cache" -o "APT::Sandbox::User=root")
  apt-get "${opts[@]}" -q update >&2
  apt-get "${opts[@]}" -q source --only-source "$package=$version" >&2
  rm -rf "$lists"
}

cmake_cross() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCORVIX_MINGW_DEPS_BOOTSTRAP=ON \
    -DCMAKE_BUILD_TYPE=Release "$@"
}

build_icu() {
  local prefix=$1 work=$2
  (cd "$work" && fetch_source icu "${version_of[icu]}")
  local src
  src=$(find "$work" -maxdepth 1 -type d -name 'icu-*' | head -1)/source
  # The data: only what UTS #46 needs. The character properties, bidi and
  # joining types and NFC are compiled into the common library; the uts46
  # normalisation data is the one item read from the data package.
  local data="$work/data"
  mkdir -p "$data/items"
  icupkg -x uts46.nrm -d "$data/items" "$src/data/in/icudt72l.dat"
  echo uts46.nrm >"$data/list.txt"
  icupkg -tl -s "$data/items" -a "$data/list.txt" new "$data/icudt72l.dat"
  genccode -q -a gcc-mingw64 --skip-dll-export -e icudt72 -d "$data" "$data/icudt72l.dat"
  cmake_cross -S "$here/icu" -B "$work/build" -DICU_SOURCE_DIR="$src" \
    -DICU_DATA_ASM="$data/icudt72l_dat.S" -DCMAKE_INSTALL_PREFIX="$prefix" >&2
  cmake --build "$work/build" -j "$jobs" >&2
  cmake --install "$work/build" >&2
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/icu-uc.pc" <<EOF
prefix=$prefix
Name: icu-uc
Description: ICU common library (static, UTS #46 data only)
Version: 72.1
Cflags: -I\${prefix}/include -DU_STATIC_IMPLEMENTATION
Libs: -L\${prefix}/lib -licuuc -licudata
EOF
}

build_brotli() {
  local prefix=$1 work=$2
  (cd "$work" && fetch_source brotli "${version_of[brotli]}")
  local src
  src=$(find "$work" -maxdepth 1 -type d -name 'brotli-*' | head -1)
  cmake_cross -S "$src" -B "$work/build" -DBROTLI_DISABLE_TESTS=ON -DCMAKE_INSTALL_PREFIX="$prefix" >&2
  # The decoder for the program; the encoder only for the tests, which build
  # fixture tables the way the packer does.
  cmake --build "$work/build" -j "$jobs" --target brotlidec-static brotlienc-static brotlicommon-static >&2
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
  cp "$work/build"/libbrotli{dec,enc,common}-static.a "$prefix/lib/"
  cp -r "$src/c/include/brotli" "$prefix/include/"
  local part
  for part in dec enc; do
    cat >"$prefix/lib/pkgconfig/libbrotli$part.pc" <<EOF
prefix=$prefix
Name: libbrotli$part
Description: Brotli $part (static)
Version: 1.0.9
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lbrotli$part-static -lbrotlicommon-static
EOF
  done
}

build_googletest() {
  local prefix=$1 work=$2
  cmake_cross -S /usr/src/googletest -B "$work/build" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -Dgtest_force_shared_crt=ON >&2
  cmake --build "$work/build" -j "$jobs" >&2
  cmake --install "$work/build" >&2
}

build_nlohmann-json() {
  local prefix=$1
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
}

for name in "${names[@]}"; do
  prefix=$(prefix_of "$name")
  [[ -f "$prefix/.complete" ]] && continue
  log "building $name ${version_of[$name]} into $prefix"
  rm -rf "$prefix"
  work=$(mktemp -d "${TMPDIR:-/tmp}/corvix-deps-$name.XXXXXX")
  start=$SECONDS
  "build_$name" "$prefix" "$work"
  rm -rf "$work"
  touch "$prefix/.complete"
  log "$name done in $((SECONDS - start)) s"
done
