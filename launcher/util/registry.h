// Registry reads: open a key, close it, read a string value.
#pragma once

#include "launcher/util/string_buffer.h"
#include "port/registry/win32_registry.h"

// The open key, or NULL; the system's result code is left as the thread's
// last error (0 on success).
HKEY Reg_OpenKey(HKEY parent, const char* path, REGSAM access);
// 1 when closed, or for NULL.
int Reg_CloseKey(HKEY key);
// The REG_SZ or REG_EXPAND_SZ value (unexpanded) in buffer, up to its first
// NUL; NULL for a missing value or another type, the buffer then empty. An
// empty or NULL name reads the key's default value.
const char* Reg_QueryString(HKEY key, const char* valueName, StringBuffer* buffer);
