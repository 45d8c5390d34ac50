/*
 * Keeps a byte string with its length and storage size, and lets the editing calls grow it through
 * StringBuffer_Reserve. Storage is absent, the caller's array or a heap block; comparing str with
 * fixed tells the last two apart and decides what may be freed or reallocated. Insertions and
 * appended strings meet in StringBuffer_InsertBytes, which also copes with a source inside the
 * buffer. Growth may move the text, so a pointer obtained earlier must not be used after an edit
 * that can grow.
 */
#include "launcher/util/string_buffer.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "launcher/util/memory.h"

namespace {

// A formatter that reports a short buffer with a negative result is given
// this many doublings; glibc reports only real errors that way (an encoding
// error), which no amount of room would mend.
constexpr int kMaxNegativeFormatResults = 10;

// Tests against the whole capacity, not just the text, because an edit may overwrite or move any
// part of the storage.
bool OverlapsStorage(const StringBuffer* b, const char* p) {
  return b->str != NULL && p >= b->str && p < b->str + b->capacity;
}

}  // namespace

void StringBuffer_Init(StringBuffer* b) {
  b->len = 0;
  b->capacity = 0;
  b->str = NULL;
  b->fixed = NULL;
}

void StringBuffer_InitFixed(StringBuffer* b, char* array, int32_t size) {
  StringBuffer_InitWithBuffer(b, array, 0, size);
}

void StringBuffer_InitWithBuffer(StringBuffer* b, char* array, int32_t initialLength, int32_t size) {
  if (array == NULL || size <= 0) {
    StringBuffer_Init(b);
    return;
  }
  b->capacity = size;
  b->fixed = b->str = array;
  uint32_t len = static_cast<uint32_t>(initialLength);
  // The unsigned comparison also catches negative lengths: with size 16, both 40 and -1 become 15,
  // which leaves the last byte for the NUL.
  if (len > static_cast<uint32_t>(size - 1)) len = static_cast<uint32_t>(size - 1);
  b->len = static_cast<int32_t>(len);
  array[len] = '\0';
}

// fixed keeps its value, but str becomes NULL, so the buffer can be used again and its next growth
// allocates.
void StringBuffer_Free(StringBuffer* b) {
  if (b->str != NULL && b->str != b->fixed) Mem_Free(b->str);
  b->len = 0;
  b->capacity = 0;
  b->str = NULL;
}

int StringBuffer_Reserve(StringBuffer* b, int32_t n) {
  // Computed in 64 bits, since n + 1 and the growth by half can both exceed int32_t. From capacity
  // 16, n = 20 gives 25 bytes, while n = 100 gives 101.
  int64_t need = static_cast<int64_t>(n) + 1;
  if (b->capacity >= need) return 1;
  int64_t grown = static_cast<int64_t>(b->capacity) * 3 / 2 + 1;
  if (grown < need) grown = need;
  if (grown > INT32_MAX) return 0;
  if (b->str != NULL && b->str != b->fixed) {
    // The result goes into a local first, so a failure leaves str and capacity describing the old
    // block.
    char* str = static_cast<char*>(Mem_Realloc(b->str, static_cast<size_t>(grown)));
    if (str == NULL) return 0;
    b->str = str;
  } else {
    char* str = static_cast<char*>(Mem_Alloc(static_cast<size_t>(grown)));
    if (str == NULL) return 0;
    if (b->str != NULL) {
      // Leaving the caller's array: the text and its NUL are copied, and the array itself stays
      // with the caller.
      memcpy(str, b->str, static_cast<size_t>(b->len) + 1);
    } else {
      str[0] = '\0';
    }
    b->str = str;
  }
  b->capacity = static_cast<int32_t>(grown);
  return 1;
}

int32_t StringBuffer_Length(const StringBuffer* b) { return b != NULL ? b->len : 0; }

const char* StringBuffer_CStr(const StringBuffer* b) {
  // An empty buffer yields a constant string even when it has storage, so the result must not be
  // used to write into the buffer.
  if (b == NULL || b->str == NULL || b->len == 0) return "";
  return b->str;
}

char StringBuffer_CharAt(const StringBuffer* b, int32_t pos) {
  if (b == NULL || b->str == NULL || static_cast<uint32_t>(pos) > static_cast<uint32_t>(b->len)) return 0;
  return b->str[pos];
}

int32_t StringBuffer_LastIndexOf(const StringBuffer* b, char ch) {
  // With an empty buffer the loop never starts, so a missing storage pointer is not touched.
  for (int32_t i = b->len - 1; i >= 0; --i) {
    if (b->str[i] == ch) return i;
  }
  return -1;
}

int StringBuffer_MatchesAt(const StringBuffer* b, int32_t pos, const char* text) {
  if (b == NULL || text == NULL || static_cast<uint32_t>(pos) > static_cast<uint32_t>(b->len)) return 0;
  size_t n = strlen(text);
  if (n > static_cast<size_t>(b->len - pos)) return 0;
  // An empty text matches at every valid position, len included; testing it first keeps memcmp
  // away from a NULL str.
  return n == 0 || memcmp(b->str + pos, text, n) == 0;
}

int StringBuffer_EndsWith(const StringBuffer* b, const char* text) {
  if (b == NULL || text == NULL) return 0;
  size_t n = strlen(text);
  // Must come before the subtraction, which would otherwise give a negative position. For
  // "setup.exe" and ".exe" the position is 9 - 4 = 5.
  if (n > static_cast<size_t>(b->len)) return 0;
  return StringBuffer_MatchesAt(b, b->len - static_cast<int32_t>(n), text);
}

char* StringBuffer_Dup(const StringBuffer* b) {
  size_t n = static_cast<size_t>(b->len);
  char* copy = static_cast<char*>(Mem_Alloc(n + 1));
  if (copy == NULL) return NULL;
  if (n > 0) memcpy(copy, b->str, n);
  copy[n] = '\0';
  return copy;
}

int StringBuffer_Set(StringBuffer* b, const char* text) {
  if (text == NULL) return 0;
  size_t n = strlen(text);
  // One byte less than INT32_MAX, because the capacity must also count the NUL.
  if (n > INT32_MAX - 1) return 0;
  if (OverlapsStorage(b, text)) {
    // Text from inside the buffer: no growth is needed, only a move.
    memmove(b->str, text, n + 1);
    b->len = static_cast<int32_t>(n);
    return 1;
  }
  if (!StringBuffer_Reserve(b, static_cast<int32_t>(n))) return 0;
  memcpy(b->str, text, n + 1);
  b->len = static_cast<int32_t>(n);
  return 1;
}

// A NULL text fails here, whereas StringBuffer_Insert treats it as empty and succeeds at a valid
// position.
int StringBuffer_Append(StringBuffer* b, const char* text) {
  if (text == NULL) return 0;
  size_t n = strlen(text);
  if (n > INT32_MAX) return 0;
  return StringBuffer_InsertBytes(b, b->len, text, static_cast<int32_t>(n));
}

int StringBuffer_AppendChar(StringBuffer* b, char ch) {
  // The length test comes first so that len + 1 still leaves room for the NUL within int32_t.
  if (b->len == INT32_MAX - 1 || !StringBuffer_Reserve(b, b->len + 1)) return 0;
  b->str[b->len++] = ch;
  b->str[b->len] = '\0';
  return 1;
}

int StringBuffer_InsertBytes(StringBuffer* b, int32_t pos, const char* bytes, int32_t count) {
  if (static_cast<uint32_t>(pos) > static_cast<uint32_t>(b->len)) return 0;
  if (bytes == NULL || count == 0) return 1;
  // Written as a subtraction so that the check itself cannot overflow; past it, len + count + 1
  // fits in int32_t.
  if (count < 0 || count > INT32_MAX - 1 - b->len) return 0;
  // Growing may move the storage, and the tail moves under the source: a
  // source inside the buffer is copied out first.
  char* own = NULL;
  if (OverlapsStorage(b, bytes)) {
    own = static_cast<char*>(Mem_Alloc(static_cast<size_t>(count)));
    if (own == NULL) return 0;
    memcpy(own, bytes, static_cast<size_t>(count));
    bytes = own;
  }
  int ok = StringBuffer_Reserve(b, b->len + count);
  if (ok) {
    // The tail moves together with its NUL before the gap is filled. Inserting "b" at 1 in "acd"
    // shifts the three bytes "cd" and NUL from 1 to 2, giving "abcd".
    memmove(b->str + pos + count, b->str + pos, static_cast<size_t>(b->len - pos) + 1);
    memcpy(b->str + pos, bytes, static_cast<size_t>(count));
    b->len += count;
  }
  Mem_Free(own);
  return ok;
}

int StringBuffer_Insert(StringBuffer* b, const char* text, int32_t pos) {
  size_t n = text != NULL ? strlen(text) : 0;
  if (n > INT32_MAX) return 0;
  return StringBuffer_InsertBytes(b, pos, text, static_cast<int32_t>(n));
}

void StringBuffer_Truncate(StringBuffer* b, int32_t pos) {
  // Only shortens: a position at or beyond the end, or a negative one, changes nothing. An empty
  // buffer without storage is therefore never written.
  if (static_cast<uint32_t>(pos) < static_cast<uint32_t>(b->len)) {
    b->len = pos;
    b->str[pos] = '\0';
  }
}

void StringBuffer_Clear(StringBuffer* b) {
  b->len = 0;
  if (b->str != NULL) b->str[0] = '\0';
}

void StringBuffer_Erase(StringBuffer* b, int32_t from, int32_t to) {
  uint32_t end = static_cast<uint32_t>(to);
  // A negative to becomes a huge unsigned number and so means the end of the text. Erasing from 2
  // to 4 in "abcdef" moves "ef" and the NUL down, leaving "abef".
  if (end > static_cast<uint32_t>(b->len)) end = static_cast<uint32_t>(b->len);
  uint32_t start = static_cast<uint32_t>(from);
  if (start >= end) return;
  memmove(b->str + start, b->str + end, static_cast<size_t>(b->len) - end + 1);
  b->len -= static_cast<int32_t>(end - start);
}

// One pass finds both ends: start follows the leading white space, and keepEnd is the position
// just after the last character that is not white space. For "  ab c " they end as 2 and 6, which
// keeps the four bytes "ab c". Inner spaces survive because the next character moves keepEnd past
// them.
int StringBuffer_Trim(StringBuffer* b) {
  if (b->len == 0) return 0;
  // Walk by characters, so that the bytes of a multibyte character are never
  // taken for white space.
  mbstate_t state;
  memset(&state, 0, sizeof state);
  int32_t start = 0;
  int32_t keepEnd = 0;
  bool leading = true;
  for (int32_t i = 0; i < b->len;) {
    size_t n = mbrlen(b->str + i, static_cast<size_t>(b->len - i), &state);
    // Invalid or incomplete sequences and embedded NULs count as one byte, so the loop always
    // advances; the state is reset because a failed conversion leaves it unusable.
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
      n = 1;
      memset(&state, 0, sizeof state);
    }
    bool space = n == 1 && isspace(static_cast<unsigned char>(b->str[i]));
    if (leading) {
      if (space) {
        start = i + 1;
      } else {
        leading = false;
      }
    }
    if (!space) keepEnd = i + static_cast<int32_t>(n);
    i += static_cast<int32_t>(n);
  }
  // No character other than white space was met, so nothing is kept.
  if (leading) {
    StringBuffer_Clear(b);
    return 1;
  }
  if (start == 0 && keepEnd == b->len) return 0;
  memmove(b->str, b->str + start, static_cast<size_t>(keepEnd - start));
  b->len = keepEnd - start;
  b->str[b->len] = '\0';
  return 1;
}

int32_t StringBuffer_ReplaceChar(StringBuffer* b, char from, char to) {
  // A NUL written into the text would end it early for C string functions while len stayed the
  // same.
  if (from == '\0' || to == '\0' || from == to) return 0;
  int32_t replaced = 0;
  for (int32_t i = 0; i < b->len; ++i) {
    if (b->str[i] == from) {
      b->str[i] = to;
      ++replaced;
    }
  }
  return replaced;
}

// Formats straight into the free part and repeats after growing when the result did not fit.
// Arguments must not point into this buffer, since its bytes are overwritten and its storage may
// move between passes.
int StringBuffer_AppendFormatV(StringBuffer* b, const char* format, va_list args) {
  if (format == NULL) return 0;
  if (b->str == NULL || b->len + 1 >= b->capacity) {
    if (b->len > INT32_MAX - 100 || !StringBuffer_Reserve(b, b->len + 100)) return 0;
  }
  int negativeResults = 0;
  for (;;) {
    size_t room = static_cast<size_t>(b->capacity - b->len);
    va_list copy;
    // Each pass needs its own copy, because vsnprintf uses up the argument list it is given.
    va_copy(copy, args);
    int r = vsnprintf(b->str + b->len, room, format, copy);
    va_end(copy);
    // room includes the NUL, so a result equal to room was cut short and needs another pass.
    if (r >= 0 && static_cast<size_t>(r) < room) {
      b->len += r;
      return 1;
    }
    int grown;
    if (r >= 0) {
      // The result is the full length needed, so the next pass fits. With capacity 16, len 10 and
      // a result of 20, Reserve(30) yields 31 bytes: the room is then 21.
      grown = r <= INT32_MAX - 1 - b->len && StringBuffer_Reserve(b, b->len + r);
    } else {
      grown = ++negativeResults <= kMaxNegativeFormatResults && b->capacity <= INT32_MAX / 2 &&
              StringBuffer_Reserve(b, b->capacity * 2);
    }
    if (!grown) {
      // vsnprintf may have written into the free part: the old text stays.
      b->str[b->len] = '\0';
      return 0;
    }
  }
}

int StringBuffer_FormatV(StringBuffer* b, const char* format, va_list args) {
  // The text is emptied before formatting, so the old contents cannot serve as an argument. The
  // storage is kept for reuse.
  StringBuffer_Clear(b);
  return StringBuffer_AppendFormatV(b, format, args);
}

int StringBuffer_Format(StringBuffer* b, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int ok = StringBuffer_FormatV(b, format, args);
  va_end(args);
  return ok;
}
