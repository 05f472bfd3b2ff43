#!/usr/bin/env bash
# Sets up and builds Quorvix (scripts/setup.sh), then starts it. Arguments go to the program,
# for instance: -p my.ini -home http://127.0.0.1:8080/
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting Quorvix under Xvfb (set DISPLAY to see its windows)."
    exec xvfb-run -a -s "-screen 0 1600x1000x24" ./build/quorvix "$@"
fi
exec ./build/quorvix "$@"
