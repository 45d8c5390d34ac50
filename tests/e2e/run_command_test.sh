#!/bin/sh
# The main command's own work, without building or starting Java: options and
# the movie in any order, paths from the caller's directory, refusals of bad
# options, the help text and the locale handed on. A stand-in "launcher" in a
# made-up build folder writes down its arguments and locale settings.
# Usage: run_command_test.sh ROOT LOCALES
set -e
ROOT=$1 LOCALES=$2
WORK=$(mktemp -d /tmp/vantrel-run.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

BUILD=$WORK/build
mkdir -p "$BUILD/bin" "$BUILD/java" "$BUILD/lib" "$WORK/caller/movies"
cat > "$BUILD/bin/launcher" <<'EOF'
#!/bin/sh
{
    for a in "$@"; do echo "arg=$a"; done
    for v in LANG LC_ALL LC_CTYPE LC_TIME; do
        eval "set=\${$v+x} value=\${$v}"
        [ -n "$set" ] && echo "$v=$value" || echo "$v unset"
    done
} > "$REPORT"
EOF
chmod 755 "$BUILD/bin/launcher"
for f in java/themes.jar java/m3g.jar lib/liblumarind.so lib/libdravel.so lib/libhalbrek.so; do
    : > "$BUILD/$f"
done
: > "$WORK/caller/movies/theme.swf"

# run [ENV=value...] -- [run.sh arguments]: from the caller's folder, with a
# relative run folder; the status, standard error and the report remain.
run() {
    rm -f "$WORK/report" "$WORK/err"
    envs=""
    while [ "$1" != "--" ]; do envs="$envs $1"; shift; done
    shift
    status=0
    (cd "$WORK/caller" && env -u LC_ALL -u LC_CTYPE -u LC_TIME -u LC_MESSAGES -u LANG $envs \
        REPORT="$WORK/report" VANTREL_SKIP_BUILD=1 VANTREL_BUILD_DIR=../build VANTREL_RUN_DIR=out \
        VANTREL_JDK=/nonexistent-jdk sh "$ROOT/scripts/run.sh" "$@") >"$WORK/out" 2>"$WORK/err" || status=$?
}
args() { grep '^arg=' "$WORK/report" 2>/dev/null | sed 's/^arg=//' | tr '\n' ' '; }
has() { grep -qx "$1" "$WORK/report" 2>/dev/null; }

OUT=$WORK/caller/out/frames
MOVIE=$WORK/caller/movies/theme.swf
for order in "--fast movies/theme.swf --frames 3" "movies/theme.swf --fast --frames 3" \
             "--fast --frames 3 -- movies/theme.swf"; do
    # shellcheck disable=SC2086
    run -- $order
    [ $status = 0 ] || fail "$order: status $status: $(cat "$WORK/err")"
    [ "$(args)" = "--out $OUT --fast --frames 3 $MOVIE " ] || fail "$order: launcher got: $(args)"
done
[ -f "$WORK/caller/out/phones/OX2026-0001/connections" ] || fail "the relative run folder is not under the caller's"
run -- --size 120x160 --write 1,4-6
[ "$(args)" = "--out $OUT --size 120x160 --write 1,4-6 " ] || fail "no movie: launcher got: $(args)"

# Refusals: status 2, one plain message that names what was typed and never
# the sample, and nothing started.
while IFS='|' read -r words expect; do
    # shellcheck disable=SC2086
    run -- $words
    [ $status = 2 ] || fail "'$words': status $status, not 2"
    grep -q "^run.sh: .*$expect" "$WORK/err" || fail "'$words': message: $(cat "$WORK/err")"
    ! grep -qi sample "$WORK/err" || fail "'$words': the message names the sample: $(cat "$WORK/err")"
    [ ! -f "$WORK/report" ] || fail "'$words': the launcher was started"
done <<'EOF'
-x|unknown option '-x'
--fast -x movies/theme.swf|unknown option '-x'
--size|--size needs a value
movies/theme.swf --size|--size needs a value
--size 120|WIDTHxHEIGHT.*not '120'
--size 0x10|not '0x10'
--size 5000x10|not '5000x10'
--frames -3|--frames wants a number of frames, 1 or more, not '-3'
--frames 0|not '0'
--frames many|not 'many'
--frames|--frames needs a value
--write|--write needs a value
--write 4-2|not '4-2'
--write 1,,2|not '1,,2'
--write first|not 'first'
a.swf b.swf|one movie at a time, not 'a.swf' and 'b.swf'
--fast a.swf --fast b.swf|one movie at a time
EOF

run -- --help
[ $status = 0 ] || fail "--help: status $status"
help=$(cat "$WORK/out")
for word in "--size WxH" "--frames N" "--write LIST" "all" "none" "1,4-6" "--fast" "--help"; do
    echo "$help" | grep -q -- "$word" || fail "--help does not mention $word"
done
[ ! -f "$WORK/report" ] || fail "--help started the launcher"

# The user's locale reaches the launcher as it is; only the character
# category is set, and only when no UTF-8 one is.
if [ -f "$LOCALES/de_DE.UTF-8/LC_CTYPE" ] && [ -f "$LOCALES/ja_JP.UTF-8/LC_CTYPE" ]; then
    run LOCPATH="$LOCALES" LANG=de_DE.UTF-8 -- movies/theme.swf
    has "LANG=de_DE.UTF-8" && has "LC_ALL unset" && has "LC_CTYPE unset" || fail "German UTF-8: $(cat "$WORK/report")"
    run LOCPATH="$LOCALES" LANG=ja_JP.UTF-8 LC_TIME=de_DE.UTF-8 -- movies/theme.swf
    has "LANG=ja_JP.UTF-8" && has "LC_TIME=de_DE.UTF-8" && has "LC_ALL unset" && has "LC_CTYPE unset" ||
        fail "Japanese with German times: $(cat "$WORK/report")"
    run LOCPATH="$LOCALES" LANG=de_DE.ISO-8859-1 -- movies/theme.swf
    has "LANG=de_DE.ISO-8859-1" && has "LC_ALL unset" && has "LC_CTYPE=de_DE.UTF-8" ||
        fail "German Latin-1: $(cat "$WORK/report")"
    run LOCPATH="$LOCALES" LC_ALL=ja_JP.eucJP LC_TIME=de_DE.UTF-8 -- movies/theme.swf
    has "LANG=ja_JP.eucJP" && has "LC_ALL unset" && has "LC_TIME unset" && has "LC_CTYPE=ja_JP.UTF-8" ||
        fail "Japanese EUC in LC_ALL: $(cat "$WORK/report")"
else
    echo "no test locales: the locale cases are left out"
fi
run -- movies/theme.swf
has "LC_ALL unset" && has "LANG unset" && has "LC_CTYPE=C.UTF-8" || fail "no locale: $(cat "$WORK/report")"

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "run command: ok"
