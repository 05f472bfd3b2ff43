#!/usr/bin/env bash
# Installs the build into a temporary root as a Debian package would (prefix /usr) and checks what
# the desktop reads: the desktop entry and the AppStream metadata pass their validators, the icon
# is there in every size of the hicolor theme at that size, the manual page reads.
# Usage: check_install.sh BUILD-FOLDER
set -euo pipefail
build="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT

DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
usr="$root/usr"
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -x "$usr/bin/quorvix" ] || fail "no executable in bin/"
entry="$usr/share/applications/org.quorvix.Quorvix.desktop"
metainfo="$usr/share/metainfo/org.quorvix.Quorvix.metainfo.xml"
desktop-file-validate "$entry" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -qx "Exec=quorvix -xdg" "$entry" || fail "the launcher does not start quorvix -xdg"
grep -qx "Icon=quorvix" "$entry" || fail "the launcher's icon is not quorvix"

# Every application size that the hicolor theme lists, each image of its folder's size.
sizes=$(sed -n 's|^\[\([0-9]*\)x[0-9]*/apps\]$|\1|p' /usr/share/icons/hicolor/index.theme)
[ -n "$sizes" ] || fail "no sizes in the hicolor theme"
for size in $sizes; do
    icon="$usr/share/icons/hicolor/${size}x${size}/apps/quorvix.png"
    [ -f "$icon" ] || fail "no ${size}x${size} icon"
    file "$icon" | grep -q "PNG image data, $size x $size," || fail "$icon: $(file -b "$icon")"
done

man_page="$usr/share/man/man1/quorvix.1.gz"
gzip -t "$man_page" || fail "the manual page is not gzip"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man: $warnings"
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man_page" 2>/dev/null | grep -q -- "-xdg" ||
    fail "the manual page does not tell of -xdg"
for f in copyright changelog.gz; do
    [ -f "$usr/share/doc/quorvix/$f" ] || fail "no doc/quorvix/$f"
done
echo "installed files are complete and valid"
