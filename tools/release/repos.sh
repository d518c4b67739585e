#!/usr/bin/env bash
# Writes the package repositories beside the packages of a release folder,
# signed with the release's OpenPGP key:
#   corvix-archive-keyring.asc   the public key (armoured), for Signed-By and gpgkey=
#   corvix-archive-keyring.gpg   the same key, binary, for older tools
#   apt/   a flat apt repository of the .deb files: Packages(.gz), Release,
#          InRelease and Release.gpg (apt-ftparchive), for "deb ORIGIN/downloads/ apt/"
#          (the suite names the folder, so that apt asks for no "./" in a path)
#   rpm/   a yum/dnf repository of the .rpm files, each signed (rpmsign), its
#          metadata (createrepo_c) with repodata/repomd.xml.asc, and corvix.repo
#          for /etc/yum.repos.d/
#
#   tools/release/repos.sh --dir DIR --origin https://HOST [--apt-only]
# The key: CORVIX_REPO_GNUPGHOME (a GnuPG home holding the secret key) and
# CORVIX_REPO_KEY (its fingerprint). The release command calls this only when
# both are set; the tests call it to publish a folder of their own.
set -euo pipefail

dir="" origin="" apt_only=0
while (($#)); do
  case "$1" in
    --dir) dir="$2"; shift ;;
    --origin) origin="$2"; shift ;;
    --apt-only) apt_only=1 ;;
    *) echo "repos: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
[[ -d "$dir" && -n "$origin" ]] || { echo "repos: --dir DIR and --origin ORIGIN are needed" >&2; exit 2; }
home=${CORVIX_REPO_GNUPGHOME:?repos: CORVIX_REPO_GNUPGHOME must name the GnuPG home of the key}
key=${CORVIX_REPO_KEY:?repos: CORVIX_REPO_KEY must be the fingerprint of the key}
# The key must be a full fingerprint: a short id or a name could pick another key.
[[ "$key" =~ ^[0-9A-Fa-f]{40}$ ]] || { echo "repos: CORVIX_REPO_KEY must be a 40-digit fingerprint" >&2; exit 2; }
gpg_home() { gpg --homedir "$home" --batch --yes --no-tty --quiet "$@"; }
gpg_home --list-secret-keys "$key" >/dev/null 2>&1 || { echo "repos: no secret key $key in $home" >&2; exit 1; }

dir=$(cd "$dir" && pwd)
keyring=corvix-archive-keyring
gpg_home --armor --export "$key" >"$dir/$keyring.asc"
gpg_home --export "$key" >"$dir/$keyring.gpg"

# apt: a flat repository ("deb ORIGIN/downloads/ apt/"), each package under its
# Debian name; the indexes name the packages from the repository's root.
rm -rf "$dir/apt"
mkdir "$dir/apt"
shopt -s nullglob
for deb in "$dir"/*.deb; do
  name=$(dpkg-deb --showformat='${Package}_${Version}_${Architecture}.deb' --show "$deb")
  cp "$deb" "$dir/apt/$name"
done
(
  cd "$dir/apt"
  (cd .. && apt-ftparchive packages apt) >Packages
  gzip -9nk Packages
  apt-ftparchive \
    -o APT::FTPArchive::Release::Origin=corvix \
    -o APT::FTPArchive::Release::Label=corvix \
    -o APT::FTPArchive::Release::Suite=stable \
    -o APT::FTPArchive::Release::Description="corvix packages" \
    release . >"$dir/apt-release.tmp"
  # Written beside the folder first: the Release file must not list itself.
  mv "$dir/apt-release.tmp" Release
  gpg_home --local-user "$key!" --clearsign --output InRelease Release
  gpg_home --local-user "$key!" --armor --detach-sign --output Release.gpg Release
)
((apt_only)) && exit 0

# rpm: each package signed, then the metadata, its signature and the .repo file.
rm -rf "$dir/rpm"
mkdir "$dir/rpm"
for rpm_file in "$dir"/*.rpm; do
  name=$(rpm -qp --nosignature --queryformat '%{NAME}-%{VERSION}-%{RELEASE}.%{ARCH}.rpm' "$rpm_file")
  cp "$rpm_file" "$dir/rpm/$name"
  # rpmsign warns that it has no terminal to hand gpg: the key needs no pinentry here.
  rpmsign --addsign --define "__gpg $(command -v gpg)" --define "_gpg_path $home" --define "_gpg_name $key" \
    "$dir/rpm/$name" >/dev/null 2> >(grep -v 'Could not set GPG_TTY' >&2)
done
createrepo_c --quiet --simple-md-filenames --no-database "$dir/rpm" >/dev/null
gpg_home --local-user "$key!" --armor --detach-sign --output "$dir/rpm/repodata/repomd.xml.asc" "$dir/rpm/repodata/repomd.xml"
cat >"$dir/rpm/corvix.repo" <<EOF
[corvix]
name=corvix
baseurl=$origin/downloads/rpm/
enabled=1
gpgcheck=1
repo_gpgcheck=1
gpgkey=$origin/downloads/$keyring.asc
EOF
