// Line-break permission and the kinsoku sets of the four double-byte
// languages (see line_break.h for the set format).
#include "input/line_break.h"

#include "core/player.h"
#include "input/text_ops.h"

// Decides whether a line may end between two adjacent text units. Text_CanBreakBetween settles
// blanks and ASCII hyphens first, then passes the pair to the current language's canBreak slot, or
// to the Japanese sets when there is none. The double-byte rules meet in LineBreak_CanBreak, where
// the four sets can only refuse a break; a pair they leave alone may part when either unit is 0x80
// or above, and otherwise follows the ASCII pair rule. Nothing here writes state, so calls may
// come in any order.
#define L_(lead) 1, lead
// Both ends belong to the range, and neither may be 0, which would end the scan.
#define R_(lo, hi) 2, lo, hi

// Japanese (Shift_JIS); also in force when no encoding is selected.
static const uint8_t kJapaneseNoEnd[] = {
    '$', '(', '[', '\\', '{', 0xA2,
    L_(0x81), 0x65, 0x67, 0x69, 0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x77, 0x79, 0x8F, 0x90, 0x92, 0};
// Single-byte codes must stand before the first L_: they match under lead 0, and a set cannot
// return to it, because L_(0) ends the scan.
static const uint8_t kJapaneseNoStart[] = {
    '!', '%', ')', ',', '.', '?', ']', '}', 0xA1, R_(0xA3, 0xB0), 0xDE, 0xDF,
    L_(0x81), R_(0x41, 0x4B), R_(0x52, 0x55), 0x58, 0x5B, 0x66, 0x68, 0x6A, 0x6C, 0x6E, 0x70, 0x72, 0x74, 0x76,
    0x78, 0x7A, R_(0x8B, 0x8E), 0x91, 0x93, 0xF1,
    L_(0x82), 0x9F, 0xA1, 0xA3, 0xA5, 0xA7, 0xC1, 0xE1, 0xE3, 0xE5, 0xEC,
    L_(0x83), 0x40, 0x42, 0x44, 0x46, 0x48, 0x62, 0x83, 0x85, 0x87, 0x8E, 0x95, 0x96, 0};
static const uint8_t kJapaneseBeforeDigit[] = {
    '$', '+', '-', '\\', L_(0x81), 0x60, 0x8F, 0x90, 0x91, 0x92, 0x97, R_(0xE5, 0xE8), 0};
// '%' needs no entry here: kJapaneseNoStart already refuses it at a line start after any unit but
// a blank or hyphen. The other three languages list it as an after-digit character instead.
static const uint8_t kJapaneseAfterDigit[] = {
    L_(0x81), R_(0x8B, 0x8E), 0x93, L_(0x87), R_(0x9F, 0xB5), R_(0xBD, 0xC1), 0};

// Simplified Chinese (GB2312).
static const uint8_t kSimplifiedNoEnd[] = {
    '(', '[', '{',
    L_(0xA1), 0xB2, 0xB4, 0xB6, 0xB8, 0xBA, 0xBC, 0xBE,
    L_(0xA3), 0xA8, 0xDB, 0xFB,
    L_(0xA6), 0xE0, 0xE2, 0xE4, 0xE6, 0xE8, 0xEA, 0xEE, 0xF0,
    L_(0xA8), 0x94,
    L_(0xA9), 0x76, 0x78, 0x7A, 0};
static const uint8_t kSimplifiedNoStart[] = {
    '!', ')', ',', '.', ':', ';', '?', ']', '}',
    L_(0xA1), 0xA2, 0xA3, 0xA9, 0xB3, 0xB5, 0xB7, 0xB9, 0xBB, 0xBF, 0xBD,
    L_(0xA3), 0xA1, 0xA9, 0xAC, 0xAE, 0xBA, 0xBB, 0xBF, 0xDD, 0xFD,
    L_(0xA4), 0xA1, 0xA3, 0xA5, 0xA7, 0xA9, 0xC3, 0xE3, 0xE5, 0xE7, 0xEE,
    L_(0xA5), 0xA1, 0xA3, 0xA5, 0xA7, 0xA9, 0xC3, 0xE3, 0xE5, 0xE7, 0xEE, 0xF5, 0xF6,
    L_(0xA6), 0xE1, 0xE3, 0xE5, 0xE7, 0xE9, 0xEB, 0xEF, 0xF1,
    L_(0xA8), 0x95,
    L_(0xA9), 0x61, 0x62, 0x66, 0x67, 0x6F, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77, 0x79, 0x7B, 0};
static const uint8_t kSimplifiedBeforeDigit[] = {
    '$', '+', '-', '\\', 0x80,
    L_(0xA1), 0xE8, 0xC0, 0xE7, 0xEA, 0xED,
    L_(0xA3), 0xA4,
    L_(0xA9), 0x86, 0};
static const uint8_t kSimplifiedAfterDigit[] = {
    '%',
    L_(0xA1), R_(0xE3, 0xE6), 0xE9, 0xEB,
    L_(0xA3), 0xA5,
    L_(0xA8), 0x46, 0x48,
    L_(0xA9), 0x87, 0};

// Korean.
static const uint8_t kKoreanNoEnd[] = {
    '(', '[', '{',
    L_(0xA1), 0xB2, 0xB4, 0xB6, 0xB8, 0xBA, 0xBC,
    L_(0xA3), 0xA8, 0xDB, 0xFB, 0};
// The scan is linear, so neither the leads nor the bytes under one lead need to be sorted.
static const uint8_t kKoreanNoStart[] = {
    '!', ')', ',', '.', ':', ';', '?', ']', '}',
    L_(0xA1), 0xA2, 0xA3, 0xB5, 0xB7, 0xB9, 0xBB, 0xBD, 0xB3,
    L_(0xAA), 0xA1, 0xA3, 0xA5, 0xA7, 0xA9, 0xC3, 0xE3, 0xE5, 0xE7, 0xEE,
    L_(0xAB), 0xA1, 0xA3, 0xA5, 0xA7, 0xA9, 0xC3, 0xE3, 0xE5, 0xE7, 0xEE, 0xF5, 0xF6,
    L_(0xA3), 0xA1, 0xA9, 0xAC, 0xAE, 0xBA, 0xBB, 0xBF, 0xDD, 0xFD, 0};
static const uint8_t kKoreanBeforeDigit[] = {
    '$', '+', '-', '\\',
    L_(0xA1), 0xBE, 0xCC, 0xCD,
    L_(0xA2), 0xB4, 0xE0, 0xE6,
    L_(0xA3), 0xA4, 0xDC, 0};
static const uint8_t kKoreanAfterDigit[] = {
    '%',
    L_(0xA1), R_(0xC6, 0xC9), 0xCB,
    L_(0xA2), 0xB5, 0xB6,
    L_(0xA3), 0xA5,
    L_(0xA7), 0xD9, 0};

// Traditional Chinese (Big5).
static const uint8_t kTraditionalNoEnd[] = {
    '(', '[', '{',
    L_(0xA1), 0x5D, 0x5F, 0x61, 0x63, 0x65, 0x67, 0x69, 0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x77, 0x79, 0x7B, 0x7D,
    0xA1, 0xA3, 0xA9, 0};
static const uint8_t kTraditionalNoStart[] = {
    '!', ')', ',', '.', ':', ';', '?', ']', '}',
    L_(0xA1), R_(0x41, 0x44), R_(0x46, 0x49), 0x4D, 0x4F, R_(0x51, 0x54), 0x5E, 0x60, 0x62, 0x64, 0x66, 0x68, 0x6A,
    0x6C, 0x6E, 0x70, 0x72, 0x74, 0x76, 0x78, 0x7A, 0x7C, 0x7E, 0xA2, 0xA4, 0xAA, 0};
static const uint8_t kTraditionalBeforeDigit[] = {
    '$', '+', '-', '\\',
    L_(0xA1), 0xD3,
    L_(0xA2), 0x43, 0x44, 0x47, 0x4C,
    L_(0xA3), 0xE1, 0};
static const uint8_t kTraditionalAfterDigit[] = {
    '%',
    L_(0xA1), 0xAB, 0xAC,
    L_(0xA2), 0x46, 0x48, 0x4A, 0x4B, 0x4D, 0x58, 0};

#undef L_
#undef R_

// The initialisers are positional and all of one pointer type, so the compiler would not notice
// two sets swapped; keep the order of the KinsokuSets fields.
const KinsokuSets LineBreak_JapaneseSets = {kJapaneseNoEnd, kJapaneseNoStart, kJapaneseBeforeDigit,
                                            kJapaneseAfterDigit};
const KinsokuSets LineBreak_SimplifiedChineseSets = {kSimplifiedNoEnd, kSimplifiedNoStart, kSimplifiedBeforeDigit,
                                                     kSimplifiedAfterDigit};
const KinsokuSets LineBreak_KoreanSets = {kKoreanNoEnd, kKoreanNoStart, kKoreanBeforeDigit, kKoreanAfterDigit};
const KinsokuSets LineBreak_TraditionalChineseSets = {kTraditionalNoEnd, kTraditionalNoStart,
                                                      kTraditionalBeforeDigit, kTraditionalAfterDigit};

// These must equal the first bytes that L_ and R_ emit. Since they are control bytes, codes with a
// low byte of 1 or 2 cannot be listed singly.
enum { SET_LEAD = 1, SET_RANGE = 2 };

// For 0x8143 in kJapaneseNoStart, high is 0x81 and low 0x43: the entries under lead 0 are passed
// over, L_(0x81) sets lead, and the range 0x41 to 0x4B then matches.
bool LineBreak_InSet(const uint8_t* set, uint16_t code)
{
    uint8_t high = (uint8_t)(code >> 8);
    uint8_t low = (uint8_t)code;
    uint8_t lead = 0;
    for (const uint8_t* p = set; *p;) {
        if (*p == SET_LEAD) {
            // A set cut short after a control byte ends here, before the step of 2 could jump over
            // the terminator.
            if (!p[1])
                break;
            lead = p[1];
            p += 2;
        } else if (*p == SET_RANGE) {
            if (!p[1] || !p[2])
                break;
            if (lead == high && low >= p[1] && low <= p[2])
                return true;
            p += 3;
        } else {
            if (lead == high && low == *p)
                return true;
            p++;
        }
    }
    return false;
}

// The order of the tests matters: '\' followed by '$' may part because '$' is tested first, while
// '\' followed by '\' stays together and 'a' followed by '\' may part.
bool LineBreak_AsciiPairRule(uint16_t first, uint16_t second)
{
    if (second == '$')
        return true;
    if (first == '\\')
        return false;
    return second == '\\';
}

static bool LineBreak_IsDigit(uint16_t unit) { return unit >= '0' && unit <= '9'; }

// Refusals come first, so a double-byte unit cannot override a set.
bool LineBreak_CanBreak(const uint8_t* noEnd, const uint8_t* noStart, const uint8_t* beforeDigit,
                        const uint8_t* afterDigit, uint16_t first, uint16_t second)
{
    if (LineBreak_InSet(noEnd, first))
        return false;
    if (LineBreak_InSet(noStart, second))
        return false;
    // The digit sets matter for symbols of 0x80 and above: a digit beside an ASCII sign is already
    // held by the pair rule, but a digit beside a wide symbol would otherwise be parted below.
    if (LineBreak_IsDigit(second) && LineBreak_InSet(beforeDigit, first))
        return false;
    if (LineBreak_IsDigit(first) && LineBreak_InSet(afterDigit, second))
        return false;
    if (first >= 0x80 || second >= 0x80)
        return true;
    return LineBreak_AsciiPairRule(first, second);
}

static bool LineBreak_CanBreakWith(const KinsokuSets* sets, uint16_t first, uint16_t second)
{
    return LineBreak_CanBreak(sets->noEnd, sets->noStart, sets->beforeDigit, sets->afterDigit, first, second);
}

static bool LineBreak_IsBlank(uint16_t unit) { return unit == ' ' || unit == '\t'; }

// Steps every language shares: blanks on either side, and after an ASCII
// hyphen between ASCII characters.
static bool LineBreak_CommonAllows(uint16_t first, uint16_t second)
{
    // A blank wins over the sets, so a break is allowed even between a space and ')'.
    if (LineBreak_IsBlank(first) || LineBreak_IsBlank(second))
        return true;
    return first < 0x80 && second < 0x80 && first == '-';
}

// Only the unit before the break counts. Tabs, and blanks after the break, are handled by
// Text_CanBreakBetween before it calls a slot.
bool TextOps_BreakAtSpaceOrHyphen(uint16_t first, uint16_t second)
{
    (void)second;
    return first == ' ' || first == '-';
}

// The shared steps are repeated here, so a direct call lets '-' part from '5'. The Chinese and
// Korean slots lack them, and called directly they refuse that pair through their before-digit
// sets.
bool TextOps_CanBreakShiftJis(uint16_t first, uint16_t second)
{
    if (LineBreak_CommonAllows(first, second))
        return true;
    return LineBreak_CanBreakWith(&LineBreak_JapaneseSets, first, second);
}

bool TextOps_CanBreakSimplifiedChinese(uint16_t first, uint16_t second)
{
    return LineBreak_CanBreakWith(&LineBreak_SimplifiedChineseSets, first, second);
}

bool TextOps_CanBreakKorean(uint16_t first, uint16_t second)
{
    return LineBreak_CanBreakWith(&LineBreak_KoreanSets, first, second);
}

bool TextOps_CanBreakTraditionalChinese(uint16_t first, uint16_t second)
{
    return LineBreak_CanBreakWith(&LineBreak_TraditionalChineseSets, first, second);
}

bool Text_CanBreakBetween(const Player* player, uint16_t first, uint16_t second)
{
    if (LineBreak_CommonAllows(first, second))
        return true;
    // Both conditions are needed before the slot is used; if either fails, the Japanese rules
    // apply.
    if (player->encodingIndex != TEXT_ENCODING_NONE && player->currentTextOps)
        return player->currentTextOps->canBreak(first, second);
    return LineBreak_CanBreakWith(&LineBreak_JapaneseSets, first, second);
}
