// Read-only registry calls, shaped like their Win32 counterparts.
//
// On Linux the registry is the text file that the environment variable
// VANTREL_REGISTRY names, in the regedit export format:
//
//   Windows Registry Editor Version 5.00        (or REGEDIT4)
//   [HKEY_LOCAL_MACHINE\SOFTWARE\JavaSoft\Java Runtime Environment]
//   "CurrentVersion"="1.4"
//   @="default value"
//   "Count"=dword:0000002a
//   "Path"=hex(2):25,00,53,00,00,00           (REG_EXPAND_SZ)
//   "Raw"=hex(1):41,42,\                      (REG_SZ given as bytes; the
//     43                                       data need not end with a NUL)
//
// Strings in quotes take \\ and \" escapes and are stored with a NUL. hex(N)
// data is stored as written, except that in a "Version 5.00" file the string
// types (1, 2, 7) hold UTF-16LE, which is converted to UTF-8 as the A calls
// would convert it. The file itself may be UTF-8 or, as regedit writes it,
// UTF-16LE with a byte-order mark. Lines that do not parse, deletions ("-"),
// roots other than HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT, key names longer
// than 255 characters and keys deeper than 512 levels are passed over.
//
// HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes, as on Windows.
// Names compare ignoring ASCII case; subkeys enumerate in name order. No file
// (or none named) is an empty registry. The file is read again when the
// variable or the file changes; open keys keep the contents they were opened on.
#pragma once

#include "port/kernel/win32_types.h"

#if defined(_WIN32)
#include <windows.h>
#else

typedef struct PortKey* HKEY;
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Access that would change the registry is refused with ERROR_ACCESS_DENIED.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegCloseKey(HKEY key);
// NULL or "" names the key's default value. With data NULL the size alone is
// answered; a buffer that is too small gets ERROR_MORE_DATA and the size needed.
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                      LPBYTE data, LPDWORD dataSize);
// nameSize counts characters with the NUL; a name that does not fit gives
// ERROR_MORE_DATA. No class names or write times are kept (both come back empty).
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                   LPSTR className, LPDWORD classSize, FILETIME* lastWriteTime);

#endif
