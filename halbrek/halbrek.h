/*
 * Halbrek: the phone-connectivity library, as this machine simulates it.
 *
 * Phones are folders. The environment variable HALBREK_DEVICES names a
 * folder; each subfolder (names beginning with '.' are skipped) is one
 * connected phone named by its serial number. A phone's file "connections"
 * lists its connections, one a line:
 *     <device id> <IRDA|RS232|BLUETOOTH|USB> <device name in UTF-8>
 * and its subfolder "storage" is the phone's file system. Installed
 * applications land in "storage/apps". A notification thread notices phones
 * appearing and disappearing.
 *
 * Every function returns 0 or one of the EHALB_ codes below. The setting
 * HALB_FAIL="HALBOpenFS=0x80200000,HALBCopyFile#2=0x80400004" makes a
 * function fail with a code without doing anything: on every call, or only on
 * its n-th call with "#n".
 *
 * Texts: serial numbers are the folder names (bytes, NUL-terminated); device
 * names, folders and file names are NUL-terminated UTF-16. Phone paths use
 * '/' or '\' between folders; a leading separator starts at the phone's
 * root, anything else is relative to the connection's current folder.
 */
#ifndef HALBREK_HALBREK_H
#define HALBREK_HALBREK_H

#include <stddef.h>
#include <stdint.h>

#if defined(HALBREK_BUILD)
#define HALB_API __attribute__((visibility("default")))
#else
#define HALB_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t HALBResult;
typedef uint32_t HALBHandle;    /* 0 is never a valid handle */
typedef uint16_t HALBChar;      /* one UTF-16 code unit */

/* The interface version this library serves. */
#define HALB_INTERFACE_VERSION 10u

/* Media of a connection. */
#define HALB_MEDIUM_IRDA      2u
#define HALB_MEDIUM_RS232     4u
#define HALB_MEDIUM_BLUETOOTH 8u
#define HALB_MEDIUM_USB       16u

/* HALBSetDeviceNotify: what to do with the callback. */
#define HALB_NOTIFY_REGISTER   0u
#define HALB_NOTIFY_UNREGISTER 1u

/* Status words handed to the device callback. */
#define HALB_DEVICE_ARRIVED 1u
#define HALB_DEVICE_REMOVED 2u

/* HALBCopyFile options: the copy goes from the PC to the phone (required);
 * with NO_OVERWRITE an existing file on the phone is an error. */
#define HALB_COPY_TO_DEVICE   0x04u
#define HALB_COPY_NO_OVERWRITE 0x10u

/* HALBInstallApplication types and options. Type 1 installs one package
 * file; type 2 a descriptor followed by its package. Options: FROM_PC is
 * required; REPLACE lets an installed application be installed again. */
#define HALB_INSTALL_PACKAGE    1u
#define HALB_INSTALL_DESCRIBED  2u
#define HALB_INSTALL_FROM_PC    0x10u
#define HALB_INSTALL_REPLACE    0x10000u

/* Result codes. */
#define EHALB_INIT_FAILED                 0x80100000u
#define EHALB_INIT_FAILED_COM_INTERFACE   0x80100002u
#define EHALB_NOT_INITIALIZED             0x80100004u
#define EHALB_UNSUPPORTED_API_VERSION     0x80100005u
#define EHALB_NOT_SUPPORTED_MANUFACTURER  0x80100006u
#define EHALB_UNKNOWN_ERROR               0x80100010u
#define EHALB_UNKNOWN_ERROR_DEVICE        0x80100011u
#define EHALB_INVALID_POINTER             0x80100012u
#define EHALB_INVALID_PARAMETER           0x80100013u
#define EHALB_INVALID_HANDLE              0x80100014u
#define EHALB_NOT_ENOUGH_MEMORY           0x80100015u
#define EHALB_CANCELLED                   0x80100020u
#define EHALB_FAILED_TIMEOUT              0x80100022u
#define EHALB_NOT_SUPPORTED_DEVICE        0x80100023u
#define EHALB_DEVICE_NOT_FOUND            0x80200000u
#define EHALB_NO_CONNECTION_VIA_MEDIA     0x80200001u
#define EHALB_CONNECTION_BUSY             0x80200005u
#define EHALB_CONNECTION_LOST             0x80200006u
#define EHALB_CONNECTION_FAILED           0x80200008u
#define EHALB_MEMORY_FULL                 0x80300001u
#define EHALB_FILE_NAME_INVALID           0x80400001u
#define EHALB_FILE_ALREADY_EXIST          0x80400003u
#define EHALB_FILE_NOT_FOUND              0x80400004u
#define EHALB_FILE_NO_PERMISSION          0x80400005u
#define EHALB_FILE_BUSY                   0x80400007u
#define EHALB_FILE_TOO_BIG_DEVICE         0x80400008u
#define EHALB_FILE_TYPE_NOT_SUPPORTED     0x80400009u
#define EHALB_FILE_NO_PERMISSION_ON_PC    0x8040000Au
#define EHALB_INVALID_DATA_DEVICE         0x80500000u
#define EHALB_CURRENT_FOLDER_NOT_FOUND    0x80500001u
#define EHALB_FOLDER_PATH_TOO_LONG        0x80500002u
#define EHALB_FOLDER_NAME_INVALID         0x80500003u
#define EHALB_FOLDER_ALREADY_EXIST        0x80500004u
#define EHALB_FOLDER_NOT_FOUND            0x80500005u
#define EHALB_FOLDER_NO_PERMISSION        0x80500006u
#define EHALB_FOLDER_NO_PERMISSION_ON_PC  0x80500008u
#define EHALB_DEVICE_INSTALLER_BUSY       0x80600000u

/* One connection of a phone. */
typedef struct ConnectionEntry {
    int32_t iDeviceID;               /* names the connection to the caller */
    uint32_t dwMedium;               /* HALB_MEDIUM_ */
    const HALBChar* pstrDeviceName;  /* owned by the library */
    uint32_t dwReserved[2];
} ConnectionEntry;

/* One phone, as HALBQueryDevices fills it. */
typedef struct DeviceEntry {
    const char* pstrSerialNumber;    /* owned by the library */
    uint32_t dwReserved[3];
    uint32_t dwConnectionCount;
    ConnectionEntry* pConnections;   /* owned by the library */
} DeviceEntry;

#if defined(__i386__)
static_assert(sizeof(ConnectionEntry) == 20, "ConnectionEntry is 20 bytes");
static_assert(offsetof(ConnectionEntry, dwMedium) == 4, "medium at 4");
static_assert(offsetof(ConnectionEntry, pstrDeviceName) == 8, "name at 8");
static_assert(sizeof(DeviceEntry) == 24, "DeviceEntry is 24 bytes");
static_assert(offsetof(DeviceEntry, dwConnectionCount) == 16, "count at 16");
static_assert(offsetof(DeviceEntry, pConnections) == 20, "connections at 20");
#endif

/* Called on the library's notification thread; the serial number is valid
 * for the call only. The result is ignored. */
typedef uint32_t (*HALBDeviceNotifyProc)(uint32_t dwStatus, const char* pstrSerialNumber);

/* Initialise and terminate are counted: the library stays ready until every
 * successful HALBInitialize has been matched by a HALBTerminate. */
HALB_API HALBResult HALBInitialize(uint32_t dwVersion, void* pReserved1, void* pReserved2);
HALB_API HALBResult HALBTerminate(uint32_t dwReserved);

/* Device management. HALBQueryDevices fills at most *pdwCount entries and
 * writes back how many it filled; HALBReleaseDevices frees what it put in. */
HALB_API HALBResult HALBOpenDM(HALBHandle* phDM);
HALB_API HALBResult HALBReleaseDM(HALBHandle hDM);
HALB_API HALBResult HALBQueryDeviceCount(HALBHandle hDM, uint32_t* pdwCount);
HALB_API HALBResult HALBQueryDevices(HALBHandle hDM, uint32_t* pdwCount, DeviceEntry* pDevices);
HALB_API HALBResult HALBReleaseDevices(uint32_t dwCount, DeviceEntry* pDevices);
HALB_API HALBResult HALBRescanDevices(HALBHandle hDM, uint32_t dwReserved);
HALB_API HALBResult HALBSetDeviceNotify(HALBHandle hDM, uint32_t dwAction, HALBDeviceNotifyProc pfnNotify);

/* File-system connection to one phone. HALBOpenFS connects through the
 * connection with *piDeviceID on medium *pdwMedium (a medium of 0 takes the
 * connection's own) and writes back the medium used. */
HALB_API HALBResult HALBOpenFS(const char* pstrSerialNumber, uint32_t* pdwMedium,
                               HALBHandle* phFS, int32_t* piDeviceID);
HALB_API HALBResult HALBReleaseFS(HALBHandle hFS);
HALB_API HALBResult HALBSetCurrentFolder(HALBHandle hFS, const HALBChar* pstrFolder);
/* Creates one folder, named by a single name, in the current folder. */
HALB_API HALBResult HALBCreateFolder(HALBHandle hFS, const HALBChar* pstrName, uint32_t dwReserved);
/* Copies a PC file to the phone folder pstrTargetPath ("" is the current
 * folder) under the name pstrFileName. The PC file is pstrFilePath itself
 * when that names a file, else pstrFileName inside the folder pstrFilePath. */
HALB_API HALBResult HALBCopyFile(HALBHandle hFS, uint32_t dwOptions, const HALBChar* pstrFileName,
                                 const HALBChar* pstrFilePath, const HALBChar* pstrTargetPath);
/* Installs the files named by the list (one for type 1, two for type 2)
 * from the PC folder pstrPath into the phone's applications. */
HALB_API HALBResult HALBInstallApplication(HALBHandle hFS, uint32_t dwType, const HALBChar* const* ppstrFiles,
                                           uint32_t dwOptions, const HALBChar* pstrPath, uint32_t dwReserved);

#ifdef __cplusplus
}
#endif

#endif /* HALBREK_HALBREK_H */
