/*
 * Formats printf-style messages to standard output and flushes after each one.
 */
#include "connectivity/dravel_log.h"

#include <stdarg.h>
#include <stdio.h>

void DravelLog_Line(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}
