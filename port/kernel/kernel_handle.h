// The object behind a kernel HANDLE of the stand-ins. Private to port/kernel.
#pragma once

#include <pthread.h>
#include <stdint.h>

enum PortHandleKind : uint32_t {
  PORT_HANDLE_MUTEX = 1,
  PORT_HANDLE_STD = 2,
};

// Stamped into every live handle so that a stray pointer is refused rather
// than used.
constexpr uint32_t PORT_HANDLE_MAGIC = 0x4B484E44u;

struct PortHandle {
  uint32_t magic;
  uint32_t kind;
  int fd;                 // PORT_HANDLE_STD
  pthread_mutex_t mutex;  // PORT_HANDLE_MUTEX
};

// NULL for anything that is not a live handle of the given kind (0: any).
PortHandle* PortHandle_Cast(void* handle, uint32_t kind);
// Closes a standard handle's descriptor; the record itself is static.
int PortHandle_CloseStd(PortHandle* handle);
