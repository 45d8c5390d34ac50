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
# The normal run also leaves every movie the tests build in build/fuzz-fixtures,
# where the fuzz smoke run below takes them as seeds.
rm -rf build/fuzz-fixtures && mkdir -p build/fuzz-fixtures
VANTREL_FUZZ_SEED_DIR="$PWD/build/fuzz-fixtures" ctest --test-dir build -j"$JOBS" --output-on-failure || status=1
# Each fuzz target for 30 s over its seeds (clang build in build-fuzz).
sh scripts/fuzz.sh 30 || status=1
exit $status
