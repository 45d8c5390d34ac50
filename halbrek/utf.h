/* UTF-8 and UTF-16 conversions for the simulated phones' texts. */
#ifndef HALBREK_UTF_H
#define HALBREK_UTF_H

#include <stddef.h>
#include <stdint.h>

#include "halbrek/halbrek.h"

/* Number of code units before the terminating 0. */
size_t Utf_Utf16Length(const HALBChar* text);

/* A malloc'd, 0-terminated UTF-16 copy of len bytes of UTF-8; malformed
 * bytes become U+FFFD. NULL when out of memory. */
HALBChar* Utf_Utf8ToUtf16(const char* text, size_t len);

/* Writes text as 0-terminated UTF-8 into out. False when text holds an
 * unpaired surrogate or the result does not fit outSize bytes. */
bool Utf_Utf16ToUtf8(const HALBChar* text, char* out, size_t outSize);

#endif
