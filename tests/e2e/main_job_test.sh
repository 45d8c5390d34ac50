#!/bin/sh
# Runs the README's main-job command on a built tree with the sample movie,
# then checks the PNG frames against known pixels and against the pixels the
# player natives give for the same frames, and the copy on the simulated phone.
# Usage: main_job_test.sh ROOT BUILD MOVIE CHECKER_CLASSPATH JAVA
set -e
ROOT=$1 BUILD=$2 MOVIE=$3 CP=$4 JAVA=$5
WORK=$(mktemp -d /tmp/vantrel-e2e.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cp "$MOVIE" "$WORK/small.swf"
FRAMES=6
# The device-font text of the sample's field is checked unless
# VANTREL_E2E_FIELD_TEXT=0 (a machine whose fonts draw nothing in the box).
FIELD_TEXT=${VANTREL_E2E_FIELD_TEXT:-1}

# From the movie's folder, with a relative run folder, as a user would type it,
# at the default size (240 x 320).
out=$(cd "$WORK" && VANTREL_SKIP_BUILD=1 VANTREL_BUILD_DIR="$BUILD" VANTREL_RUN_DIR=run \
      sh "$ROOT/scripts/run.sh" --fast --frames $FRAMES small.swf 2>&1) || {
    echo "$out"; echo "FAIL: the main job failed"; exit 1; }
echo "$out"
echo "$out" | grep -q "^Movie: .*small.swf (6 frames, 166 ms a frame), player 240 x 320$" || {
    echo "FAIL: movie line"; exit 1; }
echo "$out" | grep -q "^Frames shown: $FRAMES$" || { echo "FAIL: frames shown line"; exit 1; }
echo "$out" | grep -q "^PNG frames: $FRAMES in " || { echo "FAIL: PNG frames line"; exit 1; }
echo "$out" | grep -q "^Phone: Orvex Demo Phone (ID:3, USB) got /Themes/small.swf$" || {
    echo "FAIL: phone line"; exit 1; }
cmp "$WORK/small.swf" "$WORK/run/phones/OX2026-0001/storage/Themes/small.swf" || {
    echo "FAIL: the file on the phone differs"; exit 1; }

# Known pixels of the sample (tests/e2e/make_sample.cpp lays it out), as
# frame x y ARGB: the gradient's two plain ends; a white glyph stem of the
# embedded-font title; the panel's outline and fill; the ball at x 20 on its
# track in frame 1 and at x 170 in frame 6; the lossless bitmap's four
# quadrants; the round shape's fill and outline; the button's up state.
PIXELS="1 5 5 FF14285A  1 5 315 FF5AB4DC
        1 35 40 FFFFFFFF
        1 120 60 FF302050  1 24 83 FFFFFFFF
        1 35 150 FFE03050  1 185 150 FF263C70  6 185 150 FFE03050  6 35 150 FF263C70
        1 30 200 FFD02020  1 50 200 FF20A030  1 30 220 FF2040C0  1 50 220 FFF8F8F8
        1 190 215 FFF8D030  1 190 185 FF803010
        1 120 281 FF30B060  6 120 281 FF30B060"
# The device-font field ("Frame 1", then "Frame 6") inside the white panel.
[ "$FIELD_TEXT" = 1 ] && PIXELS="$PIXELS  ink 1 32 69 208 97  ink 6 32 69 208 97"
LD_LIBRARY_PATH="$BUILD/lib" "$JAVA" -cp "$CP" -Djava.library.path="$BUILD/lib" \
    FramesMatchPlayer "$WORK/small.swf" 240 320 $FRAMES "$WORK/run/frames" $PIXELS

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
rm -rf "$WORK/run/phones/OX2026-0001/storage/Themes" "$WORK/run/frames"
out=$(cd "$WORK/run" && HALBREK_DEVICES="$WORK/run/phones" env -u LD_LIBRARY_PATH \
      "$APP/launcher" -Djava.library.path="$APP/lib" --out "$WORK/run/frames" --fast --frames 2 \
      --size 120x160 "$WORK/small.swf" 2>&1) || { echo "$out"; echo "FAIL: the run folder alone does not run"; exit 1; }
echo "$out" | grep -q "^Phone: Orvex Demo Phone (ID:3, USB) got /Themes/small.swf$" || {
    echo "$out"; echo "FAIL: phone line from the run folder alone"; exit 1; }
# At half size: the ball's middle in frame 1, the button's up state.
LD_LIBRARY_PATH="$BUILD/lib" "$JAVA" -cp "$CP" -Djava.library.path="$BUILD/lib" \
    FramesMatchPlayer "$WORK/small.swf" 120 160 2 "$WORK/run/frames" 1 17 75 FFE03050  2 60 140 FF30B060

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
