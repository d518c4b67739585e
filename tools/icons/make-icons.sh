#!/usr/bin/env bash
# Renders the program's icons from the one vector source icons/icon.svg:
# 32x32.png, 128x128.png, 128x128@2x.png (256 pixels), icon.png (512 pixels),
# icon.ico (32, 16, 24, 48, 64 and 256 pixels, PNG-compressed, in that order) and
# icon.icns. The outputs are committed, so building the program needs no image
# tools; run this again after changing the source. Needs rsvg-convert
# (librsvg2-bin) and node.
set -euo pipefail
cd "$(dirname "$0")/../.."
src=icons/icon.svg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for side in 16 24 32 48 64 128 256 512; do
  rsvg-convert --width "$side" --height "$side" --keep-aspect-ratio "$src" -o "$work/$side.png"
done

cp "$work/32.png" icons/32x32.png
cp "$work/128.png" icons/128x128.png
cp "$work/256.png" icons/128x128@2x.png
cp "$work/512.png" icons/icon.png
node tools/icons/pack-icons.mjs ico icons/icon.ico \
  "$work/32.png" "$work/16.png" "$work/24.png" "$work/48.png" "$work/64.png" "$work/256.png"
node tools/icons/pack-icons.mjs icns icons/icon.icns \
  "icp4=$work/16.png" "icp5=$work/32.png" "icp6=$work/64.png" "ic07=$work/128.png" \
  "ic08=$work/256.png" "ic09=$work/512.png" "ic11=$work/32.png" "ic12=$work/64.png" \
  "ic13=$work/256.png" "ic14=$work/512.png"
echo "make-icons: wrote icons/ from $src"
