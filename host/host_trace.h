// The host port's trace: one function for every step it reports. Silent
// unless the environment variable LUMARIND_TRACE is set: "-" writes to
// standard error, any other value names a file the lines are appended to.
#ifndef LUMARIND_HOST_HOST_TRACE_H
#define LUMARIND_HOST_HOST_TRACE_H

#if defined(__GNUC__)
#define HOST_TRACE_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define HOST_TRACE_FORMAT
#endif

void Host_Trace(const char* format, ...) HOST_TRACE_FORMAT;

#endif
