/*
 * Keeps one last-error code per thread, which the other kernel calls set when they fail and
 * callers read back afterwards, and turns POSIX errno values into those codes by searching a small
 * table.
 */
#include <errno.h>

#include "port/kernel/win32_kernel.h"

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

struct ErrnoName {
  int error;
  DWORD code;
};

// POSIX errno values beside the system error codes that stand for them.
const ErrnoName kErrnoCodes[] = {
    {0, ERROR_SUCCESS},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EEXIST, ERROR_FILE_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {ENOSYS, ERROR_NOT_SUPPORTED},
};

}  // namespace

DWORD GetLastError(void) { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }

// An errno the table does not list comes back as ERROR_GEN_FAILURE, while 0 gives ERROR_SUCCESS.
DWORD Port_ErrorFromErrno(int error) {
  for (const ErrnoName& e : kErrnoCodes) {
    if (e.error == error) return e.code;
  }
  return ERROR_GEN_FAILURE;
}
