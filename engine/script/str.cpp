// Engine C strings. Every copy is one Heap_New block with tag 1, so that
// whoever ends up holding the pointer frees it with Heap_Delete.
#include "script/str.h"

#include <string.h>

#include "core/heap.h"

const uint8_t Str_LowerCaseTable[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};

// Folds 'a'..'z' to upper case; agrees with the table for every byte.
static inline uint8_t Str_UpperAscii(uint8_t c) { return (c >= 'a' && c <= 'z') ? (uint8_t)(c - 32) : c; }

int32_t Str_Length(const char* text) { return text ? (int32_t)strlen(text) : 0; }

char* Str_DupN(EngineHeap* heap, const char* text, int32_t n) {
    if (!text || n < 0) return nullptr;
    char* copy = (char*)Heap_New((uint32_t)n + 1, heap, 1);
    if (!copy) return nullptr;
    memcpy(copy, text, (size_t)n);
    copy[n] = 0;
    return copy;
}

char* Str_Dup(EngineHeap* heap, const char* text) {
    if (!text) return nullptr;
    return Str_DupN(heap, text, Str_Length(text));
}

char* Str_ConcatNew(EngineHeap* heap, const char* a, const char* b) {
    if (!a || !b) return nullptr;
    uint32_t la = (uint32_t)Str_Length(a), lb = (uint32_t)Str_Length(b);
    // Two strings already in memory cannot overflow 32 bits together on this
    // target, but the heap refuses anything near that size anyway.
    char* out = (char*)Heap_New(la + lb + 1, heap, 1);
    if (!out) return nullptr;
    memcpy(out, a, la);
    memcpy(out + la, b, lb + 1);
    return out;
}

char* Str_Cat(char* dest, const char* src) {
    if (dest && src) memmove(dest + strlen(dest), src, strlen(src) + 1);
    return dest;
}

char* Str_Copy(char* dest, const char* src) {
    if (!dest) return nullptr;
    if (!src) {
        dest[0] = 0;
        return dest;
    }
    memmove(dest, src, strlen(src) + 1);
    return dest;
}

void Str_CopyPadded(char* dest, const char* src, int32_t n) {
    if (!dest || n <= 0) return;
    int32_t i = 0;
    if (src)
        for (; i < n && src[i]; i++) dest[i] = src[i];
    for (; i < n; i++) dest[i] = 0;
}

char* Str_FindChar(const char* text, int32_t c) {
    if (!text) return nullptr;
    uint8_t want = (uint8_t)c;
    if (want == 0) return nullptr;
    for (const char* p = text; *p; p++)
        if ((uint8_t)*p == want) return (char*)p;
    return nullptr;
}

uint32_t Str_ParseUnsigned(const char* text) {
    uint32_t v = 0;
    if (!text) return 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; p++) v = v * 10u + (uint32_t)(*p - '0');
    return v;
}

// Shared rules for a null operand of the three comparisons.
static inline bool Str_NullCompare(const char* a, const char* b, int32_t* out) {
    if (!a) {
        *out = (b && b[0]) ? 1 : 0;
        return true;
    }
    if (!b) {
        *out = -(int32_t)(signed char)a[0];
        return true;
    }
    return false;
}

int32_t Str_Compare(const char* a, const char* b) {
    int32_t r;
    if (Str_NullCompare(a, b, &r)) return r;
    const uint8_t* pa = (const uint8_t*)a;
    const uint8_t* pb = (const uint8_t*)b;
    while (*pa && *pa == *pb) {
        pa++;
        pb++;
    }
    return (int32_t)*pa - (int32_t)*pb;
}

int32_t Str_NCompareNoCase(const char* a, const char* b, int32_t n) {
    int32_t r;
    if (Str_NullCompare(a, b, &r)) return r;
    const uint8_t* pa = (const uint8_t*)a;
    const uint8_t* pb = (const uint8_t*)b;
    for (int32_t i = 0; i < n; i++) {
        int32_t ca = Str_LowerCaseTable[pa[i]], cb = Str_LowerCaseTable[pb[i]];
        if (ca != cb || ca == 0) return ca - cb;
    }
    return 0;
}

int32_t Str_CompareNoCase(const char* a, const char* b) { return Str_NCompareNoCase(a, b, INT32_MAX); }

bool Str_EqualsNoCase(const char* a, const char* b) {
    if (!a || !b) return false;
    const uint8_t* pa = (const uint8_t*)a;
    const uint8_t* pb = (const uint8_t*)b;
    for (;; pa++, pb++) {
        if (Str_UpperAscii(*pa) != Str_UpperAscii(*pb)) return false;
        if (!*pa) return true;
    }
}

char* Str_SkipPrefixNoCase(const char* text, const char* prefix) {
    if (!text || !prefix) return nullptr;
    const uint8_t* t = (const uint8_t*)text;
    for (const uint8_t* p = (const uint8_t*)prefix; *p; p++, t++)
        if (Str_UpperAscii(*t) != Str_UpperAscii(*p)) return nullptr;  // also stops at text's end
    return (char*)t;
}

char* Str_FormatInt(int32_t value, int32_t radix, char* buffer, int32_t size) {
    if (!buffer || size < 1) return nullptr;
    char* end = buffer + size - 1;
    *end = 0;
    if (radix < 2 || radix > 36) return end;
    // The magnitude in unsigned arithmetic: the most negative value has no
    // positive counterpart in 32 signed bits.
    uint32_t mag = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    char digits[33];
    int32_t n = 0;
    do {
        uint32_t d = mag % (uint32_t)radix;
        digits[n++] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
        mag /= (uint32_t)radix;
    } while (mag);
    int32_t need = n + (value < 0 ? 1 : 0);
    if (need > size - 1) return end;
    char* p = end;
    for (int32_t i = 0; i < n; i++) *--p = digits[i];
    if (value < 0) *--p = '-';
    return p;
}

char Str_HexDigit(uint32_t v) { return "0123456789ABCDEF"[v & 15]; }

int32_t Str_HexDigitValue(int32_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int32_t Str_HexPairValue(const char* text) {
    if (!text) return 0;
    int32_t hi = Str_HexDigitValue((uint8_t)text[0]);
    if (hi < 0) return 0;  // a terminator is no digit, so text[1] is in bounds below
    int32_t lo = Str_HexDigitValue((uint8_t)text[1]);
    if (lo < 0) return 0;
    return hi * 16 + lo;
}

int32_t Engine_TickDiff(uint32_t a, uint32_t b) { return (int32_t)(a - b); }
