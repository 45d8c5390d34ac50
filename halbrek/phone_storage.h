/* A simulated phone's file system: phone paths resolved inside the phone's
 * "storage" folder, and files copied in from the PC. */
#ifndef HALBREK_PHONE_STORAGE_H
#define HALBREK_PHONE_STORAGE_H

#include <stddef.h>

#include "halbrek/halbrek.h"

/* Room for a phone path in UTF-8: the longest phone path is 255 UTF-16
 * units, each at most three bytes. */
enum { kPhonePathBytes = 1024, kPhonePathMaxUnits = 255 };

enum PathStatus {
    PATH_OK,
    PATH_INVALID,    /* a bad name, or ".." above the root */
    PATH_TOO_LONG,
};

/* Resolves path against the current folder (both phone paths relative to
 * the root, "" being the root itself) into out. A leading '/' or '\' starts
 * at the root; "." stays, ".." goes up. */
PathStatus PhoneStorage_ResolvePath(const char* current, const HALBChar* path, char* out, size_t outSize);

/* Converts one file or folder name to UTF-8 into out; false when it is
 * empty, "." or "..", holds a separator or a character phones refuse, or is
 * too long. */
bool PhoneStorage_CheckName(const HALBChar* name, char* out, size_t outSize);

/* Joins folder and name into a phone path; false when it gets too long. */
bool PhoneStorage_Join(const char* folder, const char* name, char* out, size_t outSize);

/* The PC path of a phone path of the phone whose folder is phoneFolder. */
bool PhoneStorage_DiskPath(const char* phoneFolder, const char* phonePath, char* out, size_t outSize);

enum CopyStatus {
    COPY_OK,
    COPY_SOURCE_MISSING,
    COPY_SOURCE_DENIED,
    COPY_TARGET_EXISTS,
    COPY_TARGET_DENIED,
    COPY_DEVICE_FULL,
    COPY_FAILED,
};

/* Copies the PC file source into the folder targetFolder (a PC path) as
 * name. The file appears whole or not at all; an existing file is replaced
 * only with overwrite, an existing folder never. */
CopyStatus PhoneStorage_CopyIn(const char* source, const char* targetFolder, const char* name, bool overwrite);

#endif
