#!/usr/bin/env bash
# On a clean Debian system, as root: the package installed as a user would install it, then
# removed. fresh-check.sh --deb runs both halves, with the window started between them.
#   package-install-check.sh install DEB   apt-get install ./DEB must pull no build tool, and
#                                          quarnel --version must run
#   package-install-check.sh purge         apt-get purge quarnel must leave none of its files
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
files=/var/tmp/quarnel-files

case ${1:-} in
  install)
    deb=$2
    apt-get update -q
    before=$(dpkg-query -W -f='${Package}\n' | sort)
    apt-get install -y -q "$deb"
    added=$(comm -13 <(echo "$before") <(dpkg-query -W -f='${Package}\n' | sort))
    echo "package-install-check: $(wc -l <<<"$added") packages added: $(tr "\n" " " <<<"$added")"
    if tools=$(grep -E '^(cmake|make|gcc|g\+\+|cpp|clang|binutils|dpkg-dev|build-essential|debhelper)(-[0-9.]+)?$|-dev$|^qt6-base-dev' <<<"$added"); then
      echo "package-install-check: FAILED: installing the package pulled build tools: $(tr "\n" " " <<<"$tools")" >&2
      exit 1
    fi
    quarnel --version
    dpkg -L quarnel | sort >"$files"
    ;;
  purge)
    apt-get purge -y -q quarnel
    if dpkg-query -W -f='${Status}\n' quarnel 2>/dev/null | grep -qv 'not-installed'; then
      echo "package-install-check: FAILED: dpkg still knows quarnel: $(dpkg-query -W -f='${Status}' quarnel)" >&2
      exit 1
    fi
    # Its files, and the folders that were its own, are gone; shared folders stay.
    left=()
    while read -r path; do
      [ -e "$path" ] || continue
      if [ ! -d "$path" ] || [[ $path == *quarnel* ]]; then left+=("$path"); fi
    done <"$files"
    if [ ${#left[@]} -ne 0 ]; then
      echo "package-install-check: FAILED: apt-get purge left ${left[*]}" >&2
      exit 1
    fi
    echo "package-install-check: none of the package's $(wc -l <"$files") paths is left"
    rm -f "$files"
    ;;
  *)
    echo "usage: package-install-check.sh install DEB | purge" >&2
    exit 2
    ;;
esac
