// Environment, standard handles and the system's directories.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "port/kernel/kernel_handle.h"
#include "port/kernel/win32_kernel.h"

namespace {

struct StdHandleName {
  DWORD which;
  int fd;
};

// The Win32 standard-handle numbers beside the descriptors that stand for them.
const StdHandleName kStdHandles[] = {
    {STD_INPUT_HANDLE, STDIN_FILENO},
    {STD_OUTPUT_HANDLE, STDOUT_FILENO},
    {STD_ERROR_HANDLE, STDERR_FILENO},
};

// Immutable records: a standard handle only names its descriptor.
PortHandle s_stdHandles[3] = {
    {PORT_HANDLE_MAGIC, PORT_HANDLE_STD, STDIN_FILENO, {}},
    {PORT_HANDLE_MAGIC, PORT_HANDLE_STD, STDOUT_FILENO, {}},
    {PORT_HANDLE_MAGIC, PORT_HANDLE_STD, STDERR_FILENO, {}},
};

// Whether each standard descriptor was open when the process started. A
// process's standard handles are given to it at its creation; a descriptor
// opened later under the number of a closed one is some other file.
bool s_openAtStart[3] = {true, true, true};

// Runs before ordinary constructors, any of which might open a file.
__attribute__((constructor(101))) void StdHandles_RecordAtStart() {
  for (int fd = 0; fd < 3; ++fd) s_openAtStart[fd] = fcntl(fd, F_GETFD) != -1;
}

// Copies text of length len when it fits with its NUL; the Win32 answer
// either way (length copied, or the size needed counting the NUL).
DWORD CopyOut(const char* text, size_t len, LPSTR buffer, DWORD size) {
  if (buffer != NULL && len < size) {
    memcpy(buffer, text, len + 1);
    return static_cast<DWORD>(len);
  }
  return static_cast<DWORD>(len + 1);
}

const char* WindowsDirectory() {
  const char* dir = getenv("SystemRoot");
  return (dir != NULL && dir[0] != '\0') ? dir : "/";
}

}  // namespace

int PortHandle_CloseStd(PortHandle* handle) {
  if (close(handle->fd) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HANDLE GetStdHandle(DWORD which) {
  for (size_t i = 0; i < sizeof kStdHandles / sizeof kStdHandles[0]; ++i) {
    if (kStdHandles[i].which != which) continue;
    int fd = kStdHandles[i].fd;
    if (!s_openAtStart[fd] || fcntl(fd, F_GETFD) == -1) break;
    return &s_stdHandles[i];
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return INVALID_HANDLE_VALUE;
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  const char* value = name != NULL ? getenv(name) : NULL;
  if (value == NULL) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  SetLastError(ERROR_SUCCESS);
  return CopyOut(value, strlen(value), buffer, size);
}

BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
  if (name == NULL || name[0] == '\0' || strchr(name, '=') != NULL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int rc = value != NULL ? setenv(name, value, 1) : unsetenv(name);
  if (rc != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  const char* dir = WindowsDirectory();
  return CopyOut(dir, strlen(dir), buffer, size);
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
  static const char kSystem[] = "system32";
  const char* dir = WindowsDirectory();
  size_t dirLen = strlen(dir);
  size_t sep = dir[dirLen - 1] == '/' ? 0 : 1;
  size_t len = dirLen + sep + (sizeof kSystem - 1);
  if (buffer == NULL || len >= size) return static_cast<UINT>(len + 1);
  memcpy(buffer, dir, dirLen);
  if (sep) buffer[dirLen] = '/';
  memcpy(buffer + dirLen + sep, kSystem, sizeof kSystem);
  return static_cast<UINT>(len);
}
