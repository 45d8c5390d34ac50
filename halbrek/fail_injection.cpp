/*
 * Decides whether a library call should fail on purpose, from rules parsed out of a text.
 * FailInjection_Check counts the call under a mutex, loads the rules from HALB_FAIL if none were
 * loaded yet, and looks for a match. Rules and counters share one global state, so loading also
 * restarts the counting.
 */
#include "halbrek/fail_injection.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Indexed by HalbFunction, so the order must follow that enum.
const char* const kFunctionNames[HALBFN_COUNT] = {
    "HALBInitialize",       "HALBTerminate",       "HALBOpenDM",
    "HALBReleaseDM",        "HALBQueryDeviceCount", "HALBQueryDevices",
    "HALBReleaseDevices",   "HALBRescanDevices",   "HALBSetDeviceNotify",
    "HALBOpenFS",           "HALBReleaseFS",       "HALBSetCurrentFolder",
    "HALBCreateFolder",     "HALBCopyFile",        "HALBInstallApplication",
};

enum { kMaxRules = 128 };

struct FailRule {
    HalbFunction fn;
    uint32_t call;   /* 1-based call number, 0 for every call */
    uint32_t code;
};

struct FailState {
    pthread_mutex_t lock;
    bool loaded;
    uint32_t ruleCount;
    FailRule rules[kMaxRules];
    uint32_t calls[HALBFN_COUNT];
};

// Statically initialised, so the lock works before any setup call.
FailState g_fail = {PTHREAD_MUTEX_INITIALIZER, false, 0, {}, {}};

bool FailInjection_ParseNumber(const char* text, size_t len, uint32_t* out)
{
    char buf[24];
    if (len == 0 || len >= sizeof buf)
        return false;
    memcpy(buf, text, len);
    buf[len] = 0;
    char* end = NULL;
    // Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0. A minus sign is refused
    // below because strtoul would accept it and wrap the value.
    unsigned long v = strtoul(buf, &end, 0);
    if (*end != 0 || buf[0] == '-')
        return false;
    *out = (uint32_t)v;
    return true;
}

/* Parses one "Name[#n]=code" entry of len bytes. */
bool FailInjection_ParseRule(const char* text, size_t len, FailRule* rule)
{
    const char* eq = (const char*)memchr(text, '=', len);
    if (eq == NULL)
        return false;
    size_t nameLen = (size_t)(eq - text);
    const char* hash = (const char*)memchr(text, '#', nameLen);
    rule->call = 0;
    if (hash != NULL) {
        // "#0" is refused because 0 already stands for every call. "HALBCopyFile#2=0x80400004"
        // gives call 2 and a name length of 12.
        if (!FailInjection_ParseNumber(hash + 1, (size_t)(eq - hash - 1), &rule->call) || rule->call == 0)
            return false;
        nameLen = (size_t)(hash - text);
    }
    if (!FailInjection_ParseNumber(eq + 1, len - (size_t)(eq + 1 - text), &rule->code))
        return false;
    for (int f = 0; f < HALBFN_COUNT; f++) {
        if (strlen(kFunctionNames[f]) == nameLen && memcmp(kFunctionNames[f], text, nameLen) == 0) {
            rule->fn = (HalbFunction)f;
            return true;
        }
    }
    return false;
}

// The caller must hold the lock.
void FailInjection_LoadLocked(const char* rules)
{
    g_fail.loaded = true;
    g_fail.ruleCount = 0;
    memset(g_fail.calls, 0, sizeof g_fail.calls);
    if (rules == NULL)
        return;
    const char* p = rules;
    while (*p != 0) {
        // Neighbouring separators give a length of 0, which is skipped.
        size_t len = strcspn(p, ",; \t\r\n");
        FailRule rule;
        if (len > 0 && g_fail.ruleCount < kMaxRules && FailInjection_ParseRule(p, len, &rule))
            g_fail.rules[g_fail.ruleCount++] = rule;
        p += len;
        if (*p != 0)
            p++;
    }
}

} // namespace

void FailInjection_Load(const char* rules)
{
    pthread_mutex_lock(&g_fail.lock);
    FailInjection_LoadLocked(rules);
    pthread_mutex_unlock(&g_fail.lock);
}

uint32_t FailInjection_Check(HalbFunction fn)
{
    pthread_mutex_lock(&g_fail.lock);
    if (!g_fail.loaded)
        FailInjection_LoadLocked(getenv("HALB_FAIL"));
    uint32_t call = ++g_fail.calls[fn];
    uint32_t code = 0;
    /* A rule for this very call wins over a rule for every call. */
    for (uint32_t i = 0; i < g_fail.ruleCount; i++) {
        const FailRule* r = &g_fail.rules[i];
        if (r->fn != fn)
            continue;
        // The match ends the search even when its code is 0: with "HALBOpenFS=5,HALBOpenFS#2=0"
        // calls 1 and 3 return 5 and call 2 returns 0.
        if (r->call == call) {
            code = r->code;
            break;
        }
        // Among rules for every call, the first with a nonzero code stays.
        if (r->call == 0 && code == 0)
            code = r->code;
    }
    pthread_mutex_unlock(&g_fail.lock);
    return code;
}
