// Clock and calendar services of the kernel, in the shape the desktop host
// port calls them: a wrapping millisecond tick counter, the local time broken
// into fields, and the time-zone bias.
#ifndef VANTREL_PORT_KERNEL_HOST_CLOCK_H
#define VANTREL_PORT_KERNEL_HOST_CLOCK_H

#include <stdint.h>

#include "port/kernel/win32_types.h"

#if defined(_WIN32)
#include <windows.h>
#else

// Local date and time broken into fields; month 1..12, day of week 0..6 with
// 0 = Sunday.
struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME is eight 16-bit fields");

// Biases are minutes with UTC = local time + bias: a zone one hour east of
// UTC has Bias -60. Bias is the zone's standard offset; DaylightBias is what
// daylight-saving time adds to it.
struct TIME_ZONE_INFORMATION {
    int32_t Bias;
    int32_t StandardBias;
    int32_t DaylightBias;
};

enum {
    TIME_ZONE_ID_UNKNOWN = 0,
    TIME_ZONE_ID_STANDARD = 1,
    TIME_ZONE_ID_DAYLIGHT = 2,
    TIME_ZONE_ID_INVALID = 0xFFFFFFFFu
};

// Milliseconds of a monotonic clock as a u32: wraps after about 49.7 days.
uint32_t GetTickCount(void);

void GetLocalTime(SYSTEMTIME* out);

// Fills the zone's biases as they are now; returns whether daylight-saving
// time is in force (TIME_ZONE_ID_DAYLIGHT), not (TIME_ZONE_ID_STANDARD), or
// the zone has no daylight-saving time (TIME_ZONE_ID_UNKNOWN).
uint32_t GetTimeZoneInformation(TIME_ZONE_INFORMATION* out);

#endif  // !_WIN32

// The standard bias in minutes of the local zone as it stands at the given
// instant (seconds since 1970 UTC), whether or not daylight-saving time is in
// force then. GetTimeZoneInformation uses it with the current time.
int32_t HostClock_StandardBiasAt(int64_t utcSeconds);

#endif
