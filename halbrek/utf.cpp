/*
 * Converts texts between UTF-16 and UTF-8 in both directions. Bad input is treated differently by
 * direction: malformed UTF-8 is replaced by U+FFFD and decoding goes on, while UTF-16 with an
 * unpaired surrogate is refused as a whole. The first direction returns a buffer the caller must
 * free, the second fills a buffer of the caller's.
 */
#include "halbrek/utf.h"

#include <stdlib.h>

size_t Utf_Utf16Length(const HALBChar* text)
{
    size_t n = 0;
    while (text[n] != 0)
        n++;
    return n;
}

/* Decodes one UTF-8 sequence at text[*pos]; returns the code point, or
 * U+FFFD for a malformed, overlong or surrogate sequence (consuming one
 * byte so that decoding resynchronises). */
static uint32_t Utf_DecodeUtf8(const unsigned char* text, size_t len, size_t* pos)
{
    unsigned char c = text[*pos];
    uint32_t cp;
    size_t need;
    if (c < 0x80) {
        (*pos)++;
        return c;
    }
    // 0xC0 and 0xC1 could only begin overlong forms, so the lead bytes start at 0xC2.
    if (c >= 0xC2 && c <= 0xDF) {
        cp = c & 0x1F;
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        cp = c & 0x0F;
        need = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
        cp = c & 0x07;
        need = 3;
    } else {
        (*pos)++;
        return 0xFFFD;
    }
    // The last byte of the sequence is at *pos + need and must lie below len, or a cut-off text
    // would be read past its end.
    if (*pos + need >= len) {
        (*pos)++;
        return 0xFFFD;
    }
    for (size_t i = 1; i <= need; i++) {
        unsigned char t = text[*pos + i];
        if ((t & 0xC0) != 0x80) {
            (*pos)++;
            return 0xFFFD;
        }
        cp = (cp << 6) | (t & 0x3F);
    }
    // The smallest code point for each count of following bytes. E0 80 80 decodes to 0, which is
    // below 0x800 and so overlong.
    static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        (*pos)++;
        return 0xFFFD;
    }
    *pos += need + 1;
    return cp;
}

HALBChar* Utf_Utf8ToUtf16(const char* text, size_t len)
{
    /* Every byte gives at most one unit, and four bytes at most two. */
    HALBChar* out = (HALBChar*)malloc((len + 1) * sizeof(HALBChar));
    if (out == NULL)
        return NULL;
    const unsigned char* in = (const unsigned char*)text;
    size_t pos = 0, n = 0;
    while (pos < len) {
        uint32_t cp = Utf_DecodeUtf8(in, len, &pos);
        // U+1F600 less 0x10000 is 0xF600: the upper ten bits give 0xD83D, the lower ten 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out[n++] = (HALBChar)(0xD800 | (cp >> 10));
            out[n++] = (HALBChar)(0xDC00 | (cp & 0x3FF));
        } else {
            out[n++] = (HALBChar)cp;
        }
    }
    out[n] = 0;
    return out;
}

bool Utf_Utf16ToUtf8(const HALBChar* text, char* out, size_t outSize)
{
    size_t n = 0;
    for (size_t i = 0; text[i] != 0; i++) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // After the last unit this reads the terminating 0, which fails the range test, so the
            // text is not left.
            if (text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            i++;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        unsigned char buf[4];
        size_t k;
        if (cp < 0x80) {
            buf[0] = (unsigned char)cp;
            k = 1;
        } else if (cp < 0x800) {
            buf[0] = (unsigned char)(0xC0 | (cp >> 6));
            buf[1] = (unsigned char)(0x80 | (cp & 0x3F));
            k = 2;
        } else if (cp < 0x10000) {
            // U+20AC becomes E2 82 AC: four bits, then six, then six.
            buf[0] = (unsigned char)(0xE0 | (cp >> 12));
            buf[1] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
            buf[2] = (unsigned char)(0x80 | (cp & 0x3F));
            k = 3;
        } else {
            buf[0] = (unsigned char)(0xF0 | (cp >> 18));
            buf[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
            buf[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
            buf[3] = (unsigned char)(0x80 | (cp & 0x3F));
            k = 4;
        }
        // Equality is refused too, because one byte must stay free for the terminator.
        if (n + k >= outSize)
            return false;
        for (size_t j = 0; j < k; j++)
            out[n++] = (char)buf[j];
    }
    // Matters for an empty text with outSize 0; the loop itself keeps n below outSize.
    if (n >= outSize)
        return false;
    out[n] = 0;
    return true;
}
