// Kernel services the launcher calls, shaped like their Win32 counterparts so
// that the launcher's logic is the same on both platforms. On Linux they are
// implemented over POSIX under port/kernel/; a Windows build links the real
// API instead.
//
// Linux behaviour worth knowing:
// - Paths are the platform's own (separator "/"); nothing here rewrites "\".
// - GetModuleFileNameA(NULL) is /proc/self/exe; a handle from LoadLibraryA
//   gives the path the dynamic loader recorded for that library.
// - GetStdHandle answers INVALID_HANDLE_VALUE for a standard descriptor that
//   was closed when the process started, or is closed now: POSIX reuses the
//   number for the next file opened, so writing "to standard error" then
//   would write into that file.
// - GetWindowsDirectoryA is the environment variable "SystemRoot" when set,
//   else "/"; GetSystemDirectoryA is that directory followed by "system32".
#pragma once

#include "port/kernel/win32_types.h"

#if !defined(_WIN32)

// Last error: one value per thread.
DWORD GetLastError(void);
void SetLastError(DWORD code);

// Thread-local storage. A new slot reads NULL in every thread.
constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFFu;
DWORD TlsAlloc(void);
BOOL TlsFree(DWORD index);
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);

// Mutexes: recursive, owned by the locking thread; a mutex whose owner ended
// while holding it is handed to the next waiter with WAIT_ABANDONED. Only
// unnamed mutexes exist here.
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);

LONG InterlockedIncrement(LONG volatile* value);
LONG InterlockedDecrement(LONG volatile* value);

// Files and paths.
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
DWORD GetFileAttributesA(LPCSTR path);
// Made absolute against the current directory and "." and ".." folded, the
// file system is not consulted. Returns the length without the NUL, or the
// size needed with the NUL when the buffer is too small (buffer untouched).
DWORD GetFullPathNameA(LPCSTR path, DWORD size, LPSTR buffer, LPSTR* filePart);
// Returns the length copied; a name that does not fit is cut to size - 1
// characters and a NUL, with size returned and ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);

// Libraries loaded by path.
HMODULE LoadLibraryA(LPCSTR path);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

// Environment. A variable that does not fit answers the size it needs,
// counting its NUL.
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value);

// Standard handles.
constexpr DWORD STD_INPUT_HANDLE = (DWORD)-10;
constexpr DWORD STD_OUTPUT_HANDLE = (DWORD)-11;
constexpr DWORD STD_ERROR_HANDLE = (DWORD)-12;
HANDLE GetStdHandle(DWORD which);

// The system error code for a POSIX errno value (for the other stand-ins).
DWORD Port_ErrorFromErrno(int error);

#endif
