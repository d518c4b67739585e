#!/usr/bin/env bash
# Writes ICU's data package cut to uts46.nrm as assembler for genccode's "gcc"
# target: icudt<MAJOR>l_dat.S in WORK, defining the symbol icudt<MAJOR>_dat.
#   icu-uts46-data.sh LIBICUDATA_A MAJOR WORK AR OBJCOPY
set -euo pipefail
archive=$1 major=$2 work=$3 ar=$4 objcopy=$5
name="icudt${major}l"
rm -rf "$work"
mkdir -p "$work/object" "$work/items"
# The archive holds one object whose read-only data is the whole package.
(cd "$work/object" && "$ar" x "$archive")
object=$(ls "$work/object"/*.o)
# icupkg wants the package under its own name.
mkdir -p "$work/full"
"$objcopy" -O binary --only-section=.rodata "$object" "$work/full/$name.dat"
icupkg -x uts46.nrm -d "$work/items" "$work/full/$name.dat"
echo uts46.nrm >"$work/list.txt"
mkdir -p "$work/cut"
icupkg -tl -s "$work/items" -a "$work/list.txt" new "$work/cut/$name.dat"
genccode -q -a gcc -e "icudt${major}" -d "$work" "$work/cut/$name.dat"
rm -rf "$work/object" "$work/full"
test -s "$work/${name}_dat.S"
