#!/usr/bin/env bash
# Installs a release's desktop .deb in a minimal Debian 12 system of its own
# (debootstrap, minbase: nothing but what the package declares comes in),
# checks that every library the program needs is there, that it runs and
# registers the corvix: scheme, then purges it and checks that nothing of it
# is left. Takes a few minutes and about 600 MB of packages from the
# machine's own apt archive (named in its apt sources, never here).
#
#   tools/release/chroot-check.sh [DEB]   default build/release/corvix-desktop-linux-x64.deb
# The minimal system is kept in ${CORVIX_CHROOT_CACHE:-~/.cache/corvix/chroot} as a
# tarball, so a second run skips debootstrap. Needs root.
set -euo pipefail
cd "$(dirname "$0")/../.."
deb=$(realpath "${1:-build/release/corvix-desktop-linux-x64.deb}")
cache="${CORVIX_CHROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvix/chroot}"
say() { printf 'chroot-check: %s\n' "$*"; }
fail() { say "FAILED: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "needs root (debootstrap and chroot)"
[ -f "$deb" ] || fail "no package at $deb (tools/release.sh builds it)"
command -v debootstrap >/dev/null || fail "debootstrap is not installed (apt-get install debootstrap)"

# The archive of Debian 12 this machine installs from (named in its apt
# sources, never here).
mirror=$(bash tools/debian-archive.sh) || fail "no bookworm archive in this machine's apt sources"

root=$(mktemp -d)
cleanup() {
  for m in proc dev/pts dev sys; do umount "$root/$m" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT
mkdir -p "$cache"
base="$cache/bookworm-minbase.tar"
if [ ! -f "$base" ]; then
  say "debootstrap bookworm (minbase) from the machine's archive"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$cache/debootstrap.log" 2>&1 || { tail -20 "$cache/debootstrap.log"; fail "debootstrap"; }
  tar -C "$root" -cf "$base.part" . && mv "$base.part" "$base"
else
  tar -C "$root" -xf "$base"
fi
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t sysfs sys "$root/sys"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

cp "$deb" "$root/tmp/corvix.deb"
say "installing $(basename "$deb") with its declared dependencies only"
in_root apt-get -q update >/dev/null
in_root apt-get install -y -q --no-install-recommends /tmp/corvix.deb >"$cache/install.log" 2>&1 || { tail -30 "$cache/install.log"; fail "apt-get install"; }
missing=$(in_root ldd /usr/bin/corvix | grep 'not found' || true)
[ -z "$missing" ] || fail "libraries the package does not bring: $missing"
in_root /usr/bin/corvix --version | grep -q '^corvix ' || fail "the program does not run"
entry=$(in_root sh -c 'ls /usr/share/applications/*.desktop' | head -1)
in_root grep -q '^MimeType=.*x-scheme-handler/corvix' "$entry" || fail "the desktop entry does not handle corvix: links"
in_root grep -q '^Exec=corvix %u' "$entry" || fail "the desktop entry does not run the program with the link"
files=$(in_root dpkg -L corvix)
say "installed: $(echo "$files" | wc -l) paths; the program runs and handles corvix: links"

in_root apt-get purge -y -q corvix >/dev/null
left=""
while read -r path; do
  case "$path" in /usr | /usr/* ) ;; *) continue ;; esac
  if [ -f "$root$path" ]; then left+=" $path"; fi
done <<<"$files"
[ -z "$left" ] || fail "left after purge:$left"
in_root dpkg -s corvix >/dev/null 2>&1 && fail "still known to dpkg after purge"
say "purged cleanly: no file of the package is left"
