#include "host/host_trace.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

void Host_Trace(const char* format, ...) {
    // Read every time: tracing costs nothing more than this while it is off.
    const char* sink = getenv("LUMARIND_TRACE");
    if (sink == nullptr || sink[0] == '\0' || format == nullptr) {
        return;
    }
    bool toStderr = sink[0] == '-' && sink[1] == '\0';
    FILE* out = toStderr ? stderr : fopen(sink, "a");
    if (out == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    vfprintf(out, format, args);
    va_end(args);
    if (toStderr) {
        fflush(out);
    } else {
        fclose(out);
    }
}
