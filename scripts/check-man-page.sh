#!/usr/bin/env bash
# The manual page against the program: the options that `quarnel --help` lists and those of the
# page's OPTIONS section must be the same, so that neither drifts from the other; and groff must
# render the page without a warning (as `man --warnings` would show them).
# Usage: check-man-page.sh QUARNEL MAN_PAGE   (the page as roff, or gzipped as installed)
set -euo pipefail
quarnel=$1 page=$2

# The option column of --help: lines that begin with blanks and a dash, up to the first two blanks.
help_options=$("$quarnel" --help | sed -n 's/^[[:space:]]\{1,\}\(-[^ ].*\)$/\1/p' | sed 's/  .*//' |
  grep -oE -- '--?[A-Za-z][A-Za-z0-9-]*' | sort -u)

# The tags of the OPTIONS section: the line after each .TP, with roff's \- as a dash.
roff=$(if [[ $page == *.gz ]]; then zcat -- "$page"; else cat -- "$page"; fi)
page_options=$(awk '/^\.SH /{in_options = ($2 == "OPTIONS")} in_options && tag {print; tag = 0} in_options && /^\.TP/{tag = 1}' <<<"$roff" |
  sed 's/\\-/-/g' | grep -oE -- '--?[A-Za-z][A-Za-z0-9-]*' | sort -u)

status=0
if [ -z "$help_options" ]; then
  echo "FAIL: no options found in the output of $quarnel --help"
  status=1
elif [ "$help_options" != "$page_options" ]; then
  echo "FAIL: --help and the manual page name different options"
  diff <(echo "$help_options") <(echo "$page_options") | sed -n 's/^</  only in --help:/p; s/^>/  only in the page:/p'
  status=1
fi

if ! command -v groff >/dev/null 2>&1; then
  echo "FAIL: groff is not installed, so the page's rendering was not checked"
  status=1
else
  warnings=$(groff -man -Tutf8 -ww -z <<<"$roff" 2>&1)
  if [ -n "$warnings" ]; then
    echo "FAIL: groff warns about the manual page:"
    echo "$warnings"
    status=1
  fi
fi
[ $status -ne 0 ] || echo "PASS: the manual page names the options of --help ($(tr "\n" " " <<<"$help_options" | sed "s/ $//")) and renders cleanly"
exit $status
