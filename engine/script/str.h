// Engine strings: NUL-terminated byte strings, copied into the engine heap.
// Text is bytes here; nothing in this module knows multibyte encodings.
// A null pointer means "no string" and is accepted nearly everywhere.
// Copies returned by the functions taking a heap belong to the caller and
// are freed with Heap_Delete.
#ifndef LUMARIND_SCRIPT_STR_H
#define LUMARIND_SCRIPT_STR_H

#include <stdint.h>

struct EngineHeap;

// The identity except 'A'..'Z' -> 'a'..'z'; index with the unsigned byte.
extern const uint8_t Str_LowerCaseTable[256];

// Bytes before the terminator; 0 for null.
int32_t Str_Length(const char* text);
// New copy; null for a null text or when out of memory.
char* Str_Dup(EngineHeap* heap, const char* text);
// n + 1 bytes: the first n bytes of text as they are (the caller guarantees
// n readable bytes) and a terminator; null for a null text or a negative n.
char* Str_DupN(EngineHeap* heap, const char* text, int32_t n);
// a followed by b; null when either is null or out of memory.
char* Str_ConcatNew(EngineHeap* heap, const char* a, const char* b);
// Appends src to dest in place (nothing when either is null); returns dest.
char* Str_Cat(char* dest, const char* src);
// Copies src into dest (a null src gives ""); null dest: writes nothing,
// returns null.
char* Str_Copy(char* dest, const char* src);
// Writes exactly n bytes: src, then terminators up to n; no terminator when
// src has n or more bytes. A null src writes the empty string.
void Str_CopyPadded(char* dest, const char* src, int32_t n);
// First position of byte c before the terminator, or null; 0 finds nothing.
char* Str_FindChar(const char* text, int32_t c);
// Value of the leading decimal digits (no sign, no blanks); 0 for null or no
// digit. Wraps modulo 2^32 instead of checking overflow.
uint32_t Str_ParseUnsigned(const char* text);

// Byte comparison: difference of the first differing bytes as unsigned
// values, 0 when equal. Null operands: a null a gives 1 when b is non-empty,
// else 0; a null b alone gives -(signed char)a[0].
int32_t Str_Compare(const char* a, const char* b);
// The same after folding both bytes through Str_LowerCaseTable.
int32_t Str_CompareNoCase(const char* a, const char* b);
// Str_CompareNoCase over at most n bytes.
int32_t Str_NCompareNoCase(const char* a, const char* b, int32_t n);
// True when both are non-null and equal ignoring the case of A-Z.
bool Str_EqualsNoCase(const char* a, const char* b);
// Just past prefix when text begins with it (ignoring case); else null.
char* Str_SkipPrefixNoCase(const char* text, const char* prefix);

// Formats value in radix 2..36 (lower-case letters) into the end of buffer
// and returns its first character; the terminator sits at buffer[size - 1].
// A radix outside 2..36, or a buffer too small for every digit and the
// sign, gives the empty string at the terminator (34 bytes hold any value).
// Null buffer or size below 1: null.
char* Str_FormatInt(int32_t value, int32_t radix, char* buffer, int32_t size);
// '0'-'9', 'A'-'F' for the low four bits of v.
char Str_HexDigit(uint32_t v);
// 0..15 for '0'-'9', 'A'-'F', 'a'-'f'; -1 otherwise.
int32_t Str_HexDigitValue(int32_t c);
// Value of the two hex digits at text; 0 when either is not a hex digit.
int32_t Str_HexPairValue(const char* text);

// a - b as a signed value, for elapsed-millisecond tests across the wrap of
// the 32-bit tick counter.
int32_t Engine_TickDiff(uint32_t a, uint32_t b);

#endif
