// URL escaping shared by the script runtime and the URL code: every byte but
// '*', '-', '.', '_', digits and ASCII letters becomes '%' and two upper-case
// hex digits (bytes 0x80..0xFF included).
#ifndef LUMARIND_SCRIPT_URL_ESCAPE_H
#define LUMARIND_SCRIPT_URL_ESCAPE_H

#include <stdint.h>

struct EngineHeap;
struct StrBuf;

bool Url_CharNeedsEscape(uint8_t c);
// Appends text URL-encoded; with spaceAsPlus a space becomes '+'. A null
// text appends nothing. False when memory runs out (the buffer then holds
// what was appended so far).
bool StrBuf_AppendUrlEncoded(StrBuf* buffer, EngineHeap* heap, const char* text, bool spaceAsPlus);

#endif
