#!/usr/bin/env bash
# Checks a built .deb: the files a desktop needs are in it, its dependencies are Debian's packages
# (Chromium, the Qt 6 libraries and their Japanese translations, the CJK fonts), and lintian finds
# no error.
# Usage: check_deb.sh PACKAGE.deb
set -euo pipefail
deb="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

files=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for f in ./usr/bin/quorvix \
    ./usr/share/applications/org.quorvix.Quorvix.desktop \
    ./usr/share/metainfo/org.quorvix.Quorvix.metainfo.xml \
    ./usr/share/man/man1/quorvix.1.gz \
    ./usr/share/icons/hicolor/48x48/apps/quorvix.png \
    ./usr/share/icons/hicolor/256x256/apps/quorvix.png \
    ./usr/share/doc/quorvix/copyright \
    ./usr/share/doc/quorvix/changelog.gz; do
    grep -qxF "$f" <<<"$files" || fail "$f is not in the package"
done
if grep -v '^\./usr/' <<<"$files" | grep -qv '^\./$'; then
    fail "files outside /usr: $(grep -v '^\./usr/' <<<"$files" | grep -v '^\./$' | head -3)"
fi

depends=$(dpkg-deb --field "$deb" Depends)
for p in chromium fonts-noto-cjk qt6-translations-l10n libqt6core6 libqt6gui6 libqt6widgets6 \
    libqt6printsupport6 libqt6websockets6 libqt6network6; do
    grep -Eq "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
done
# Every dependency is a package that Debian has.
for p in $(tr ',' '\n' <<<"$depends" | sed 's/(.*)//; s/ //g'); do
    apt-cache show "$p" >/dev/null 2>&1 || fail "Depends names $p, which Debian does not have"
done

lintian --fail-on error "$deb" ||
    fail "lintian found errors"
echo "$(basename "$deb"): files, dependencies and lintian are fine"
