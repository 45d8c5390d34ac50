#!/bin/sh
# Runs the README's main-job command on a built tree with a small movie, then
# checks the PNG frames against the pixels the player natives give for the
# same frames, and the copy on the simulated phone.
# Usage: main_job_test.sh ROOT BUILD MOVIE CHECKER_CLASSPATH JAVA
set -e
ROOT=$1 BUILD=$2 MOVIE=$3 CP=$4 JAVA=$5
WORK=$(mktemp -d /tmp/vantrel-e2e.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cp "$MOVIE" "$WORK/small.swf"
FRAMES=6

# From the movie's folder, with a relative run folder, as a user would type it.
out=$(cd "$WORK" && VANTREL_SKIP_BUILD=1 VANTREL_BUILD_DIR="$BUILD" VANTREL_RUN_DIR=run \
      sh "$ROOT/scripts/run.sh" --fast --frames $FRAMES --size 120x160 small.swf 2>&1) || {
    echo "$out"; echo "FAIL: the main job failed"; exit 1; }
echo "$out"
echo "$out" | grep -q "^Frames shown: $FRAMES$" || { echo "FAIL: frames shown line"; exit 1; }
echo "$out" | grep -q "^PNG frames: $FRAMES in " || { echo "FAIL: PNG frames line"; exit 1; }
echo "$out" | grep -q "^Phone: Orvex Demo Phone (ID:3, USB) got /Themes/small.swf$" || {
    echo "FAIL: phone line"; exit 1; }
cmp "$WORK/small.swf" "$WORK/run/phones/OX2026-0001/storage/Themes/small.swf" || {
    echo "FAIL: the file on the phone differs"; exit 1; }

# The sample movie's background is (0x20, 0x40, 0x80); its top-left corner
# shows nothing else.
LD_LIBRARY_PATH="$BUILD/lib" "$JAVA" -cp "$CP" -Djava.library.path="$BUILD/lib" \
    FramesMatchPlayer "$WORK/small.swf" 120 160 $FRAMES "$WORK/run/frames" 5 5 FF204080

# The run folder stands on its own: no library or program in it searches the
# build tree, and the application runs from it without a library path.
APP=$WORK/run/app
for f in "$APP/launcher" "$APP"/lib/*.so; do
    paths=$(readelf -d "$f" | grep -E 'R(UN)?PATH' || true)
    case $paths in
        ''|*'[$ORIGIN]'*) ;;
        *) echo "$paths"; echo "FAIL: $f searches outside the run folder"; exit 1 ;;
    esac
done
rm -rf "$WORK/run/phones/OX2026-0001/storage/Themes"
out=$(cd "$WORK/run" && HALBREK_DEVICES="$WORK/run/phones" env -u LD_LIBRARY_PATH \
      "$APP/launcher" -Djava.library.path="$APP/lib" --out "$WORK/run/frames" --fast --frames 2 \
      "$WORK/small.swf" 2>&1) || { echo "$out"; echo "FAIL: the run folder alone does not run"; exit 1; }
echo "$out" | grep -q "^Phone: Orvex Demo Phone (ID:3, USB) got /Themes/small.swf$" || {
    echo "$out"; echo "FAIL: phone line from the run folder alone"; exit 1; }

# A missing movie and a file that is not a movie get a plain message on
# standard error, no trace.
for bad in missing.swf notamovie.swf; do
    [ "$bad" = notamovie.swf ] && echo "not a movie at all" > "$WORK/$bad"
    if msg=$(VANTREL_SKIP_BUILD=1 VANTREL_BUILD_DIR="$BUILD" VANTREL_RUN_DIR="$WORK/run" \
             sh "$ROOT/scripts/run.sh" "$WORK/$bad" --fast 2>&1 >/dev/null); then
        echo "FAIL: $bad was accepted"; exit 1
    fi
    echo "$msg" | grep -q "^ThemeApp: " || { echo "$msg"; echo "FAIL: no message for $bad"; exit 1; }
    if echo "$msg" | grep -q "Exception"; then echo "$msg"; echo "FAIL: stack trace for $bad"; exit 1; fi
done
echo "main job end to end: ok"
