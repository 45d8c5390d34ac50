/*
 * The fifteen library functions over the simulated phones. One lock guards
 * the library's state: the initialise count, the device-management sessions
 * with their callbacks, and the file-system connections. Callbacks run on
 * the notification thread without the lock, so they may call back in.
 */
#include "halbrek/halbrek.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "halbrek/device_scan.h"
#include "halbrek/fail_injection.h"
#include "halbrek/notifier.h"
#include "halbrek/phone_storage.h"
#include "halbrek/utf.h"

namespace {

/* The library's own limits; running out of them reports not enough memory. */
enum { kMaxDmSessions = 4, kMaxFsConnections = 8 };

/* Handles carry a kind, a running tag (so that a released handle stays
 * invalid when its slot is reused) and the slot number plus one. */
const uint32_t kDmKind = 0x0D000000u;
// The kind fills the whole top byte, so a file-system handle passed to a device-management call
// fails the kind test even when its tag and slot would fit.
const uint32_t kFsKind = 0x0F000000u;

// A slot is free exactly when handle is 0. Notify may be NULL in a live session, which then takes
// no part in notification.
struct DmSession {
    HALBHandle handle;
    HALBDeviceNotifyProc notify;
};

// A slot with handle 0 is free. The serial is kept rather than a disk path, so each call can check
// again that the phone is still there.
struct FsConnection {
    HALBHandle handle;
    char serial[256];
    char folder[kPhonePathBytes];   /* current folder, "" for the root */
};

// The state is read and changed under lock. The notifier holds a pointer to the same mutex, so its
// waits release the library for other calls.
struct Library {
    pthread_mutex_t lock;
    uint32_t initCount;
    uint32_t nextTag;
    DmSession dm[kMaxDmSessions];
    FsConnection fs[kMaxFsConnections];
    Notifier notifier;
};

// Declared ahead of g_lib because the initialiser stores its address, while its body reads g_lib.
uint32_t Halb_CollectCallbacks(HALBDeviceNotifyProc* out, uint32_t max);

// The values follow the field order of Library and then of Notifier. Tags start at 1, no session
// or connection is open, and no thread runs until a callback is registered.
Library g_lib = {
    PTHREAD_MUTEX_INITIALIZER, 0, 1, {}, {},
    {&g_lib.lock, PTHREAD_COND_INITIALIZER, PTHREAD_COND_INITIALIZER, Halb_CollectCallbacks, NULL, 0},
};

/* Holds the library lock for one call. */
struct HalbLock {
    // The mutex is a default one, so a function that holds this lock must not call another that
    // takes it, such as Halb_CheckDm.
    HalbLock() { pthread_mutex_lock(&g_lib.lock); }
    ~HalbLock() { pthread_mutex_unlock(&g_lib.lock); }
    HalbLock(const HalbLock&) = delete;
    HalbLock& operator=(const HalbLock&) = delete;
};

// Runs with the lock held, from the notification thread. A function registered in two sessions is
// written twice and so is called twice for each event.
uint32_t Halb_CollectCallbacks(HALBDeviceNotifyProc* out, uint32_t max)
{
    uint32_t n = 0;
    for (const DmSession& s : g_lib.dm) {
        if (s.handle != 0 && s.notify != NULL && n < max)
            out[n++] = s.notify;
    }
    return n;
}

// Needs the lock, since it advances the shared tag. Tags run from 1 to 0xFFFF and then start again
// at 1. The first device-management handle, with tag 1 in slot 0, is 0x0D000101; the same slot
// with tag 2 gives 0x0D000201.
HALBHandle Halb_MakeHandle(uint32_t kind, uint32_t slot)
{
    uint32_t tag = g_lib.nextTag++ & 0xFFFFu;
    if (g_lib.nextTag > 0xFFFFu)
        g_lib.nextTag = 1;
    return kind | (tag << 8) | (slot + 1);
}

/* The slot of a live handle of the given kind, or -1. */
int Halb_SlotOf(HALBHandle h, uint32_t kind, int count)
{
    if ((h & 0xFF000000u) != kind)
        return -1;
    // The low byte is the slot plus one, so 0x0D000103 gives slot 2. A low byte of 0 gives -1,
    // which the range test turns away along with slots past the table.
    int slot = (int)(h & 0xFFu) - 1;
    return (slot >= 0 && slot < count) ? slot : -1;
}

DmSession* Halb_FindDm(HALBHandle h)
{
    int slot = Halb_SlotOf(h, kDmKind, kMaxDmSessions);
    // The slot alone proves nothing, because it may have been reused. Comparing the whole handle
    // also compares the tag: after 0x0D000101 is released and the slot is given out as 0x0D000201,
    // the old value no longer matches.
    return (slot >= 0 && g_lib.dm[slot].handle == h) ? &g_lib.dm[slot] : NULL;
}

FsConnection* Halb_FindFs(HALBHandle h)
{
    int slot = Halb_SlotOf(h, kFsKind, kMaxFsConnections);
    return (slot >= 0 && g_lib.fs[slot].handle == h) ? &g_lib.fs[slot] : NULL;
}

// Uses the same test as Halb_CollectCallbacks, so the thread is stopped just when there would be
// nothing left to collect. The lock must be held.
bool Halb_AnyCallback()
{
    for (const DmSession& s : g_lib.dm) {
        if (s.handle != 0 && s.notify != NULL)
            return true;
    }
    return false;
}

/* Checks a device-management handle; the lock must be held. On success *out
 * is its session. */
HALBResult Halb_UseDm(HALBHandle hDM, DmSession** out)
{
    // The initialise count is tested first, so after the last terminate a caller learns that the
    // library is down rather than that its handle is bad.
    if (g_lib.initCount == 0)
        return EHALB_NOT_INITIALIZED;
    DmSession* s = Halb_FindDm(hDM);
    if (s == NULL)
        return EHALB_INVALID_HANDLE;
    *out = s;
    return 0;
}

/* The same check for calls that go on without the lock. */
HALBResult Halb_CheckDm(HALBHandle hDM)
{
    // The session pointer is dropped on purpose: once the lock is released another thread may free
    // the slot, so only the verdict may leave this function.
    HalbLock lock;
    DmSession* s;
    return Halb_UseDm(hDM, &s);
}

/* After a callback went away: no callback left stops the thread, otherwise
 * a pass under way ends before the caller goes on. */
void Halb_CallbacksChanged()
{
    // Both branches can release the lock while they wait. Callers must finish their changes to the
    // session first and must not rely on its contents afterwards.
    if (!Halb_AnyCallback())
        Notifier_Stop(&g_lib.notifier);
    else
        Notifier_WaitIdle(&g_lib.notifier);
}

// Called with the lock held, when the initialise count has reached 0.
void Halb_Shutdown()
{
    // The tables are cleared before the thread is stopped because the stop releases the lock while
    // joining. Another thread may initialise again and open sessions in that gap, and clearing
    // later would wipe them.
    memset(g_lib.dm, 0, sizeof g_lib.dm);
    memset(g_lib.fs, 0, sizeof g_lib.fs);
    Notifier_Stop(&g_lib.notifier);
}

/* Checks a file-system handle; the lock must be held. */
HALBResult Halb_UseFs(HALBHandle hFS, FsConnection** out)
{
    if (g_lib.initCount == 0)
        return EHALB_NOT_INITIALIZED;
    FsConnection* c = Halb_FindFs(hFS);
    if (c == NULL)
        return EHALB_INVALID_HANDLE;
    *out = c;
    return 0;
}

/* Checks the connection a file-system call is made on. On success *out is
 * the connection and *phoneFolder its phone's folder. */
HALBResult Halb_UseConnection(HALBHandle hFS, FsConnection** out, char* phoneFolder, size_t size)
{
    FsConnection* c;
    if (HALBResult r = Halb_UseFs(hFS, &c))
        return r;
    // Checked on every call, since a phone can go away between calls. The connection is not
    // released when its phone is missing, so the same handle works again once the phone is back.
    if (!DeviceScan_PhoneFolder(c->serial, phoneFolder, size) || !DeviceScan_IsPresent(c->serial))
        return EHALB_CONNECTION_LOST;
    *out = c;
    return 0;
}

/* 0 when the phone path names a folder, else errno's view of it. */
int Halb_FolderState(const char* phoneFolder, const char* phonePath)
{
    char disk[4096];
    struct stat st;
    // A path that does not fit the buffer is reported with the errno value that stat uses for
    // names that are too long, so callers handle both alike.
    if (!PhoneStorage_DiskPath(phoneFolder, phonePath, disk, sizeof disk))
        return ENAMETOOLONG;
    if (stat(disk, &st) != 0)
        return errno;
    // Something that exists but is no folder, such as a plain file, gives ENOTDIR. Callers can
    // therefore treat every non-zero value as a failure and single out EACCES.
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

HALBResult Halb_PcPath(const HALBChar* path, char* out, size_t size)
{
    // Text that cannot be converted and text that does not fit in size both come back as an
    // invalid parameter.
    return Utf_Utf16ToUtf8(path, out, size) ? 0 : EHALB_INVALID_PARAMETER;
}

/* The result of copying a file onto the phone; calls differ only in what a
 * refused target means to them. */
HALBResult Halb_CopyResult(CopyStatus status, HALBResult targetDenied)
{
    // There is no default case: COPY_FAILED, and a value outside the list, end at the unknown
    // error below.
    switch (status) {
    case COPY_OK:
        return 0;
    case COPY_SOURCE_MISSING:
        return EHALB_FILE_NOT_FOUND;
    case COPY_SOURCE_DENIED:
        return EHALB_FILE_NO_PERMISSION_ON_PC;
    case COPY_TARGET_EXISTS:
        return EHALB_FILE_ALREADY_EXIST;
    case COPY_TARGET_DENIED:
        return targetDenied;
    case COPY_DEVICE_FULL:
        return EHALB_MEMORY_FULL;
    case COPY_FAILED:
        break;
    }
    return EHALB_UNKNOWN_ERROR_DEVICE;
}

} // namespace

extern "C" {

HALB_API HALBResult HALBInitialize(uint32_t dwVersion, void* pReserved1, void* pReserved2)
{
    // Every entry point asks for an injected failure before anything else. A non-zero value is
    // returned as the result, with no state touched and no argument examined.
    if (HALBResult injected = FailInjection_Check(HALBFN_INITIALIZE))
        return injected;
    if (dwVersion != HALB_INTERFACE_VERSION)
        return EHALB_UNSUPPORTED_API_VERSION;
    if (pReserved1 != NULL || pReserved2 != NULL)
        return EHALB_INVALID_PARAMETER;
    HalbLock lock;
    // Initialise calls are counted, not merged, so each successful one needs its own HALBTerminate
    // before the library shuts down.
    g_lib.initCount++;
    return 0;
}

HALB_API HALBResult HALBTerminate(uint32_t dwReserved)
{
    (void)dwReserved;
    if (HALBResult injected = FailInjection_Check(HALBFN_TERMINATE))
        return injected;
    HalbLock lock;
    if (g_lib.initCount == 0)
        return EHALB_NOT_INITIALIZED;
    // After two initialise calls the first terminate takes the count from 2 to 1 and leaves all
    // handles valid; the second reaches 0 and drops every session and connection. The shutdown may
    // release the lock for a while but holds it again on return, so the HalbLock destructor still
    // unlocks a held mutex.
    if (--g_lib.initCount == 0)
        Halb_Shutdown();
    return 0;
}

HALB_API HALBResult HALBOpenDM(HALBHandle* phDM)
{
    if (HALBResult injected = FailInjection_Check(HALBFN_OPEN_DM))
        return injected;
    HalbLock lock;
    if (g_lib.initCount == 0)
        return EHALB_NOT_INITIALIZED;
    if (phDM == NULL)
        return EHALB_INVALID_POINTER;
    // The first free slot is taken. The search and the claim happen under one lock, so two threads
    // cannot get the same slot.
    for (uint32_t slot = 0; slot < kMaxDmSessions; slot++) {
        if (g_lib.dm[slot].handle == 0) {
            g_lib.dm[slot].handle = Halb_MakeHandle(kDmKind, slot);
            // A new session starts without a callback, and opening one does not start the
            // notification thread.
            g_lib.dm[slot].notify = NULL;
            *phDM = g_lib.dm[slot].handle;
            return 0;
        }
    }
    return EHALB_NOT_ENOUGH_MEMORY;
}

HALB_API HALBResult HALBReleaseDM(HALBHandle hDM)
{
    if (HALBResult injected = FailInjection_Check(HALBFN_RELEASE_DM))
        return injected;
    HalbLock lock;
    DmSession* s;
    if (HALBResult r = Halb_UseDm(hDM, &s))
        return r;
    // Remembered before the fields are cleared, because releasing a session that never had a
    // callback changes nothing for the thread and need not wait for it.
    bool hadCallback = s->notify != NULL;
    // The slot is freed before Halb_CallbacksChanged runs, so that the released callback is no
    // longer counted there and cannot be collected for a later pass.
    s->handle = 0;
    s->notify = NULL;
    if (hadCallback)
        Halb_CallbacksChanged();
    return 0;
}

HALB_API HALBResult HALBQueryDeviceCount(HALBHandle hDM, uint32_t* pdwCount)
{
    if (HALBResult injected = FailInjection_Check(HALBFN_QUERY_DEVICE_COUNT))
        return injected;
    // The lock is held for the handle check only. The scan that follows works on its own list, so
    // other calls can go on while the folder is read.
    if (HALBResult r = Halb_CheckDm(hDM))
        return r;
    if (pdwCount == NULL)
        return EHALB_INVALID_POINTER;
    PhoneList phones;
    if (!DeviceScan_ListPhones(&phones))
        return EHALB_NOT_ENOUGH_MEMORY;
    *pdwCount = phones.count;
    DeviceScan_FreePhones(&phones);
    return 0;
}

HALB_API HALBResult HALBQueryDevices(HALBHandle hDM, uint32_t* pdwCount, DeviceEntry* pDevices)
{
    if (HALBResult injected = FailInjection_Check(HALBFN_QUERY_DEVICES))
        return injected;
    if (HALBResult r = Halb_CheckDm(hDM))
        return r;
    // On entry *pdwCount is the room in pDevices. A NULL array is accepted only with a count of 0,
    // in which case nothing is written to it.
    if (pdwCount == NULL || (pDevices == NULL && *pdwCount > 0))
        return EHALB_INVALID_POINTER;
    PhoneList phones;
    if (!DeviceScan_ListPhones(&phones))
        return EHALB_NOT_ENOUGH_MEMORY;
    /* Phones may have come or gone since the count: fill what fits. */
    uint32_t n = phones.count < *pdwCount ? phones.count : *pdwCount;
    for (uint32_t i = 0; i < n; i++) {
        // Room for 2 with 3 phones present fills two entries and reports 2; room for 5 reports 3.
        // If an entry fails, those filled before it are cleared again and *pdwCount keeps its
        // value, so the caller has nothing to release after an error.
        if (!DeviceScan_FillEntry(phones.serials[i], &pDevices[i])) {
            for (uint32_t j = 0; j < i; j++)
                DeviceScan_ClearEntry(&pDevices[j]);
            DeviceScan_FreePhones(&phones);
            return EHALB_NOT_ENOUGH_MEMORY;
        }
    }
    DeviceScan_FreePhones(&phones);
    *pdwCount = n;
    return 0;
}

// Takes no session handle and does not test the initialise count, so entries can still be released
// after HALBTerminate.
HALB_API HALBResult HALBReleaseDevices(uint32_t dwCount, DeviceEntry* pDevices)
{
    if (HALBResult injected = FailInjection_Check(HALBFN_RELEASE_DEVICES))
        return injected;
    // Releasing an empty result is allowed: NULL with a count of 0 succeeds, NULL with a larger
    // count is an error.
    if (pDevices == NULL)
        return dwCount == 0 ? 0 : EHALB_INVALID_POINTER;
    for (uint32_t i = 0; i < dwCount; i++)
        DeviceScan_ClearEntry(&pDevices[i]);
    return 0;
}

HALB_API HALBResult HALBRescanDevices(HALBHandle hDM, uint32_t dwReserved)
{
    if (HALBResult injected = FailInjection_Check(HALBFN_RESCAN_DEVICES))
        return injected;
    // The handle is judged before dwReserved, so a bad handle with a non-zero reserved value
    // reports the handle.
    if (HALBResult r = Halb_CheckDm(hDM))
        return r;
    if (dwReserved != 0)
        return EHALB_INVALID_PARAMETER;
    /* The device list is read afresh on every query; a rescan only checks
     * that it can be read. */
    PhoneList phones;
    if (!DeviceScan_ListPhones(&phones))
        return EHALB_NOT_ENOUGH_MEMORY;
    DeviceScan_FreePhones(&phones);
    return 0;
}

HALB_API HALBResult HALBSetDeviceNotify(HALBHandle hDM, uint32_t dwAction, HALBDeviceNotifyProc pfnNotify)
{
    if (HALBResult injected = FailInjection_Check(HALBFN_SET_DEVICE_NOTIFY))
        return injected;
    HalbLock lock;
    DmSession* s;
    if (HALBResult r = Halb_UseDm(hDM, &s))
        return r;
    if (pfnNotify == NULL)
        return EHALB_INVALID_POINTER;
    if (dwAction == HALB_NOTIFY_REGISTER) {
        // Kept for the failure path: if the thread cannot be started, the session goes back to its
        // earlier callback, or to none.
        HALBDeviceNotifyProc before = s->notify;
        s->notify = pfnNotify;
        // Does nothing when the thread already runs for another session. The lock is held
        // throughout, so a pass cannot collect the new callback before the outcome is known.
        if (!Notifier_Start(&g_lib.notifier)) {
            s->notify = before;
            return EHALB_NOT_ENOUGH_MEMORY;
        }
        return 0;
    }
    if (dwAction == HALB_NOTIFY_UNREGISTER) {
        // Only the function now registered can be taken off. As NULL was refused above, a session
        // without a callback also ends here with an invalid parameter.
        if (s->notify != pfnNotify)
            return EHALB_INVALID_PARAMETER;
        s->notify = NULL;
        // On return the removed callback is no longer running, unless this call was itself made
        // from a callback, where waiting would never end.
        Halb_CallbacksChanged();
        return 0;
    }
    return EHALB_INVALID_PARAMETER;
}

HALB_API HALBResult HALBOpenFS(const char* pstrSerialNumber, uint32_t* pdwMedium, HALBHandle* phFS, int32_t* piDeviceID)
{
    if (HALBResult injected = FailInjection_Check(HALBFN_OPEN_FS))
        return injected;
    {
        // A short first look, so that an uninitialised library is reported before bad pointers.
        // The lock is then dropped for the disk work below.
        HalbLock lock;
        if (g_lib.initCount == 0)
            return EHALB_NOT_INITIALIZED;
    }
    if (pstrSerialNumber == NULL || pdwMedium == NULL || phFS == NULL || piDeviceID == NULL)
        return EHALB_INVALID_POINTER;
    if (!DeviceScan_IsPresent(pstrSerialNumber))
        return EHALB_DEVICE_NOT_FOUND;
    DeviceEntry entry;
    if (!DeviceScan_FillEntry(pstrSerialNumber, &entry))
        return EHALB_NOT_ENOUGH_MEMORY;
    const ConnectionEntry* via = NULL;
    for (uint32_t i = 0; i < entry.dwConnectionCount; i++) {
        const ConnectionEntry* c = &entry.pConnections[i];
        // The device ID must match, and a medium of 0 accepts any. With connections (3, medium 1)
        // and (3, medium 2), asking for ID 3 with medium 0 takes the first, and with medium 2 the
        // second.
        if (c->iDeviceID == *piDeviceID && (*pdwMedium == 0 || c->dwMedium == *pdwMedium)) {
            via = c;
            break;
        }
    }
    // Copied out now because via points into the entry, whose connections are released on the next
    // line. After that via may only be compared with NULL.
    uint32_t medium = via != NULL ? via->dwMedium : 0;
    DeviceScan_ClearEntry(&entry);
    if (via == NULL)
        return EHALB_NO_CONNECTION_VIA_MEDIA;

    char phoneFolder[4096];
    char storage[4096];
    if (!DeviceScan_PhoneFolder(pstrSerialNumber, phoneFolder, sizeof phoneFolder) ||
        !PhoneStorage_DiskPath(phoneFolder, "", storage, sizeof storage))
        return EHALB_CONNECTION_FAILED;
    // The phone's storage folder is made on first use. One left by an earlier connection gives
    // EEXIST, which is fine.
    if (mkdir(storage, 0755) != 0 && errno != EEXIST)
        return EHALB_CONNECTION_FAILED;

    HalbLock lock;
    // Tested again because another thread may have terminated the library while the lock was free.
    // Without this a connection could be left open in a library that is shut down.
    if (g_lib.initCount == 0)
        return EHALB_NOT_INITIALIZED;
    for (uint32_t slot = 0; slot < kMaxFsConnections; slot++) {
        FsConnection* c = &g_lib.fs[slot];
        if (c->handle == 0) {
            c->handle = Halb_MakeHandle(kFsKind, slot);
            strcpy(c->serial, pstrSerialNumber);   /* valid serials are shorter than 256 */
            // New connections begin at the root. The outputs are written only once a slot is
            // found, and *pdwMedium then names the medium actually chosen, even if 0 was asked
            // for.
            c->folder[0] = 0;
            *phFS = c->handle;
            *pdwMedium = medium;
            return 0;
        }
    }
    return EHALB_NOT_ENOUGH_MEMORY;
}

HALB_API HALBResult HALBReleaseFS(HALBHandle hFS)
{
    if (HALBResult injected = FailInjection_Check(HALBFN_RELEASE_FS))
        return injected;
    HalbLock lock;
    FsConnection* c;
    if (HALBResult r = Halb_UseFs(hFS, &c))
        return r;
    // Zeroing the record sets handle to 0, which frees the slot, and also drops the serial and the
    // current folder.
    memset(c, 0, sizeof *c);
    return 0;
}

HALB_API HALBResult HALBSetCurrentFolder(HALBHandle hFS, const HALBChar* pstrFolder)
{
    if (HALBResult injected = FailInjection_Check(HALBFN_SET_CURRENT_FOLDER))
        return injected;
    HalbLock lock;
    FsConnection* c;
    char phoneFolder[4096];
    if (HALBResult r = Halb_UseConnection(hFS, &c, phoneFolder, sizeof phoneFolder))
        return r;
    if (pstrFolder == NULL)
        return EHALB_INVALID_PARAMETER;
    char folder[kPhonePathBytes];
    // The new path is worked out from the present current folder into a separate buffer, so a
    // failure at any step below leaves the connection where it was.
    switch (PhoneStorage_ResolvePath(c->folder, pstrFolder, folder, sizeof folder)) {
    case PATH_INVALID:
        return EHALB_FOLDER_NAME_INVALID;
    case PATH_TOO_LONG:
        return EHALB_FOLDER_PATH_TOO_LONG;
    case PATH_OK:
        break;
    }
    int state = Halb_FolderState(phoneFolder, folder);
    if (state == EACCES)
        return EHALB_FOLDER_NO_PERMISSION;
    // A missing folder and a file of that name both end here; only a refused permission has its
    // own result.
    if (state != 0)
        return EHALB_CURRENT_FOLDER_NOT_FOUND;
    // Fits, because both buffers hold kPhonePathBytes.
    strcpy(c->folder, folder);
    return 0;
}

HALB_API HALBResult HALBCreateFolder(HALBHandle hFS, const HALBChar* pstrName, uint32_t dwReserved)
{
    if (HALBResult injected = FailInjection_Check(HALBFN_CREATE_FOLDER))
        return injected;
    HalbLock lock;
    FsConnection* c;
    char phoneFolder[4096];
    if (HALBResult r = Halb_UseConnection(hFS, &c, phoneFolder, sizeof phoneFolder))
        return r;
    if (pstrName == NULL || dwReserved != 0)
        return EHALB_INVALID_PARAMETER;
    char name[kPhonePathBytes];
    if (!PhoneStorage_CheckName(pstrName, name, sizeof name))
        return EHALB_FOLDER_NAME_INVALID;
    // The current folder may have been removed since it was set. Looking first gives that case its
    // own result before the length of the new path is judged.
    if (Halb_FolderState(phoneFolder, c->folder) != 0)
        return EHALB_CURRENT_FOLDER_NOT_FOUND;
    char path[kPhonePathBytes];
    char disk[4096];
    if (!PhoneStorage_Join(c->folder, name, path, sizeof path) ||
        !PhoneStorage_DiskPath(phoneFolder, path, disk, sizeof disk))
        return EHALB_FOLDER_PATH_TOO_LONG;
    if (mkdir(disk, 0755) == 0)
        return 0;
    switch (errno) {
    // mkdir gives EEXIST for anything already at that path, so a plain file with the name also
    // counts as an existing folder.
    case EEXIST:
        return EHALB_FOLDER_ALREADY_EXIST;
    case EACCES:
    case EPERM:
    case EROFS:
        return EHALB_FOLDER_NO_PERMISSION;
    // Still possible after the check above, if the folder disappears between the check and mkdir.
    case ENOENT:
    case ENOTDIR:
        return EHALB_CURRENT_FOLDER_NOT_FOUND;
    case ENAMETOOLONG:
        return EHALB_FOLDER_PATH_TOO_LONG;
    default:
        return EHALB_UNKNOWN_ERROR_DEVICE;
    }
}

HALB_API HALBResult HALBCopyFile(HALBHandle hFS, uint32_t dwOptions, const HALBChar* pstrFileName,
                                 const HALBChar* pstrFilePath, const HALBChar* pstrTargetPath)
{
    if (HALBResult injected = FailInjection_Check(HALBFN_COPY_FILE))
        return injected;
    HalbLock lock;
    FsConnection* c;
    char phoneFolder[4096];
    if (HALBResult r = Halb_UseConnection(hFS, &c, phoneFolder, sizeof phoneFolder))
        return r;
    // The copy direction must be given and bits outside these two are refused.
    // HALB_COPY_NO_OVERWRITE alone therefore fails, as does an options value of 0.
    const uint32_t known = HALB_COPY_TO_DEVICE | HALB_COPY_NO_OVERWRITE;
    if (pstrFileName == NULL || pstrFilePath == NULL || pstrTargetPath == NULL ||
        (dwOptions & HALB_COPY_TO_DEVICE) == 0 || (dwOptions & ~known) != 0)
        return EHALB_INVALID_PARAMETER;
    char name[kPhonePathBytes];
    if (!PhoneStorage_CheckName(pstrFileName, name, sizeof name))
        return EHALB_FILE_NAME_INVALID;

    char pcPath[4096];
    char source[4096];
    if (HALBResult r = Halb_PcPath(pstrFilePath, pcPath, sizeof pcPath))
        return r;
    struct stat st;
    // The PC path may name the file itself or the folder that holds it. With the name b.bin, a
    // path /home/a.bin that is a file is read and stored as b.bin, while a folder /home gives the
    // source /home/b.bin.
    if (stat(pcPath, &st) == 0 && S_ISREG(st.st_mode)) {
        strcpy(source, pcPath);
    } else if (snprintf(source, sizeof source, "%s/%s", pcPath, name) >= (int)sizeof source) {
        return EHALB_FILE_NOT_FOUND;
    }

    // Either slash at the start makes the target absolute. An empty target counts as relative, and
    // a relative one needs a current folder that still exists.
    bool relative = pstrTargetPath[0] != '/' && pstrTargetPath[0] != '\\';
    if (relative && Halb_FolderState(phoneFolder, c->folder) != 0)
        return EHALB_CURRENT_FOLDER_NOT_FOUND;
    char target[kPhonePathBytes];
    switch (PhoneStorage_ResolvePath(c->folder, pstrTargetPath, target, sizeof target)) {
    case PATH_INVALID:
        return EHALB_FOLDER_NOT_FOUND;
    case PATH_TOO_LONG:
        return EHALB_FOLDER_PATH_TOO_LONG;
    case PATH_OK:
        break;
    }
    char full[kPhonePathBytes];
    char targetDisk[4096];
    // The joined path is built only to check that folder and name together fit the phone's limit;
    // the copy itself gets the folder and the name separately.
    if (!PhoneStorage_Join(target, name, full, sizeof full) ||
        !PhoneStorage_DiskPath(phoneFolder, target, targetDisk, sizeof targetDisk))
        return EHALB_FOLDER_PATH_TOO_LONG;
    int state = Halb_FolderState(phoneFolder, target);
    if (state == EACCES)
        return EHALB_FOLDER_NO_PERMISSION;
    if (state != 0)
        return EHALB_FOLDER_NOT_FOUND;

    // The lock stays held during the copy, so the connection cannot be released meanwhile, and
    // other calls that need the lock wait. The last argument is true unless HALB_COPY_NO_OVERWRITE
    // was given.
    CopyStatus copied = PhoneStorage_CopyIn(source, targetDisk, name, (dwOptions & HALB_COPY_NO_OVERWRITE) == 0);
    return Halb_CopyResult(copied, EHALB_FOLDER_NO_PERMISSION);
}

HALB_API HALBResult HALBInstallApplication(HALBHandle hFS, uint32_t dwType, const HALBChar* const* ppstrFiles,
                                           uint32_t dwOptions, const HALBChar* pstrPath, uint32_t dwReserved)
{
    if (HALBResult injected = FailInjection_Check(HALBFN_INSTALL_APPLICATION))
        return injected;
    HalbLock lock;
    FsConnection* c;
    char phoneFolder[4096];
    if (HALBResult r = Halb_UseConnection(hFS, &c, phoneFolder, sizeof phoneFolder))
        return r;
    const uint32_t known = HALB_INSTALL_FROM_PC | HALB_INSTALL_REPLACE;
    // A package is one file and a described application two; 0 marks an unknown type and is
    // refused just below. Exactly this many pointers are read from ppstrFiles.
    uint32_t fileCount = dwType == HALB_INSTALL_PACKAGE ? 1 : dwType == HALB_INSTALL_DESCRIBED ? 2 : 0;
    if (fileCount == 0 || ppstrFiles == NULL || pstrPath == NULL || dwReserved != 0 ||
        (dwOptions & HALB_INSTALL_FROM_PC) == 0 || (dwOptions & ~known) != 0)
        return EHALB_INVALID_PARAMETER;
    for (uint32_t i = 0; i < fileCount; i++) {
        if (ppstrFiles[i] == NULL)
            return EHALB_INVALID_PARAMETER;
    }

    char names[2][kPhonePathBytes];
    char sources[2][4096];
    char pcPath[4096];
    if (HALBResult r = Halb_PcPath(pstrPath, pcPath, sizeof pcPath))
        return r;
    struct stat st;
    if (stat(pcPath, &st) != 0 || !S_ISDIR(st.st_mode))
        return EHALB_FOLDER_NOT_FOUND;
    // All names and sources are checked before the phone is touched, so a missing second file is
    // noticed while the first is still uncopied.
    for (uint32_t i = 0; i < fileCount; i++) {
        if (!PhoneStorage_CheckName(ppstrFiles[i], names[i], sizeof names[i]))
            return EHALB_FILE_NAME_INVALID;
        if (snprintf(sources[i], sizeof sources[i], "%s/%s", pcPath, names[i]) >= (int)sizeof sources[i] ||
            stat(sources[i], &st) != 0 || !S_ISREG(st.st_mode))
            return EHALB_FILE_NOT_FOUND;
    }

    char apps[4096];
    if (!PhoneStorage_DiskPath(phoneFolder, "apps", apps, sizeof apps))
        return EHALB_UNKNOWN_ERROR_DEVICE;
    // The apps folder is created by the first install; later ones find it and go on.
    if (mkdir(apps, 0755) != 0 && errno != EEXIST)
        return (errno == EACCES || errno == EPERM || errno == EROFS) ? EHALB_FILE_NO_PERMISSION
                                                                      : EHALB_UNKNOWN_ERROR_DEVICE;
    bool replace = (dwOptions & HALB_INSTALL_REPLACE) != 0;
    if (!replace) {
        /* Refuse before copying anything, so that nothing is half installed. */
        for (uint32_t i = 0; i < fileCount; i++) {
            char target[4096];
            // lstat does not follow links, so a link whose target is gone still counts as an
            // existing file.
            if (snprintf(target, sizeof target, "%s/%s", apps, names[i]) < (int)sizeof target &&
                lstat(target, &st) == 0)
                return EHALB_FILE_ALREADY_EXIST;
        }
    }
    for (uint32_t i = 0; i < fileCount; i++) {
        // Overwriting is allowed here in both cases: either replacement was asked for, or the loop
        // above found none of the names in use.
        CopyStatus copied = PhoneStorage_CopyIn(sources[i], apps, names[i], true);
        if (HALBResult r = Halb_CopyResult(copied, EHALB_FILE_NO_PERMISSION))
            return r;
    }
    return 0;
}

} // extern "C"
