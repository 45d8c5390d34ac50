// Language identifiers from POSIX locale names, and time formatting through
// a locale object of the environment's LC_TIME settings (the process's own
// locale is left as it is: the JVM we live in owns it).
#include "port/kernel/host_locale.h"

#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace {

const uint16_t kEnglishUnitedStates = 0x0409;

struct LanguageEntry {
    const char* iso;        // ISO 639 code as it appears in locale names
    uint16_t primary;       // primary language identifier
    uint16_t defaultSub;    // sublanguage when the name has no territory
};

// Primary language identifiers of the languages a phone may be set to.
const LanguageEntry kLanguages[] = {
    {"ar", 0x01, 1}, {"bg", 0x02, 1}, {"ca", 0x03, 1}, {"zh", 0x04, 2}, {"cs", 0x05, 1},
    {"da", 0x06, 1}, {"de", 0x07, 1}, {"el", 0x08, 1}, {"en", 0x09, 1}, {"es", 0x0A, 1},
    {"fi", 0x0B, 1}, {"fr", 0x0C, 1}, {"he", 0x0D, 1}, {"hu", 0x0E, 1}, {"is", 0x0F, 1},
    {"it", 0x10, 1}, {"ja", 0x11, 1}, {"ko", 0x12, 1}, {"nl", 0x13, 1}, {"no", 0x14, 1},
    {"nb", 0x14, 1}, {"nn", 0x14, 2}, {"pl", 0x15, 1}, {"pt", 0x16, 2}, {"ro", 0x18, 1},
    {"ru", 0x19, 1}, {"hr", 0x1A, 1}, {"sr", 0x1A, 1}, {"sk", 0x1B, 1}, {"sq", 0x1C, 1},
    {"sv", 0x1D, 1}, {"th", 0x1E, 1}, {"tr", 0x1F, 1}, {"ur", 0x20, 1}, {"id", 0x21, 1},
    {"uk", 0x22, 1}, {"be", 0x23, 1}, {"sl", 0x24, 1}, {"et", 0x25, 1}, {"lv", 0x26, 1},
    {"lt", 0x27, 1}, {"fa", 0x29, 1}, {"vi", 0x2A, 1}, {"hy", 0x2B, 1}, {"az", 0x2C, 1},
    {"eu", 0x2D, 1}, {"mk", 0x2F, 1}, {"af", 0x36, 1}, {"ka", 0x37, 1}, {"fo", 0x38, 1},
    {"hi", 0x39, 1}, {"ms", 0x3E, 1}, {"kk", 0x3F, 1}, {"sw", 0x41, 1},
};

struct TerritoryEntry {
    uint16_t primary;
    const char* territory;  // ISO 3166 code as it appears in locale names
    uint16_t sub;
};

const TerritoryEntry kTerritories[] = {
    {0x04, "TW", 1}, {0x04, "CN", 2}, {0x04, "HK", 3}, {0x04, "SG", 4}, {0x04, "MO", 5},
    {0x07, "DE", 1}, {0x07, "CH", 2}, {0x07, "AT", 3}, {0x07, "LU", 4}, {0x07, "LI", 5},
    {0x09, "US", 1}, {0x09, "GB", 2}, {0x09, "AU", 3}, {0x09, "CA", 4}, {0x09, "NZ", 5},
    {0x09, "IE", 6}, {0x09, "ZA", 7}, {0x09, "JM", 8}, {0x09, "BZ", 10}, {0x09, "TT", 11},
    {0x09, "ZW", 12}, {0x09, "PH", 13}, {0x09, "IN", 16}, {0x09, "MY", 17}, {0x09, "SG", 18},
    {0x0A, "ES", 3}, {0x0A, "MX", 2}, {0x0A, "GT", 4}, {0x0A, "CR", 5}, {0x0A, "PA", 6},
    {0x0A, "DO", 7}, {0x0A, "VE", 8}, {0x0A, "CO", 9}, {0x0A, "PE", 10}, {0x0A, "AR", 11},
    {0x0A, "EC", 12}, {0x0A, "CL", 13}, {0x0A, "UY", 14}, {0x0A, "PY", 15}, {0x0A, "BO", 16},
    {0x0C, "FR", 1}, {0x0C, "BE", 2}, {0x0C, "CA", 3}, {0x0C, "CH", 4}, {0x0C, "LU", 5},
    {0x0C, "MC", 6}, {0x10, "IT", 1}, {0x10, "CH", 2}, {0x13, "NL", 1}, {0x13, "BE", 2},
    {0x14, "NO", 1}, {0x16, "BR", 1}, {0x16, "PT", 2}, {0x1D, "SE", 1}, {0x1D, "FI", 2},
};

uint16_t HostLocale_MakeLangId(uint16_t primary, uint16_t sub) {
    return (uint16_t)((sub << 10) | (primary & 0x3FF));
}

// Copies the run of letters at *p (at most size - 1 of them) and advances.
void HostLocale_TakeLetters(const char** p, char* out, size_t size) {
    size_t n = 0;
    while (((**p >= 'a' && **p <= 'z') || (**p >= 'A' && **p <= 'Z'))) {
        if (n + 1 < size) {
            out[n++] = **p;
        }
        ++*p;
    }
    out[n] = '\0';
}

bool HostLocale_EqualsIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char ca = (*a >= 'A' && *a <= 'Z') ? (char)(*a + 32) : *a;
        char cb = (*b >= 'A' && *b <= 'Z') ? (char)(*b + 32) : *b;
        if (ca != cb) {
            return false;
        }
        if (ca == '\0') {
            return true;
        }
    }
}

// The first of the variables that decide the language and holds a name.
const char* HostLocale_UserLocaleName(void) {
    const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* var : vars) {
        const char* value = getenv(var);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return nullptr;
}

// The C library knows the locale's short date only, so the long date is
// made from it: the same order of day, month and year, with the month and
// the weekday in words; a date written in the language's own script (as
// Japanese, Chinese and Korean dates are) keeps that script and numbers.
void HostLocale_LongDatePattern(const char* shortDate, char* out, size_t size) {
    const char* order = "mdy";
    bool nativeScript = false;
    bool dotAfterDay = false;
    for (const char* p = shortDate; *p != '\0'; ++p) {
        nativeScript = nativeScript || (unsigned char)*p >= 0x80;
    }
    for (const char* p = shortDate; *p != '\0'; ++p) {
        if (*p != '%' || p[1] == '\0') {
            continue;
        }
        const char* field = p + 1;
        while (*field == '-' || *field == '_' || *field == '0' || *field == 'E' || *field == 'O') {
            ++field;
        }
        if (*field == 'd' || *field == 'e') {
            order = "dmy";
            dotAfterDay = field[1] == '.';
        } else if (*field == 'Y' || *field == 'y' || *field == 'F' || *field == 'C') {
            order = "ymd";
        } else if (*field != 'm' && *field != 'b' && *field != 'h' && *field != 'B') {
            continue;
        }
        break;
    }
    if (nativeScript) {
        size_t n = 0;
        for (const char* p = shortDate; *p != '\0' && n + 3 < size; ++p) {
            if (p[0] == '%' && (p[1] == 'd' || p[1] == 'm')) {
                out[n++] = '%';
                out[n++] = '-';
                out[n++] = *++p;
            } else if (p[0] == '%' && p[1] == 'y') {
                out[n++] = '%';
                out[n++] = 'Y';
                ++p;
            } else {
                out[n++] = *p;
            }
        }
        out[n] = '\0';
        return;
    }
    const char* pattern = order[0] == 'm' ? "%A, %B %-d, %Y" : dotAfterDay ? "%A, %-d. %B %Y" : "%A %-d %B %Y";
    snprintf(out, size, "%s", pattern);
}

}  // namespace

uint16_t HostLocale_LangIdFromName(const char* name) {
    if (name == nullptr) {
        return 0;
    }
    const char* p = name;
    char language[8];
    char territory[8] = "";
    HostLocale_TakeLetters(&p, language, sizeof language);
    if (*p == '_' || *p == '-') {
        ++p;
        HostLocale_TakeLetters(&p, territory, sizeof territory);
    }
    for (const LanguageEntry& lang : kLanguages) {
        if (!HostLocale_EqualsIgnoringCase(lang.iso, language)) {
            continue;
        }
        if (territory[0] == '\0') {
            return HostLocale_MakeLangId(lang.primary, lang.defaultSub);
        }
        for (const TerritoryEntry& t : kTerritories) {
            if (t.primary == lang.primary && HostLocale_EqualsIgnoringCase(t.territory, territory)) {
                return HostLocale_MakeLangId(lang.primary, t.sub);
            }
        }
        // Only the languages with several national forms care about territory.
        bool hasForms = false;
        for (const TerritoryEntry& t : kTerritories) {
            hasForms = hasForms || t.primary == lang.primary;
        }
        return HostLocale_MakeLangId(lang.primary, hasForms ? 0 : lang.defaultSub);
    }
    return 0;
}

uint16_t GetUserDefaultLangID(void) {
    const char* name = HostLocale_UserLocaleName();
    if (name == nullptr || strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0 ||
        strncmp(name, "C.", 2) == 0) {
        return kEnglishUnitedStates;
    }
    return HostLocale_LangIdFromName(name);  // neutral (0) for a language not known here
}

size_t HostLocale_FormatNow(HostTimeFormat format, char* out, size_t size) {
    if (out == nullptr || size == 0) {
        return 0;
    }
    out[0] = '\0';
    locale_t loc = newlocale(LC_TIME_MASK, "", (locale_t)0);
    if (loc == (locale_t)0) {
        loc = newlocale(LC_TIME_MASK, "C", (locale_t)0);
    }
    char longDate[64];
    const char* pattern = format == HOST_TIME_SHORT_DATE ? "%x" : "%X";
    if (format == HOST_TIME_LONG_DATE) {
        HostLocale_LongDatePattern(loc != (locale_t)0 ? nl_langinfo_l(D_FMT, loc) : "%m/%d/%y", longDate,
                                   sizeof longDate);
        pattern = longDate;
    }
    time_t now = time(nullptr);
    struct tm local;
    size_t n = 0;
    if (localtime_r(&now, &local) != nullptr) {
        n = loc != (locale_t)0 ? strftime_l(out, size, pattern, &local, loc) : strftime(out, size, pattern, &local);
    }
    if (n == 0) {
        out[0] = '\0';
    }
    if (loc != (locale_t)0) {
        freelocale(loc);
    }
    return n;
}
