#include "launcher/util/log.h"

#include <stdint.h>
#include <stdio.h>

#include "port/kernel/win32_kernel.h"

namespace {

constexpr uint32_t LOG_FLAG_ON = 0x1;

const uint32_t s_logFlags = 7;  // nothing in the launcher turns the log off

// 2 until asked, then 1 or 0. Racing threads compute the same answer, so a
// relaxed store is enough.
int32_t s_stderrState = 2;

}  // namespace

int Log_HasStderr(void) {
  int32_t state = __atomic_load_n(&s_stderrState, __ATOMIC_RELAXED);
  if (state == 2) {
    state = GetStdHandle(STD_ERROR_HANDLE) != INVALID_HANDLE_VALUE ? 1 : 0;
    __atomic_store_n(&s_stderrState, state, __ATOMIC_RELAXED);
  }
  return state;
}

int Log_VPrintf(const char* format, va_list args) {
  if (!Log_HasStderr()) return 0;
  int n = vfprintf(stderr, format, args);
  fflush(stderr);
  return n < 0 ? 0 : n;
}

int Log_Printf(const char* format, ...) {
  if ((s_logFlags & LOG_FLAG_ON) == 0) return 0;
  va_list args;
  va_start(args, format);
  int n = Log_VPrintf(format, args);
  va_end(args);
  return n;
}
