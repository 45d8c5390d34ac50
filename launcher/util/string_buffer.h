// A growable, always NUL-terminated byte string. It may start on a fixed
// array the caller supplies (typically on the stack, so that short texts need
// no allocation) and moves to a Mem_Alloc block only when it must grow
// beyond it. Editing functions return 1, or 0 when growing fails, the buffer
// then keeping its old text. Positions and lengths compare as unsigned
// numbers, so a negative position counts as beyond the end.
#pragma once

#include <stdarg.h>
#include <stdint.h>

struct StringBuffer {
  int32_t len;       // bytes before the terminating NUL
  int32_t capacity;  // size of the storage (0 when there is none)
  char* str;         // the storage; str[len] is 0 whenever capacity > 0
  char* fixed;       // the caller's array the buffer started on, or NULL
};

static_assert(sizeof(StringBuffer) == 16, "StringBuffer is four 32-bit words");

void StringBuffer_Init(StringBuffer* b);
void StringBuffer_InitFixed(StringBuffer* b, char* array, int32_t size);
// The first initialLength bytes of array (at most size - 1) become the text.
void StringBuffer_InitWithBuffer(StringBuffer* b, char* array, int32_t initialLength, int32_t size);
// Frees heap storage (never the fixed array); later growth goes to the heap.
void StringBuffer_Free(StringBuffer* b);
// 1 when there is room for n bytes and the NUL; grows to capacity * 3 / 2 + 1
// or n + 1, whichever is more.
int StringBuffer_Reserve(StringBuffer* b, int32_t n);

int32_t StringBuffer_Length(const StringBuffer* b);
// The text, "" when empty.
const char* StringBuffer_CStr(const StringBuffer* b);
// The byte at pos; the NUL at len; 0 beyond it or without storage.
char StringBuffer_CharAt(const StringBuffer* b, int32_t pos);
int32_t StringBuffer_LastIndexOf(const StringBuffer* b, char ch);
int StringBuffer_MatchesAt(const StringBuffer* b, int32_t pos, const char* text);
int StringBuffer_EndsWith(const StringBuffer* b, const char* text);
// A Mem_Alloc copy of the text; NULL when out of memory.
char* StringBuffer_Dup(const StringBuffer* b);

int StringBuffer_Set(StringBuffer* b, const char* text);
int StringBuffer_Append(StringBuffer* b, const char* text);
int StringBuffer_AppendChar(StringBuffer* b, char ch);
// The source may lie inside the buffer itself.
int StringBuffer_InsertBytes(StringBuffer* b, int32_t pos, const char* bytes, int32_t count);
int StringBuffer_Insert(StringBuffer* b, const char* text, int32_t pos);
void StringBuffer_Truncate(StringBuffer* b, int32_t pos);
void StringBuffer_Clear(StringBuffer* b);
// Removes [from, to), to lowered to the length.
void StringBuffer_Erase(StringBuffer* b, int32_t from, int32_t to);
// Removes white space at both ends; 1 when anything was removed.
int StringBuffer_Trim(StringBuffer* b);
// The number of bytes replaced; 0 when either byte is NUL or both are equal.
int32_t StringBuffer_ReplaceChar(StringBuffer* b, char from, char to);

int StringBuffer_AppendFormatV(StringBuffer* b, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));
int StringBuffer_FormatV(StringBuffer* b, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));
int StringBuffer_Format(StringBuffer* b, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
