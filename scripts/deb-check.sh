#!/usr/bin/env bash
# Checks the built Debian package: the files it must install, no build tool or development file
# in it, lintian's verdict (no error and no warning; information tags and overrides are shown),
# and the validators on the files as installed: appstreamcli validate-tree, desktop-file-validate,
# and the manual page against the packaged program's --help.
# Usage: deb-check.sh [DEB]   (default: the dist/ package of debian/changelog's version)
set -euo pipefail
trap 'echo "deb-check: failed at line $LINENO: $BASH_COMMAND (exit $?)" >&2' ERR
scripts=$(cd "$(dirname "$0")" && pwd)
deb=${1:-$scripts/../dist/quarnel_$(dpkg-parsechangelog -l "$scripts/../debian/changelog" -S Version)_$(dpkg --print-architecture).deb}
[ -f "$deb" ] || { echo "deb-check: no package at $deb (make deb builds it)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# What the package must install.
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/files"
for path in /usr/bin/quarnel /usr/share/applications/quarnel.desktop \
  /usr/share/icons/hicolor/scalable/apps/quarnel.svg /usr/share/metainfo/org.brellin.quarnel.metainfo.xml \
  /usr/share/man/man1/quarnel.1.gz /usr/share/doc/quarnel/copyright; do
  grep -qxF "$path" "$work/files" || fail "the package does not install $path"
done
# The libraries of the build are linked in; nothing to build against is installed.
if grep -E '^/usr/include/|\.a$|\.cmake$|/pkgconfig/|\.so$' "$work/files"; then
  fail "the package installs development files (above)"
fi

# Run-time dependencies only, and those that the linker cannot see.
depends=$(dpkg-deb -f "$deb" Depends)
for package in gpgv qt6-qpa-plugins libqt6widgets6; do
  grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
if grep -qE '(^|, )(cmake|g\+\+|gcc|make|pkg-config|[a-z0-9.+-]*-dev|qt6-base-dev-tools)( |,|$)' <<<"$depends"; then
  fail "Depends names a build tool: $depends"
fi

echo "deb-check: lintian $(lintian --version | sed 's/^Lintian v//') on $(basename "$deb")"
# (--show-overrides would count the overridden tags as failures.)
lintian --fail-on error,warning --display-info "$deb" || fail "lintian reports an error or a warning"
dpkg-deb -x "$deb" "$work/root"
overrides=$work/root/usr/share/lintian/overrides/quarnel
if [ -f "$overrides" ]; then
  echo "deb-check: lintian's overrides, each with its reason:"
  sed 's/^/  /' "$overrides"
fi
"$scripts/validate-metainfo.sh" "$work/root" || fail "appstreamcli rejects the installed metainfo"
if entry=$(desktop-file-validate "$work/root/usr/share/applications/quarnel.desktop" 2>&1) && [ -z "$entry" ]; then
  echo "desktop-file-validate: no finding"
else
  fail "desktop-file-validate: $entry"
fi
"$scripts/check-man-page.sh" "$work/root/usr/bin/quarnel" "$work/root/usr/share/man/man1/quarnel.1.gz" ||
  fail "the manual page"

[ $failures -eq 0 ] || { echo "deb-check: $failures failure(s) in $deb"; exit 1; }
echo "deb-check: PASS: $deb"
