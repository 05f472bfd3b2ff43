#!/usr/bin/env bash
# Sets up and builds Quorvix (scripts/setup.sh), then starts it in the caller's working folder, so
# that "-p my.ini" and the default Quorvix.ini are the ones where the command was typed. Arguments
# go to the program, for instance: -p my.ini -home http://127.0.0.1:8080/
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
(cd "$repo" && bash scripts/setup.sh)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting Quorvix under Xvfb (set DISPLAY to see its windows)."
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$repo/build/quorvix" "$@"
fi
exec "$repo/build/quorvix" "$@"
