#!/bin/sh
# The main job: sets up and builds the system, assembles a run folder (the
# launcher with its jars, a "jre" beside it, the native libraries and a folder
# of simulated phones) and starts the launcher with a theme movie, which is
# previewed frame by frame into PNG files and copied onto a phone.
#
#   sh scripts/run.sh [movie.swf] [--size WxH] [--frames N] [--write LIST] [--fast]
#
# Without a movie the shipped sample is played. VANTREL_SKIP_BUILD=1 uses an
# existing build; VANTREL_BUILD_DIR and VANTREL_RUN_DIR choose the folders.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VANTREL_BUILD_DIR:-$ROOT/build}
RUN=${VANTREL_RUN_DIR:-$ROOT/run}
JDK=${VANTREL_JDK:-/usr/lib/jvm/java-17-openjdk-i386}

if [ -z "$VANTREL_SKIP_BUILD" ]; then
    sh "$ROOT/scripts/setup.sh"
    cmake -S "$ROOT" -B "$BUILD" >/dev/null
    cmake --build "$BUILD" -j"$(nproc)" --target launcher lumarind dravel halbrek java_classes >/dev/null
fi

# A movie path given first is made absolute before the launcher's folder
# becomes the working directory; everything else goes to the application.
MOVIE=""
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    MOVIE=$(cd "$(dirname "$1")" 2>/dev/null && pwd)/$(basename "$1") || MOVIE=$1
    [ -e "$MOVIE" ] || MOVIE=$1
    shift
fi

APP=$RUN/app
rm -rf "$APP" "$RUN/frames"
mkdir -p "$APP/lib" "$APP/samples" "$RUN/frames"
cp "$BUILD/bin/launcher" "$APP/"
cp "$BUILD/java/themes.jar" "$BUILD/java/m3g.jar" "$APP/"
ln -s "$JDK" "$APP/jre"
cp "$BUILD/lib/liblumarind.so" "$BUILD/lib/libdravel.so" "$BUILD/lib/libhalbrek.so" "$APP/lib/"
cp "$ROOT/samples/sample.swf" "$APP/samples/"

# One simulated phone on USB, made anew for every run.
PHONE=$RUN/phones/OX2026-0001
rm -rf "$RUN/phones"
mkdir -p "$PHONE/storage"
echo "3 USB Orvex Demo Phone" > "$PHONE/connections"

[ -n "$MOVIE" ] || MOVIE=$APP/samples/sample.swf
cd "$RUN"
status=0
HALBREK_DEVICES=$RUN/phones LD_LIBRARY_PATH=$APP/lib LC_ALL=${LC_ALL:-C.UTF-8} \
    "$APP/launcher" --out "$RUN/frames" "$@" "$MOVIE" || status=$?
if [ -f "$PHONE/storage/Themes/$(basename "$MOVIE")" ]; then
    echo "On the phone: $PHONE/storage/Themes/$(basename "$MOVIE")"
fi
exit $status
