// Character counting behind the multibyte string actions. With a multibyte
// encoding in force (Shift_JIS when the host chose none), a lead byte and
// the byte after it are one character; a terminator right after a lead byte
// ends the text there. With a single-byte encoding every byte is one.
#ifndef LUMARIND_SCRIPT_TEXT_CHARS_H
#define LUMARIND_SCRIPT_TEXT_CHARS_H

#include <stdint.h>

struct EngineHeap;
struct Player;

int32_t Text_CountChars(Player* player, const char* text, bool multibyte);
// The position after n characters (lead and trail byte counting as one).
const char* Text_SkipChars(Player* player, const char* text, int32_t n);
// New string of count characters from start (both limited to the text; a
// negative count takes the rest); null for a null text or no memory.
char* Text_Substring(Player* player, EngineHeap* heap, const char* text, int32_t start, int32_t count,
                     bool multibyte);

#endif
