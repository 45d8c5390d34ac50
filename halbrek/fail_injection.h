/* Injected failures: the HALB_FAIL setting makes a function return a given
 * code without doing anything, on every call or only on its n-th call. */
#ifndef HALBREK_FAIL_INJECTION_H
#define HALBREK_FAIL_INJECTION_H

#include <stdint.h>

enum HalbFunction {
    HALBFN_INITIALIZE,
    HALBFN_TERMINATE,
    HALBFN_OPEN_DM,
    HALBFN_RELEASE_DM,
    HALBFN_QUERY_DEVICE_COUNT,
    HALBFN_QUERY_DEVICES,
    HALBFN_RELEASE_DEVICES,
    HALBFN_RESCAN_DEVICES,
    HALBFN_SET_DEVICE_NOTIFY,
    HALBFN_OPEN_FS,
    HALBFN_RELEASE_FS,
    HALBFN_SET_CURRENT_FOLDER,
    HALBFN_CREATE_FOLDER,
    HALBFN_COPY_FILE,
    HALBFN_INSTALL_APPLICATION,
    HALBFN_COUNT
};

/* Replaces the rules with those in the text ("Name=code" or "Name#n=code",
 * separated by commas, semicolons or blanks; unknown names and malformed
 * entries are skipped) and restarts the call counts. NULL clears them. */
void FailInjection_Load(const char* rules);

/* Counts one call of fn and returns the code to fail it with, or 0. The
 * rules come from HALB_FAIL on the first call unless Load ran before. */
uint32_t FailInjection_Check(HalbFunction fn);

#endif
