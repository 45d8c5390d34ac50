/*
 * Turns phone paths and names from UTF-16 into checked UTF-8, maps them to paths on the PC and
 * copies PC files in. A phone path is relative to the root, has '/' between names and none at its
 * ends, and is the empty string for the root itself; resolving and joining both rely on that form.
 * The phone limit counts UTF-16 units while the buffers count bytes, so both are tested. No state
 * is kept between calls.
 */
#include "halbrek/phone_storage.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "halbrek/utf.h"

namespace {

bool PhoneStorage_IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

/* Characters no phone file system takes in a name. */
bool PhoneStorage_IsRefused(unsigned char c)
{
    // All refused characters are ASCII, and the bytes of a multi-byte UTF-8 character are 0x80 or
    // above, so testing byte by byte cannot hit the middle of a character.
    return c < 0x20 || c == 0x7F || strchr(":*?\"<>|", c) != NULL;
}

/* UTF-16 units of a UTF-8 text: one per lead byte, two for four-byte ones. */
size_t PhoneStorage_Units(const char* text)
{
    size_t n = 0;
    for (const unsigned char* p = (const unsigned char*)text; *p != 0; p++) {
        if ((*p & 0xC0) != 0x80)
            n += (*p >= 0xF0) ? 2 : 1;
    }
    return n;
}

} // namespace

PathStatus PhoneStorage_ResolvePath(const char* current, const HALBChar* path, char* out, size_t outSize)
{
    char text[kPhonePathBytes * 2];
    // A unit gives at most three bytes, so 682 units (2046 bytes) still fit and a failure up to
    // there means an unpaired surrogate. From 683 units on, a failure is reported as too long,
    // whatever its cause.
    if (!Utf_Utf16ToUtf8(path, text, sizeof text))
        return Utf_Utf16Length(path) * 3 >= sizeof text ? PATH_TOO_LONG : PATH_INVALID;
    char result[kPhonePathBytes * 2];
    size_t len = 0;
    const char* p = text;
    // A leading separator drops current. Otherwise the result starts as a copy of it, so an empty
    // path resolves to current itself.
    if (PhoneStorage_IsSeparator(*p)) {
        result[0] = 0;
    } else {
        len = strlen(current);
        if (len >= sizeof result)
            return PATH_TOO_LONG;
        memcpy(result, current, len + 1);
    }
    while (*p != 0) {
        while (PhoneStorage_IsSeparator(*p))
            p++;
        const char* start = p;
        while (*p != 0 && !PhoneStorage_IsSeparator(*p))
            p++;
        size_t n = (size_t)(p - start);
        // Doubled and trailing separators give empty parts, which are skipped like ".": "/a//b/"
        // becomes "a/b".
        if (n == 0 || (n == 1 && start[0] == '.'))
            continue;
        if (n == 2 && start[0] == '.' && start[1] == '.') {
            if (len == 0)
                return PATH_INVALID;
            // Cuts the last name, then the '/' before it: "a/b" becomes "a/" and then "a", while a
            // lone "a" becomes the empty root.
            while (len > 0 && result[len - 1] != '/')
                len--;
            if (len > 0)
                len--;
            result[len] = 0;
            continue;
        }
        for (size_t i = 0; i < n; i++) {
            if (PhoneStorage_IsRefused((unsigned char)start[i]))
                return PATH_INVALID;
        }
        // The two extra bytes are the separator and the terminator; the separator is counted even
        // at the root, where none is written.
        if (len + 1 + n + 1 > sizeof result)
            return PATH_TOO_LONG;
        if (len > 0)
            result[len++] = '/';
        memcpy(result + len, start, n);
        len += n;
        result[len] = 0;
    }
    // Only the finished path is held to the unit limit, so a path may run longer on the way if
    // ".." shortens it again. out is written on success only.
    if (PhoneStorage_Units(result) > kPhonePathMaxUnits || len + 1 > outSize)
        return PATH_TOO_LONG;
    memcpy(out, result, len + 1);
    return PATH_OK;
}

bool PhoneStorage_CheckName(const HALBChar* name, char* out, size_t outSize)
{
    if (!Utf_Utf16ToUtf8(name, out, outSize) || out[0] == 0)
        return false;
    if (strcmp(out, ".") == 0 || strcmp(out, "..") == 0)
        return false;
    for (const unsigned char* p = (const unsigned char*)out; *p != 0; p++) {
        if (PhoneStorage_IsSeparator((char)*p) || PhoneStorage_IsRefused(*p))
            return false;
    }
    return PhoneStorage_Units(out) <= kPhonePathMaxUnits;
}

bool PhoneStorage_Join(const char* folder, const char* name, char* out, size_t outSize)
{
    int n = folder[0] != 0 ? snprintf(out, outSize, "%s/%s", folder, name) : snprintf(out, outSize, "%s", name);
    // snprintf returns the length the whole text needs, so a value of outSize or more means that
    // out holds a cut text.
    return n >= 0 && (size_t)n < outSize && PhoneStorage_Units(out) <= kPhonePathMaxUnits;
}

bool PhoneStorage_DiskPath(const char* phoneFolder, const char* phonePath, char* out, size_t outSize)
{
    int n = phonePath[0] != 0 ? snprintf(out, outSize, "%s/storage/%s", phoneFolder, phonePath)
                              : snprintf(out, outSize, "%s/storage", phoneFolder);
    return n >= 0 && (size_t)n < outSize;
}

// The data goes into a temporary file first, which gets the final name once it is complete. It
// lies in the target folder so that rename and link stay within one file system.
CopyStatus PhoneStorage_CopyIn(const char* source, const char* targetFolder, const char* name, bool overwrite)
{
    char target[4096];
    char temp[4096];
    if (snprintf(target, sizeof target, "%s/%s", targetFolder, name) >= (int)sizeof target ||
        snprintf(temp, sizeof temp, "%s/.halbrek-copy-XXXXXX", targetFolder) >= (int)sizeof temp)
        return COPY_FAILED;

    int in = open(source, O_RDONLY);
    if (in < 0)
        return (errno == EACCES || errno == EPERM) ? COPY_SOURCE_DENIED
               : (errno == ENOENT || errno == ENOTDIR) ? COPY_SOURCE_MISSING
                                                       : COPY_FAILED;
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return COPY_SOURCE_MISSING;
    }
    struct stat existing;
    // lstat looks at the name itself, so a symbolic link counts as existing even when it leads
    // nowhere.
    if (lstat(target, &existing) == 0 && (!overwrite || S_ISDIR(existing.st_mode))) {
        close(in);
        return COPY_TARGET_EXISTS;
    }

    int outFd = mkstemp(temp);
    if (outFd < 0) {
        // close may change errno, so the reason mkstemp failed is kept first.
        int e = errno;
        close(in);
        return (e == EACCES || e == EPERM || e == EROFS) ? COPY_TARGET_DENIED
               : (e == ENOSPC || e == EDQUOT)             ? COPY_DEVICE_FULL
                                                          : COPY_FAILED;
    }
    CopyStatus status = COPY_OK;
    char buf[16384];
    for (;;) {
        ssize_t got = read(in, buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            status = COPY_FAILED;
            break;
        }
        if (got == 0)
            break;
        // write may take fewer bytes than it was given; the loop goes on from the first byte not
        // yet written.
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(outFd, buf + done, (size_t)(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0) {
                status = (errno == ENOSPC || errno == EDQUOT) ? COPY_DEVICE_FULL : COPY_FAILED;
                break;
            }
            done += put;
        }
        if (status != COPY_OK)
            break;
    }
    close(in);
    // mkstemp creates the file readable and writable by its owner alone, so the usual mode is set
    // here.
    if (fchmod(outFd, 0644) != 0 && status == COPY_OK)
        status = COPY_FAILED;
    // Some file systems report a failed write only at close, so the file gets its final name after
    // that.
    if (close(outFd) != 0 && status == COPY_OK)
        status = COPY_DEVICE_FULL;
    if (status == COPY_OK) {
        /* Without overwrite, link refuses a file that appeared meanwhile. */
        if (overwrite ? rename(temp, target) != 0 : link(temp, target) != 0)
            status = (errno == EEXIST) ? COPY_TARGET_EXISTS
                     : (errno == EACCES || errno == EPERM) ? COPY_TARGET_DENIED
                                                           : COPY_FAILED;
    }
    // link leaves the temporary name beside the new one, so it is removed even after success. A
    // successful rename has already taken it away.
    if (status != COPY_OK || !overwrite)
        unlink(temp);
    return status;
}
