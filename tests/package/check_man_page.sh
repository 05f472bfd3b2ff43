#!/usr/bin/env bash
# Checks that the manual page names every option that `quorvix --help` lists.
# Usage: check_man_page.sh QUORVIX MAN-PAGE
set -euo pipefail
program="$1"
page="$2"
# The page's text with roff's escaped hyphens made plain.
text=$(sed 's/\\-/-/g' "$page")
missing=()
for option in $("$program" --help | grep -oE '(^|[ [(|])--?[a-z][a-z-]*' | sed 's/^[ [(|]//' | sort -u); do
    grep -qE -- "(^|[^a-z-])${option}([^a-z-]|$)" <<<"$text" || missing+=("$option")
done
if ((${#missing[@]})); then
    echo "FAIL: the manual page does not name ${missing[*]}" >&2
    exit 1
fi
echo "$(basename "$page"): every option of --help is named"
