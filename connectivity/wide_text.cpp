/*
 * Converts UTF-16 text for the bridge in three directions. Java strings become terminated copies
 * for library calls, and those copies become standard UTF-8 for log lines. Library text becomes
 * modified UTF-8 for JNI. The two encoders share WideText_PutUnit but treat surrogate pairs
 * differently: the log form joins a pair into four bytes, the JNI form writes two three-byte
 * units. Callers free the malloc'd results.
 */
#include "connectivity/wide_text.h"

#include <stdlib.h>
#include <string.h>

namespace {

bool WideText_IsHigh(HALBChar c) { return c >= 0xD800 && c <= 0xDBFF; }
bool WideText_IsLow(HALBChar c) { return c >= 0xDC00 && c <= 0xDFFF; }

/* Modified UTF-8 of one unit: 0 takes two bytes, surrogates three each. */
size_t WideText_PutUnit(uint32_t c, char* out)
{
    if (c != 0 && c < 0x80) {
        out[0] = (char)c;
        return 1;
    }
    if (c < 0x800) {
        out[0] = (char)(0xC0 | (c >> 6));
        out[1] = (char)(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = (char)(0xE0 | (c >> 12));
    out[1] = (char)(0x80 | ((c >> 6) & 0x3F));
    out[2] = (char)(0x80 | (c & 0x3F));
    return 3;
}

} // namespace

bool WideText_FromJava(JNIEnv* env, jstring text, HALBChar** out)
{
    *out = NULL;
    if (text == NULL)
        return true;
    jsize len = env->GetStringLength(text);
    HALBChar* copy = (HALBChar*)malloc(((size_t)len + 1) * sizeof(HALBChar));
    if (copy == NULL)
        return false;
    // Fetched only after the allocation has succeeded, so the out-of-memory return above has no
    // characters to release.
    const jchar* chars = env->GetStringChars(text, NULL);
    if (chars == NULL) {
        env->ExceptionClear();
        free(copy);
        return false;
    }
    memcpy(copy, chars, (size_t)len * sizeof(HALBChar));
    copy[len] = 0;
    env->ReleaseStringChars(text, chars);
    *out = copy;
    return true;
}

char* WideText_ToUtf8(const HALBChar* text)
{
    if (text == NULL)
        return strdup("(null)");
    size_t len = 0;
    while (text[len] != 0)
        len++;
    /* A unit gives at most three bytes; a pair gives four for two units. */
    char* out = (char*)malloc(len * 3 + 1);
    if (out == NULL)
        return NULL;
    size_t n = 0;
    for (size_t i = 0; i < len; i++) {
        uint32_t c = text[i];
        if (WideText_IsHigh(text[i]) && WideText_IsLow(text[i + 1])) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80. Reading
            // text[i + 1] stays within the text because the terminator is not a low surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            i++;
            out[n++] = (char)(0xF0 | (c >> 18));
            out[n++] = (char)(0x80 | ((c >> 12) & 0x3F));
            out[n++] = (char)(0x80 | ((c >> 6) & 0x3F));
            out[n++] = (char)(0x80 | (c & 0x3F));
            continue;
        }
        if (WideText_IsHigh(text[i]) || WideText_IsLow(text[i]))
            c = 0xFFFD;
        n += WideText_PutUnit(c, out + n);
    }
    out[n] = 0;
    return out;
}

size_t WideText_PutModifiedUtf8(const HALBChar* text, char* out, size_t room)
{
    size_t n = 0;
    for (size_t i = 0; text[i] != 0; i++) {
        char buf[6];
        size_t k = WideText_PutUnit(text[i], buf);
        if (WideText_IsHigh(text[i]) && WideText_IsLow(text[i + 1])) {
            k += WideText_PutUnit(text[i + 1], buf + k);
            i++;
        }
        // Each character is encoded whole in buf first: with room 5, "A" and then a pair need 1 +
        // 6 bytes, so only the "A" is written.
        if (n + k > room)
            break;
        memcpy(out + n, buf, k);
        n += k;
    }
    return n;
}
