#!/usr/bin/env bash
# Sets up and builds Quorvix (scripts/setup.sh), then runs every test with ctest: the normal build,
# its Debian package, the Release build, the address and undefined-behaviour sanitizer build, and a
# short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
# Every build made here treats warnings as errors; a user's own build only shows them.
export QUORVIX_WERROR=ON
bash scripts/setup.sh

# Four builds of about 2 GB each are made one after the other; each one whose tests have run is
# removed before the next starts, so that the run needs the room of two at most.
echo "== disk: $(df -h --output=avail . | tail -n 1 | tr -d ' ') free"

echo "== layers"
# No file includes one of a layer above its own (the core below the adapter below the GUI).
python3 scripts/check_layers.py
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# An end-to-end test that fails is run once more before it counts: it drives a real Chromium,
# whose timing on a loaded machine is not ours; a second failure fails the run. Every other test
# (labels unit and gui) runs once, so that a flaky one shows.
repeat=(--repeat until-pass:2)

echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600 -LE e2e
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600 -L e2e "${repeat[@]}"

echo "== package"
# The .deb from the normal build, checked for its files, its Debian dependencies and by lintian.
rm -rf build/package
cpack --config build/CPackConfig.cmake -B build/package >/dev/null
bash tests/package/check_deb.sh build/package/quorvix_*.deb

echo "== Release build and its tests"
# The optimiser of a Release build sees code that the other builds do not (and GCC warns about
# other things there): every target is built, and the tests below the browser run once more.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVIX_BUILD_BENCH=ON \
    -DQUORVIX_WERROR=ON >/dev/null
cmake --build build-release -j "$jobs"
ctest --test-dir build-release --output-on-failure -j "$jobs" --timeout 600 -LE e2e
rm -rf build-release

echo "== tests with address and undefined-behaviour sanitizers"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVIX_SANITIZE=ON \
    -DQUORVIX_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900 -LE e2e
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900 -L e2e "${repeat[@]}"
rm -rf build-asan

echo "== fuzz smoke run"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVIX_BUILD_FUZZ=ON -DQUORVIX_BUILD_TESTS=OFF -DQUORVIX_WERROR=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
shopt -s nullglob
targets=()
for f in build-fuzz/fuzz/*/fuzz_*; do
    if [ -x "$f" ]; then targets+=("$f"); fi
done
# The whole fuzz stage stays near 150 s: 20 s a target, less when there are many (5 s at least).
seconds=${QUORVIX_FUZZ_SECONDS:-}
if [ -z "$seconds" ]; then
    seconds=20
    if [ "${#targets[@]}" -gt 0 ] && [ $((150 / ${#targets[@]})) -lt 20 ]; then
        seconds=$((150 / ${#targets[@]}))
        if [ "$seconds" -lt 5 ]; then seconds=5; fi
    fi
fi
# Each target starts from its seed corpus in the repository (fuzz/<folder>/corpus/<target>, made
# by fuzz/make_seed_corpus.py) and writes what it finds to build-fuzz/corpus/<target>, never to the
# seeds. Inputs up to 128 KiB, so that they cross every chunk and buffer of the readers.
# A failing input is kept in build-fuzz/artifacts/ (rerun it: the target with the file as argument).
mkdir -p build-fuzz/artifacts
for f in "${targets[@]}"; do
    name=$(basename "$f")
    seeds="fuzz/$(basename "$(dirname "$f")")/corpus/$name"
    if [ ! -d "$seeds" ]; then
        echo "no seed corpus for $name in $seeds" >&2
        exit 1
    fi
    mkdir -p "build-fuzz/corpus/$name"
    echo "-- $f (${seconds} s)"
    "$f" "build-fuzz/corpus/$name" "$seeds" -max_len=131072 -max_total_time="$seconds" \
        -print_final_stats=0 -artifact_prefix="build-fuzz/artifacts/$name-" 2>&1 | tail -n 3
done

echo "== all tests passed"
