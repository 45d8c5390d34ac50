/* UTF-16 texts between Java, the connectivity library and the log. */
#ifndef DRAVEL_WIDE_TEXT_H
#define DRAVEL_WIDE_TEXT_H

#include <jni.h>
#include <stddef.h>

#include "halbrek/halbrek.h"

/* Takes a Java string's characters as a malloc'd, 0-terminated copy (JNI
 * does not promise a terminator). A null string gives *out = NULL. False
 * when out of memory, with no Java exception left pending. */
bool WideText_FromJava(JNIEnv* env, jstring text, HALBChar** out);

/* A malloc'd UTF-8 form of text for the log; an unpaired surrogate shows as
 * U+FFFD and a null text as "(null)". NULL when out of memory. */
char* WideText_ToUtf8(const HALBChar* text);

/* Writes as much of text as fits into room bytes of out in the modified
 * UTF-8 that JNI's NewStringUTF reads, never splitting a character or a
 * surrogate pair, and returns the bytes written (no terminator). */
size_t WideText_PutModifiedUtf8(const HALBChar* text, char* out, size_t room);

#endif
