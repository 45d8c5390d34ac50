// The user's language and locale-dependent time formatting, as the desktop
// host port asks for them: a language identifier (primary language in the
// low 10 bits, sublanguage above) and the current local time rendered in the
// user's locale for times.
#ifndef VANTREL_PORT_KERNEL_HOST_LOCALE_H
#define VANTREL_PORT_KERNEL_HOST_LOCALE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#include <windows.h>
#else
// Language identifier of the user's locale settings (LC_ALL, LC_MESSAGES,
// then LANG); English (United States) when none is set or the locale is C
// or POSIX, and the neutral language 0 for a language not known here.
uint16_t GetUserDefaultLangID(void);
#endif

// The identifier for a locale name such as "de_CH.UTF-8" or "pt_BR": an
// unknown language gives primary language 0, a known language without a
// territory its default sublanguage, and an unknown territory sublanguage 0.
uint16_t HostLocale_LangIdFromName(const char* name);

enum HostTimeFormat {
    HOST_TIME_LONG_DATE = 0,   // the locale's date with weekday and month in words
    HOST_TIME_SHORT_DATE = 1,  // the locale's date representation
    HOST_TIME_TIME = 2         // the locale's time representation
};

// Writes the current local time in the given form, zero-terminated, into out
// (at most size bytes with the terminator) using the time conventions of the
// user's environment. Returns the length written; 0 and an empty string when
// it does not fit.
size_t HostLocale_FormatNow(HostTimeFormat format, char* out, size_t size);

#endif
