// Line-break permission: where a text field may end one line and begin the
// next. Single-byte languages and UTF-8 break at spaces, tabs and after a
// hyphen; Chinese, Japanese and Korean text follows the kinsoku rules, four
// sets of characters per language that may not end a line, may not begin
// one, or may not be parted from a digit before or after them.
//
// A kinsoku set is a 0-terminated byte string read with a current lead byte
// L (0 at first): 1 L switches L; 2 lo hi adds the codes L*256+lo..L*256+hi;
// any other byte b adds the code L*256+b. Codes are the text units of the
// language (lead * 256 + trail), so the sets compare units directly.
#ifndef LUMARIND_INPUT_LINE_BREAK_H
#define LUMARIND_INPUT_LINE_BREAK_H

#include <stdint.h>

struct Player;

// The four sets of one language.
struct KinsokuSets {
    const uint8_t* noEnd;
    const uint8_t* noStart;
    const uint8_t* beforeDigit;
    const uint8_t* afterDigit;
};

extern const KinsokuSets LineBreak_JapaneseSets;
extern const KinsokuSets LineBreak_SimplifiedChineseSets;
extern const KinsokuSets LineBreak_KoreanSets;
extern const KinsokuSets LineBreak_TraditionalChineseSets;

bool LineBreak_InSet(const uint8_t* set, uint16_t code);
// A run of ASCII is never split, except before '$' and before a '\' that
// does not follow another '\'.
bool LineBreak_AsciiPairRule(uint16_t first, uint16_t second);
bool LineBreak_CanBreak(const uint8_t* noEnd, const uint8_t* noStart, const uint8_t* beforeDigit,
                        const uint8_t* afterDigit, uint16_t first, uint16_t second);

// The records' canBreak slots.
bool TextOps_BreakAtSpaceOrHyphen(uint16_t first, uint16_t second);
bool TextOps_CanBreakShiftJis(uint16_t first, uint16_t second);
bool TextOps_CanBreakSimplifiedChinese(uint16_t first, uint16_t second);
bool TextOps_CanBreakKorean(uint16_t first, uint16_t second);
bool TextOps_CanBreakTraditionalChinese(uint16_t first, uint16_t second);

// first = the last unit of a line, second = the first unit of the next.
bool Text_CanBreakBetween(const Player* player, uint16_t first, uint16_t second);

#endif
