#!/bin/sh
# Each argument is a linker map of a program or library that links the
# engine: libjpeg's own memory layer (jmemnobs, which calls malloc) must be
# absent, and jpeg_get_small must come from the engine's jpeg_mem.
status=0
for map in "$@"; do
    [ -f "$map" ] || { echo "no link map: $map"; status=1; continue; }
    if grep -q 'jmemnobs' "$map"; then
        echo "$map: libjpeg's malloc layer was linked:"
        grep -n 'jmemnobs' "$map" | head -5 | sed 's/^/    /'
        status=1
    fi
    if ! grep -q 'jpeg_mem\.cpp\.o' "$map"; then
        echo "$map: the engine's libjpeg memory layer was not linked"
        status=1
    fi
done
[ $status -eq 0 ] && echo "libjpeg runs on the engine's memory layer in: $*"
exit $status
