#!/bin/sh
# Sets up, configures, builds and runs every test in both configurations:
# the normal build (with the Java-driven tests) and the sanitizer build.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
JOBS=$(nproc)
cmake -S . -B build-asan -DVANTREL_WERROR=ON -DVANTREL_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$JOBS"
cmake -S . -B build -DVANTREL_WERROR=ON >/dev/null
cmake --build build -j"$JOBS"
status=0
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan -j"$JOBS" --output-on-failure || status=1
ctest --test-dir build -j"$JOBS" --output-on-failure || status=1
exit $status
