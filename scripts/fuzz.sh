#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz and runs each one for
# SECONDS (default 30) over its seeds, with one input limited to 10 s and the
# process to 1 GB. Fails when any target reports a finding; the inputs that
# caused it are kept in build-fuzz/fuzz/findings/.
#
#   sh scripts/fuzz.sh                 # the smoke run the test command makes
#   sh scripts/fuzz.sh 600 movie       # ten minutes of the movie target
#
# Targets: movie, actions, bitmap, registry. The corpus grows in
# build-fuzz/fuzz/corpus/<target> and is kept between runs.
set -e
cd "$(dirname "$0")/.."
secs=${1:-30}
[ $# -gt 0 ] && shift
targets=${*:-movie actions bitmap registry}
case "$secs" in ''|*[!0-9]*) echo "fuzz: SECONDS must be a whole number" >&2; exit 2 ;; esac
if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang++ is not installed (sh scripts/setup.sh installs it)" >&2
    exit 1
fi
JOBS=$(nproc)
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVANTREL_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$JOBS" --target fuzz_all >/dev/null

work=build-fuzz/fuzz
rm -rf "$work/seeds"
mkdir -p "$work/corpus" "$work/findings" "$work/logs"
build-fuzz/bin/fuzz_seeds "$work/seeds"
# Every movie the test suite built (scripts/test.sh collects them) and the
# sample, with the movie target's two option bytes in front: once as it
# plays, once with keys pressed between its steps.
for f in build/fuzz-fixtures/*.swf samples/*.swf; do
    [ -f "$f" ] || continue
    { printf '\200\003'; cat "$f"; } > "$work/seeds/movie/fixture-$(basename "$f")"
    { printf '\200\203'; cat "$f"; } > "$work/seeds/movie/keys-$(basename "$f")"
done

status=0
for t in $targets; do
    bin=build-fuzz/bin/fuzz_$t
    [ -x "$bin" ] || { echo "fuzz: no target $t" >&2; exit 2; }
    mkdir -p "$work/corpus/$t"
    dict=""
    case $t in movie|actions|bitmap) dict="-dict=tests/fuzz/swf.dict" ;; esac
    log="$work/logs/$t.log"
    if ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
        LSAN_OPTIONS=suppressions="$PWD/tests/fuzz/lsan.supp" "$bin" $dict -max_total_time="$secs" -timeout=10 \
        -rss_limit_mb=1024 -malloc_limit_mb=1024 -print_final_stats=1 \
        -artifact_prefix="$work/findings/$t-" "$work/corpus/$t" "$work/seeds/$t" >"$log" 2>&1; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
        cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 || true)
        echo "fuzz $t: ${runs:-?} inputs, ${cov:-cov: ?}, no findings"
    else
        status=1
        echo "fuzz $t: FINDING (log $log, inputs in $work/findings/)" >&2
        grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -n 20 >&2 || true
    fi
done
exit $status
