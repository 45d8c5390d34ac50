/* Names of the connectivity library's result codes, as the bridge's error
 * lines print them. Each call names only the codes it can give. */
#ifndef DRAVEL_RESULT_NAMES_H
#define DRAVEL_RESULT_NAMES_H

#include <stddef.h>
#include <stdint.h>

enum HalbCall {
    HALBCALL_INITIALIZE = 1 << 0,
    HALBCALL_OPEN_DM = 1 << 1,
    HALBCALL_OPEN_FS = 1 << 2,
    HALBCALL_SET_CURRENT_FOLDER = 1 << 3,
    HALBCALL_CREATE_FOLDER = 1 << 4,
    HALBCALL_COPY_FILE = 1 << 5,
    HALBCALL_INSTALL_APPLICATION = 1 << 6,
};

/* Room the bridge gives a code's name. */
enum { kResultNameSize = 100 };

/* Writes the name of code as the call reports it into out, or the default
 * text for a code the call does not give. */
void ResultName_Format(uint32_t code, HalbCall call, char out[kResultNameSize]);

#endif
