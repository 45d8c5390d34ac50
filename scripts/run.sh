#!/bin/sh
# The main job: sets up and builds the system, assembles a run folder (the
# launcher with its jars, a "jre" beside it, the native libraries and a folder
# of simulated phones) and starts the launcher with a theme movie, which is
# previewed frame by frame into PNG files and copied onto a phone.
#
#   sh scripts/run.sh [options] [movie.swf]     (see --help)
#
# Options and the movie come in any order; relative paths, also those of the
# variables below, are taken from the directory the command is started in.
# VANTREL_SKIP_BUILD=1 uses an existing build; VANTREL_BUILD_DIR and
# VANTREL_RUN_DIR choose the folders, VANTREL_JDK the 32-bit runtime.
set -e
ME="sh scripts/run.sh"
CALLER=$(pwd)
ROOT=$(cd "$(dirname "$0")/.." && pwd)

usage() {
    cat <<EOF
Usage: $ME [options] [movie.swf]

Previews a theme movie (an uncompressed SWF of version 4 or lower) frame by
frame as the phone's player shows it, writes the frames as PNG files and
copies the movie onto a simulated phone. Without a movie the shipped sample
(samples/sample.swf) is played.

Options:
  --size WxH     player size in pixels, each 1 to 4096 (default 240x320)
  --frames N     how many frames to step, 1 or more (default: each frame of
                 the movie once)
  --write LIST   which frames become PNG files: all (the default), none, or
                 frame numbers and ranges separated by commas, such as 1,4-6
  --fast         step as fast as possible, not at the movie's frame rate
  -h, --help     show this help and exit

The frames are written to <run folder>/frames/frame-NNNN.png, the run folder
being run/ of the source tree or VANTREL_RUN_DIR.
EOF
}

fail() {
    echo "run.sh: $1" >&2
    echo "Try '$ME --help'." >&2
    exit 2
}

absolute() {
    case $1 in
        /*) echo "$1" ;;
        *) echo "$CALLER/$1" ;;
    esac
}

is_count() {
    case $1 in
        ''|*[!0-9]*) return 1 ;;
    esac
    [ ${#1} -le 9 ] && [ "$1" -ge 1 ]
}

is_size() {
    w=${1%%[xX]*}
    h=${1#*[xX]}
    [ "$w" != "$1" ] && is_count "$w" && is_count "$h" && [ "$w" -le 4096 ] && [ "$h" -le 4096 ]
}

is_frame_list() {
    case $1 in
        all|none) return 0 ;;
        ''|,*|*,|*,,*) return 1 ;;
    esac
    rest=$1
    while [ -n "$rest" ]; do
        part=${rest%%,*}
        if [ "$part" = "$rest" ]; then rest=""; else rest=${rest#*,}; fi
        from=${part%%-*}
        to=${part#*-}
        is_count "$from" && is_count "$to" && [ "$from" -le "$to" ] || return 1
    done
}

# Everything is checked before anything is built.
MOVIE=""
ARGS=""
while [ $# -gt 0 ]; do
    case $1 in
        -h|--help)
            usage
            exit 0 ;;
        --size)
            [ $# -ge 2 ] || fail "--size needs a value (WIDTHxHEIGHT, such as 240x320)"
            is_size "$2" || fail "--size wants WIDTHxHEIGHT with each 1 to 4096, such as 240x320, not '$2'"
            ARGS="$ARGS --size $2"
            shift 2 ;;
        --frames)
            [ $# -ge 2 ] || fail "--frames needs a value (a number of frames, 1 or more)"
            is_count "$2" || fail "--frames wants a number of frames, 1 or more, not '$2'"
            ARGS="$ARGS --frames $2"
            shift 2 ;;
        --write)
            [ $# -ge 2 ] || fail "--write needs a value (all, none, or frames such as 1,4-6)"
            is_frame_list "$2" || fail "--write wants all, none, or frame numbers and ranges such as 1,4-6, not '$2'"
            ARGS="$ARGS --write $2"
            shift 2 ;;
        --fast)
            ARGS="$ARGS --fast"
            shift ;;
        --)
            shift
            [ $# -le 1 ] || fail "one movie at a time, not '$1' and '$2'"
            if [ $# -eq 1 ]; then
                [ -z "$MOVIE" ] || fail "one movie at a time, not '$MOVIE' and '$1'"
                MOVIE=$1
                shift
            fi ;;
        -*)
            fail "unknown option '$1'" ;;
        *)
            [ -z "$MOVIE" ] || fail "one movie at a time, not '$MOVIE' and '$1'"
            MOVIE=$1
            shift ;;
    esac
done
[ -z "$MOVIE" ] || MOVIE=$(absolute "$MOVIE")

BUILD=$(absolute "${VANTREL_BUILD_DIR:-$ROOT/build}")
RUN=$(absolute "${VANTREL_RUN_DIR:-$ROOT/run}")
JDK=$(absolute "${VANTREL_JDK:-/usr/lib/jvm/java-17-openjdk-i386}")

if [ -z "$VANTREL_SKIP_BUILD" ]; then
    sh "$ROOT/scripts/setup.sh"
    cmake -S "$ROOT" -B "$BUILD" >/dev/null
    cmake --build "$BUILD" -j"$(nproc)" --target launcher lumarind dravel halbrek java_classes >/dev/null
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

# The user's locale stays as it is: the desktop phone answers its language
# and dates. Only when it does not give UTF-8 characters is the character
# category set, so that the virtual machine can name any file: to the same
# language's UTF-8 form when installed, else C.UTF-8. A user's LC_ALL would
# override that, so its value moves to LANG, where it still decides every
# other category.
utf8_charmap() {
    if command -v locale >/dev/null 2>&1; then
        charmap=$(locale charmap 2>/dev/null)
    else
        charmap=${LC_ALL:-${LC_CTYPE:-$LANG}}
        charmap=${charmap#*.}
    fi
    case $charmap in
        UTF-8|utf8|UTF8|utf-8|UTF-8@*|utf8@*) return 0 ;;
    esac
    return 1
}
if ! utf8_charmap; then
    current=${LC_ALL:-${LC_CTYPE:-$LANG}}
    language=${current%%[.@]*}
    if [ -n "$LC_ALL" ]; then
        LANG=$LC_ALL
        export LANG
        unset LC_ALL LC_COLLATE LC_MESSAGES LC_MONETARY LC_NUMERIC LC_TIME LC_PAPER LC_NAME \
              LC_ADDRESS LC_TELEPHONE LC_MEASUREMENT LC_IDENTIFICATION
    fi
    LC_CTYPE=C.UTF-8
    case $language in
        ''|C|POSIX) ;;
        *) if [ "$(LC_ALL=$language.UTF-8 locale charmap 2>/dev/null)" = UTF-8 ]; then
               LC_CTYPE=$language.UTF-8
           fi ;;
    esac
    export LC_CTYPE
fi

cd "$RUN"
status=0
# shellcheck disable=SC2086  # ARGS holds checked words without spaces
HALBREK_DEVICES=$RUN/phones LD_LIBRARY_PATH=$APP/lib \
    "$APP/launcher" --out "$RUN/frames" $ARGS ${MOVIE:+"$MOVIE"} || status=$?
SHOWN=${MOVIE:-$APP/samples/sample.swf}
if [ -f "$PHONE/storage/Themes/$(basename "$SHOWN")" ]; then
    echo "On the phone: $PHONE/storage/Themes/$(basename "$SHOWN")"
fi
exit $status
