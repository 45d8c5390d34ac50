#include "launcher/util/cstr.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "launcher/util/memory.h"

char* CStr_Dup(const char* text) {
  if (text == NULL) return NULL;
  size_t size = strlen(text) + 1;
  char* copy = static_cast<char*>(Mem_Alloc(size));
  if (copy != NULL) memcpy(copy, text, size);
  return copy;
}

int CStr_StartsWith(const char* text, const char* prefix) {
  if (text == NULL || prefix == NULL) return 0;
  for (; *prefix != '\0'; ++prefix, ++text) {
    if (*text != *prefix) return 0;
  }
  return 1;
}

uint16_t* CStr_ToUtf16(const char* text) {
  if (text == NULL) return NULL;
  size_t bytes = strlen(text);

  // First pass: the length in UTF-16 units (wide characters beyond the
  // basic plane take a surrogate pair).
  mbstate_t state;
  memset(&state, 0, sizeof state);
  size_t units = 0;
  bool valid = true;
  for (size_t at = 0; at < bytes;) {
    wchar_t wc;
    size_t n = mbrtowc(&wc, text + at, bytes - at, &state);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
      valid = false;
      break;
    }
    units += static_cast<uint32_t>(wc) > 0xFFFF ? 2 : 1;
    at += n;
  }

  if (!valid) {
    // Sized from the text's own length, not from the failed conversion.
    uint16_t* out = static_cast<uint16_t*>(Mem_Alloc(2 * bytes + 2));
    if (out == NULL) return NULL;
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(text[i]);
    out[bytes] = 0;
    return out;
  }

  uint16_t* out = static_cast<uint16_t*>(Mem_Alloc((units + 1) * 2));
  if (out == NULL) return NULL;
  memset(&state, 0, sizeof state);
  size_t u = 0;
  for (size_t at = 0; at < bytes;) {
    wchar_t wc;
    size_t n = mbrtowc(&wc, text + at, bytes - at, &state);
    uint32_t c = static_cast<uint32_t>(wc);
    if (c > 0xFFFF) {
      c -= 0x10000;
      out[u++] = static_cast<uint16_t>(0xD800 | (c >> 10));
      out[u++] = static_cast<uint16_t>(0xDC00 | (c & 0x3FF));
    } else {
      out[u++] = static_cast<uint16_t>(c);
    }
    at += n;
  }
  out[u] = 0;
  return out;
}

int CStr_ParseIntChecked(const char* text, int* out, int base) {
  // strtol need not set its end pointer for a base it does not know.
  if (text == NULL || base < 0 || base == 1 || base > 36) return 0;
  while (isspace(static_cast<unsigned char>(*text))) ++text;
  char* end = const_cast<char*>(text);
  // A range error left over from an earlier call must not count for this one.
  errno = 0;
  long value = strtol(text, &end, base);
  if (end == text) return 0;
  if (errno == ERANGE) return 0;
#if LONG_MAX > INT_MAX
  // A wider long reports no range error for values that int cannot hold.
  if (value > INT_MAX || value < INT_MIN) return 0;
#endif
  while (isspace(static_cast<unsigned char>(*end))) ++end;
  if (*end != '\0') return 0;
  if (out != NULL) *out = static_cast<int>(value);
  return 1;
}

int CStr_ParseInt(const char* text, int* out, int base) { return CStr_ParseIntChecked(text, out, base); }
