// Helpers for NUL-terminated byte strings. Heap results come from Mem_Alloc
// and are released with Mem_Free.
#pragma once

#include <stdint.h>

// A heap copy; NULL for NULL or when out of memory.
char* CStr_Dup(const char* text);

// 1 when text begins with prefix (bytes, case-sensitive; "" always matches).
int CStr_StartsWith(const char* text, const char* prefix);

// The text as NUL-terminated UTF-16, converted in the process's current
// locale; a text that is not valid there has each byte widened to the unit of
// the same value (0 to 255). NULL for NULL or when out of memory.
uint16_t* CStr_ToUtf16(const char* text);

// Strict integer parsing: blanks around the number are allowed, anything
// else, no digits, or a value outside int is refused (0, out untouched).
int CStr_ParseIntChecked(const char* text, int* out, int base);
int CStr_ParseInt(const char* text, int* out, int base);
