// Kernel clock services over POSIX: CLOCK_MONOTONIC for the tick counter,
// CLOCK_REALTIME and the C library's zone rules for local time and biases.
#include "port/kernel/host_clock.h"

#include <time.h>

namespace {

const int64_t kProbeStepSeconds = 30 * 24 * 3600;  // about a month
const int kProbeMonths = 12;

bool HostClock_LocalAt(int64_t utcSeconds, struct tm* out) {
    time_t t = (time_t)utcSeconds;
    return localtime_r(&t, out) != nullptr;
}

int32_t HostClock_BiasOf(const struct tm& local) {
    return (int32_t)(-local.tm_gmtoff / 60);
}

// Looks up to a year either side of the instant for local time whose
// daylight-saving flag equals wantDst; the first one found gives its bias.
bool HostClock_ProbeBias(int64_t utcSeconds, int wantDst, int32_t* bias) {
    for (int k = 1; k <= kProbeMonths; ++k) {
        for (int sign = -1; sign <= 1; sign += 2) {
            struct tm local;
            if (HostClock_LocalAt(utcSeconds + sign * k * kProbeStepSeconds, &local) &&
                (local.tm_isdst > 0) == (wantDst != 0)) {
                *bias = HostClock_BiasOf(local);
                return true;
            }
        }
    }
    return false;
}

}  // namespace

uint32_t GetTickCount(void) {
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        return 0;
    }
    uint64_t ms = (uint64_t)ts.tv_sec * 1000u + (uint64_t)(ts.tv_nsec / 1000000);
    return (uint32_t)ms;
}

void GetLocalTime(SYSTEMTIME* out) {
    if (out == nullptr) {
        return;
    }
    struct timespec ts;
    struct tm local = {};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t t = ts.tv_sec;
    localtime_r(&t, &local);
    out->wYear = (uint16_t)(local.tm_year + 1900);
    out->wMonth = (uint16_t)(local.tm_mon + 1);
    out->wDayOfWeek = (uint16_t)local.tm_wday;
    out->wDay = (uint16_t)local.tm_mday;
    out->wHour = (uint16_t)local.tm_hour;
    out->wMinute = (uint16_t)local.tm_min;
    out->wSecond = (uint16_t)(local.tm_sec > 59 ? 59 : local.tm_sec);  // a leap second reads as 59
    out->wMilliseconds = (uint16_t)(ts.tv_nsec / 1000000);
}

int32_t HostClock_StandardBiasAt(int64_t utcSeconds) {
    tzset();
    struct tm local;
    if (!HostClock_LocalAt(utcSeconds, &local)) {
        return (int32_t)(timezone / 60);
    }
    if (local.tm_isdst <= 0) {
        return HostClock_BiasOf(local);
    }
    int32_t bias;
    if (HostClock_ProbeBias(utcSeconds, 0, &bias)) {
        return bias;
    }
    return (int32_t)(timezone / 60);  // a zone that keeps daylight time all year
}

uint32_t GetTimeZoneInformation(TIME_ZONE_INFORMATION* out) {
    if (out == nullptr) {
        return TIME_ZONE_ID_INVALID;
    }
    int64_t now = (int64_t)time(nullptr);
    out->Bias = HostClock_StandardBiasAt(now);
    out->StandardBias = 0;
    out->DaylightBias = 0;
    struct tm local;
    if (!HostClock_LocalAt(now, &local)) {
        return TIME_ZONE_ID_UNKNOWN;
    }
    if (local.tm_isdst > 0) {
        out->DaylightBias = HostClock_BiasOf(local) - out->Bias;
        return TIME_ZONE_ID_DAYLIGHT;
    }
    int32_t daylight;
    if (HostClock_ProbeBias(now, 1, &daylight)) {
        out->DaylightBias = daylight - out->Bias;
        return TIME_ZONE_ID_STANDARD;
    }
    return TIME_ZONE_ID_UNKNOWN;
}
