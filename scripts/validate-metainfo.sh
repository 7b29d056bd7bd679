#!/bin/sh
# appstreamcli, offline, on the AppStream metainfo file FILE (validate) or on the installed tree
# under ROOT (validate-tree: the metainfo with its desktop entry and icon); exit 77 where
# appstreamcli is not installed. The project has no homepage, so the file names none. appstreamcli 1.0
# (Debian 13) warns url-homepage-missing and fails on it; 0.16 (Debian 12) has no such tag. Only
# where the verdict fails and names that tag is the file validated again with the tag lowered to
# information (still printed), so that every other finding fails as before.
# Usage: validate-metainfo.sh FILE|ROOT
set -eu
file=$1
command=validate
[ ! -d "$file" ] || command=validate-tree
command -v appstreamcli >/dev/null || { echo "SKIP: appstreamcli is not installed"; exit 77; }
status=0
report=$(appstreamcli "$command" --no-net "$file" 2>&1) || status=$?
printf '%s\n' "$report"
[ $status -ne 0 ] || exit 0
case $report in
  *url-homepage-missing*) ;;
  *) exit $status ;;
esac
echo "validate-metainfo: the project has no homepage; url-homepage-missing is taken as information"
exec appstreamcli "$command" --no-net --override=url-homepage-missing=info "$file"
