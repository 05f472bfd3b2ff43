#!/usr/bin/env bash
# Retakes the README's pictures (docs/*.png) from the current build: the program with real
# Chromium against a local server of its own, on a virtual X screen (Xvfb) of 1920x1080.
# Usage: scripts/screenshots.sh [OUTPUT-FOLDER]   (default: docs/)
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs}"
tool=build/tests/screenshots/readme_screenshots
[ -x "$tool" ] || cmake --build build --target readme_screenshots
# A browser in a window of its own would only cover the screen: the pictures are of Quorvix's
# windows, and Chromium runs headless as in the tests.
export QUORVIX_BROWSER_ARGS="${QUORVIX_BROWSER_ARGS:---headless}"
export QT_QPA_PLATFORM=xcb
export LANG=C.UTF-8
exec xvfb-run --auto-servernum --server-args="-screen 0 1920x1080x24 -nolisten tcp" \
    "$tool" "$out"
