// Thread-local storage and mutexes over pthreads.
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>

#include "port/kernel/kernel_handle.h"
#include "port/kernel/win32_kernel.h"

PortHandle* PortHandle_Cast(void* handle, uint32_t kind) {
  // These two values are turned away first because neither points to a record whose magic could be
  // read.
  if (handle == NULL || handle == INVALID_HANDLE_VALUE) return NULL;
  PortHandle* h = static_cast<PortHandle*>(handle);
  if (h->magic != PORT_HANDLE_MAGIC) return NULL;
  if (kind != 0 && h->kind != kind) return NULL;
  return h;
}

// pthread keys are small numbers below PTHREAD_KEYS_MAX, so a slot index is
// the key itself.
DWORD TlsAlloc(void) {
  pthread_key_t key;
  // The key has no destructor, so whatever a thread stored is not released when that thread ends.
  int rc = pthread_key_create(&key, NULL);
  if (rc != 0) {
    // The pthread calls return their error code instead of setting errno, so rc is what gets
    // translated.
    SetLastError(Port_ErrorFromErrno(rc));
    return TLS_OUT_OF_INDEXES;
  }
  return static_cast<DWORD>(key);
}

BOOL TlsFree(DWORD index) {
  if (index >= PTHREAD_KEYS_MAX || pthread_key_delete(static_cast<pthread_key_t>(index)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

LPVOID TlsGetValue(DWORD index) {
  if (index >= PTHREAD_KEYS_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  // Callers tell a stored NULL from a failure by the last error.
  SetLastError(ERROR_SUCCESS);
  return pthread_getspecific(static_cast<pthread_key_t>(index));
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
  if (index >= PTHREAD_KEYS_MAX ||
      pthread_setspecific(static_cast<pthread_key_t>(index), value) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name) {
  (void)attributes;
  // The mutex lives in this process's own heap, so a name for finding it elsewhere is refused; an
  // empty name counts as none.
  if (name != NULL && name[0] != '\0') {
    SetLastError(ERROR_NOT_SUPPORTED);
    return NULL;
  }
  PortHandle* h = static_cast<PortHandle*>(calloc(1, sizeof(PortHandle)));
  if (h == NULL) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
  }
  // A Win32 mutex may be taken again by its owner, and survives an owner
  // that dies holding it: recursive and robust.
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  int rc = pthread_mutex_init(&h->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) {
    free(h);
    SetLastError(Port_ErrorFromErrno(rc));
    return NULL;
  }
  // The magic is written only once the mutex is initialised, so a record that PortHandle_Cast
  // accepts has a mutex ready for use.
  h->magic = PORT_HANDLE_MAGIC;
  h->kind = PORT_HANDLE_MUTEX;
  h->fd = -1;
  if (initialOwner) pthread_mutex_lock(&h->mutex);
  SetLastError(ERROR_SUCCESS);
  return h;
}

// The mutex is recursive, so a thread that took it three times must release it three times before
// another can have it. A thread that does not hold it gets ERROR_NOT_OWNER.
BOOL ReleaseMutex(HANDLE mutex) {
  PortHandle* h = PortHandle_Cast(mutex, PORT_HANDLE_MUTEX);
  if (h == NULL) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (pthread_mutex_unlock(&h->mutex) != 0) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  PortHandle* h = PortHandle_Cast(handle, PORT_HANDLE_MUTEX);
  if (h == NULL) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  int rc;
  if (milliseconds == INFINITE) {
    rc = pthread_mutex_lock(&h->mutex);
  } else if (milliseconds == 0) {
    // Never blocks: a mutex held by another thread gives EBUSY, reported below as a timeout.
    rc = pthread_mutex_trylock(&h->mutex);
  } else {
    struct timespec until;
    // pthread_mutex_timedlock takes an absolute CLOCK_REALTIME deadline, not a duration, so the
    // wait is added to the present time.
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // Both nanosecond parts are below one second, so a single carry is enough. Waiting 2500 ms
    // from 10.7 s first gives 12 s and 1200000000 ns, then 13 s and 200000000 ns.
    if (until.tv_nsec >= 1000000000L) {
      until.tv_sec += 1;
      until.tv_nsec -= 1000000000L;
    }
    rc = pthread_mutex_timedlock(&h->mutex, &until);
  }
  switch (rc) {
    case 0:
      return WAIT_OBJECT_0;
    // The lock was obtained although its last owner died holding it. Unlocking without the call
    // below would make the mutex permanently unusable.
    case EOWNERDEAD:
      // The caller owns it now; mark it usable again for everyone after.
      pthread_mutex_consistent(&h->mutex);
      return WAIT_ABANDONED;
    case EBUSY:
    case ETIMEDOUT:
      return WAIT_TIMEOUT;
    default:
      SetLastError(Port_ErrorFromErrno(rc));
      return WAIT_FAILED;
  }
}

BOOL CloseHandle(HANDLE handle) {
  PortHandle* h = PortHandle_Cast(handle, 0);
  if (h == NULL) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Standard handles are static records without an initialised mutex, so they must leave here,
  // before the destroy and free meant for heap-allocated mutexes.
  if (h->kind == PORT_HANDLE_STD) return PortHandle_CloseStd(h);
  h->magic = 0;
  pthread_mutex_destroy(&h->mutex);
  free(h);
  return TRUE;
}

LONG InterlockedIncrement(LONG volatile* value) {
  return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

// Returns the value after the change, as the increment does, so when several threads drop a shared
// count only the one that takes it to 0 sees 0.
LONG InterlockedDecrement(LONG volatile* value) {
  return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
