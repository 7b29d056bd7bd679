#!/usr/bin/env bash
# Builds the Debian binary package with Debian's own tools (dpkg-buildpackage -b, debhelper's
# CMake build system) from a copy of this tree, so that the build leaves nothing beside it, and
# puts it in dist/ as quarnel_VERSION-REVISION_ARCH.deb. The copy takes uncommitted changes too.
# Usage: build-deb.sh [JOBS]
# QUARNEL_DEB_WORK: the folder the copy is built in (default build-deb, emptied first).
set -euo pipefail
trap 'echo "build-deb: failed at line $LINENO: $BASH_COMMAND (exit $?)" >&2' ERR
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}

version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
deb=quarnel_${version}_${arch}.deb
work=${QUARNEL_DEB_WORK:-build-deb}

rm -rf "$work"
mkdir -p "$work/quarnel" dist
# Everything but the build folders, the repository itself and earlier packages.
tar --exclude-vcs --exclude='./build*' --exclude=./dist --exclude=./.cache --exclude='./obj-*' \
  --exclude=./debian/quarnel --exclude=./debian/.debhelper -cf - . | tar -C "$work/quarnel" -xf -
(cd "$work/quarnel" && dpkg-buildpackage -b -us -uc -j"$jobs")
mv -f "$work/$deb" "dist/$deb"
echo "build-deb: dist/$deb"
