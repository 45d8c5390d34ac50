// The launcher's log: printf-style lines to standard error, written only
// while the log is on (it always is) and when the process has a
// standard-error handle.
#pragma once

#include <stdarg.h>

// Characters written; 0 when the log is off or there is no standard error.
int Log_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int Log_VPrintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// Asked of the system once; the answer is kept for the process.
int Log_HasStderr(void);
