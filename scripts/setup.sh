#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the program need (only the missing
# ones), then configures and builds Quorvix into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
    qt6-base-dev qt6-base-dev-tools libgl-dev
    # A browser elsewhere (--browser-url) is driven over a WebSocket.
    qt6-websockets-dev
    # Qt's own dialogs in Japanese: the program loads qtbase_ja from it.
    qt6-translations-l10n
    libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libcpp-httplib-dev libssl-dev
    # Rules match URLs by regular expressions in linear time, whatever a page sends.
    libre2-dev
    chromium fonts-noto-cjk xvfb xauth imagemagick
    # The peer of the archive benchmark: a recording proxy.
    mitmproxy
    # The desktop files' validators and the .deb's tools.
    desktop-file-utils appstream lintian dpkg-dev fakeroot file
    # The batch run's JUnit file is checked against its schema.
    libxml2-utils
    # The request list's copy as cURL is run by the real curl in its end-to-end test.
    curl
    # scripts/check_layers.py, run by scripts/test.sh before the builds.
    python3
)
# The archive's validator runs on Node.js; a Node.js that came from elsewhere brings its own npm.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

# The independent HAR 1.2 validator of the end-to-end tests, at the versions of its lock file.
if [ ! -d tests/e2e/har_validator/node_modules/har-validator ]; then
    (cd tests/e2e/har_validator && npm ci --no-audit --no-fund --loglevel=error)
fi

jobs=$(nproc)
# QUORVIX_WERROR=ON (scripts/test.sh sets it) makes warnings errors; unset, the build keeps what it
# had.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVIX_BUILD_BENCH=ON \
    ${QUORVIX_WERROR:+-DQUORVIX_WERROR=$QUORVIX_WERROR} >/dev/null
cmake --build build -j "$jobs"
