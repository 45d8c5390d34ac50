#include "launcher/util/registry.h"

#include <string.h>

#include "port/kernel/win32_kernel.h"

HKEY Reg_OpenKey(HKEY parent, const char* path, REGSAM access) {
  HKEY key = NULL;
  LONG rc = RegOpenKeyExA(parent, path, 0, access, &key);
  SetLastError(static_cast<DWORD>(rc));
  return rc == ERROR_SUCCESS ? key : NULL;
}

int Reg_CloseKey(HKEY key) { return key == NULL || RegCloseKey(key) == ERROR_SUCCESS; }

const char* Reg_QueryString(HKEY key, const char* valueName, StringBuffer* buffer) {
  StringBuffer_Clear(buffer);
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (RegQueryValueExA(key, valueName, NULL, &type, NULL, &size) != ERROR_SUCCESS) return NULL;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return NULL;
  if (size > INT32_MAX - 1 || !StringBuffer_Reserve(buffer, static_cast<int32_t>(size))) return NULL;
  // The value may have changed in between: the second answer counts.
  DWORD read = size;
  LONG rc = RegQueryValueExA(key, valueName, NULL, &type, reinterpret_cast<BYTE*>(buffer->str), &read);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || read > size) {
    StringBuffer_Clear(buffer);
    return NULL;
  }
  // String data need not end with a NUL; the extra byte reserved above
  // holds one.
  buffer->str[read] = '\0';
  buffer->len = static_cast<int32_t>(strnlen(buffer->str, read));
  return buffer->str;
}
