// The per-language text-operation records and the player's selection of one.
#include "input/text_ops.h"

#include "core/player.h"
#include "input/line_break.h"
#include "input/text_convert.h"

// Supplies the rule records for the text encodings and answers byte-level questions through the
// one in force. TextOps_InstallAll fills the records inside the player and has to run before
// Text_SelectEncoding, which points currentTextOps at one of them. The queries then call through
// that pointer, falling back to the Shift_JIS rules when no encoding is selected. The small
// functions at the top serve as shared slot values, so that languages with the same behaviour need
// no code of their own.
uint16_t Engine_Identity(uint16_t code) { return code; }
bool Engine_ReturnTrue(void) { return true; }
uint16_t TextOps_ReturnZero(uint16_t code)
{
    (void)code;
    return 0;
}
bool TextOps_ReturnFalse(void) { return false; }

enum { TEXT_EURO_BYTE = 0xA4, TEXT_EURO_SIGN = 0x20AC };

uint16_t TextOps_EuroToUnicode(uint16_t code) { return code == TEXT_EURO_BYTE ? (uint16_t)TEXT_EURO_SIGN : code; }

// Not an exact inverse of TextOps_EuroToUnicode: codes up to 0xFF pass unchanged, 0xA4 included,
// 0x20AC becomes 0xA4, and any other code becomes a question mark.
uint16_t TextOps_EuroFromUnicode(uint16_t code)
{
    if (code <= 0xFF)
        return code;
    return code == TEXT_EURO_SIGN ? (uint16_t)TEXT_EURO_BYTE : (uint16_t)'?';
}

// The gap from 0xA0 to 0xDF matters: Shift_JIS keeps its single-byte half-width katakana there,
// and these must not swallow the next byte.
static bool TextOps_ShiftJisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
static bool TextOps_Big5Lead(uint8_t b) { return b >= 0xA1 && b <= 0xFE; }
static bool TextOps_EucLead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
// True for continuation bytes as well, so it tells non-ASCII from ASCII rather than finding where
// a sequence starts.
static bool TextOps_Utf8Lead(uint8_t b) { return b >= 0x80; }
static bool TextOps_NeverLead(uint8_t b)
{
    (void)b;
    return false;
}

// Writes all seven slots, so a record can be filled again without keeping anything from its
// earlier language.
static TextOps* TextOps_Fill(TextOps* ops, TextOpsLeadByteFn lead, TextOpsFlagFn multi, TextOpsBreakFn brk,
                             TextOpsMapFn r4, TextOpsMapFn from, TextOpsMapFn to)
{
    ops->isLeadByte = lead;
    ops->isMultiByte = multi;
    ops->canBreak = brk;
    ops->reserved4 = r4;
    ops->reserved5 = TextOps_ReturnZero;
    ops->fromUnicode = from;
    ops->toUnicode = to;
    return ops;
}

TextOps* TextOps_InitShiftJis(TextOps* ops)
{
    return TextOps_Fill(ops, TextOps_ShiftJisLead, Engine_ReturnTrue, TextOps_CanBreakShiftJis, nullptr, nullptr,
                        Engine_Identity);
}

TextOps* TextOps_InitLatin1(TextOps* ops)
{
    return TextOps_Fill(ops, TextOps_NeverLead, TextOps_ReturnFalse, TextOps_BreakAtSpaceOrHyphen, TextOps_ReturnZero,
                        TextOps_EuroFromUnicode, TextOps_EuroToUnicode);
}

TextOps* TextOps_InitSingleByte(TextOps* ops)
{
    return TextOps_Fill(ops, TextOps_NeverLead, TextOps_ReturnFalse, TextOps_BreakAtSpaceOrHyphen, TextOps_ReturnZero,
                        Engine_Identity, Engine_Identity);
}

TextOps* TextOps_InitTraditionalChinese(TextOps* ops)
{
    return TextOps_Fill(ops, TextOps_Big5Lead, Engine_ReturnTrue, TextOps_CanBreakTraditionalChinese, nullptr, nullptr,
                        Engine_Identity);
}

TextOps* TextOps_InitKorean(TextOps* ops)
{
    return TextOps_Fill(ops, TextOps_EucLead, Engine_ReturnTrue, TextOps_CanBreakKorean, nullptr, nullptr,
                        Engine_Identity);
}

// Shares the lead-byte range with Korean; only the line-break rule differs.
TextOps* TextOps_InitSimplifiedChinese(TextOps* ops)
{
    return TextOps_Fill(ops, TextOps_EucLead, Engine_ReturnTrue, TextOps_CanBreakSimplifiedChinese, nullptr, nullptr,
                        Engine_Identity);
}

TextOps* TextOps_InitUtf8(TextOps* ops)
{
    return TextOps_Fill(ops, TextOps_Utf8Lead, Engine_ReturnTrue, TextOps_BreakAtSpaceOrHyphen, TextOps_ReturnZero,
                        Engine_Identity, Engine_Identity);
}

void TextOps_InstallAll(Player* player)
{
    TextOps_InitShiftJis(&player->defaultTextOps);
    TextOps* ops = player->languageTextOps;
    TextOps_InitLatin1(&ops[TEXT_ENCODING_LATIN1]);
    TextOps_InitSingleByte(&ops[TEXT_ENCODING_GREEK]);
    TextOps_InitTraditionalChinese(&ops[TEXT_ENCODING_BIG5]);
    TextOps_InitKorean(&ops[TEXT_ENCODING_KOREAN]);
    TextOps_InitSimplifiedChinese(&ops[TEXT_ENCODING_GB2312]);
    TextOps_InitSingleByte(&ops[TEXT_ENCODING_CYRILLIC]);
    TextOps_InitSingleByte(&ops[TEXT_ENCODING_TURKISH]);
    TextOps_InitSingleByte(&ops[TEXT_ENCODING_CENTRAL_EUROPEAN]);
    TextOps_InitSingleByte(&ops[TEXT_ENCODING_BALTIC]);
    TextOps_InitUtf8(&ops[TEXT_ENCODING_UTF8]);
    player->encodingIndex = TEXT_ENCODING_NONE;
    // This pointer leads into the player itself, so the player must stay at its address while it
    // is in use.
    player->currentTextOps = &player->defaultTextOps;
    player->cachedToUnicode = player->defaultTextOps.toUnicode;
}

uint16_t Text_SelectEncoding(Player* player, int32_t index)
{
    if (player->started)
        return 0;
    player->encodingIndex = index;
    // The unsigned comparison covers negative indexes too: -1 becomes 4294967295 and selects the
    // default record.
    player->currentTextOps = (uint32_t)index < TEXT_ENCODING_COUNT ? &player->languageTextOps[index]
                                                                   : &player->defaultTextOps;
    // The cached function has to change together with currentTextOps, or text would be mapped by
    // the previous language's rule.
    player->cachedToUnicode = player->currentTextOps->toUnicode;
    return 1;
}

bool Text_IsMultiByte(const Player* player)
{
    if (player->encodingIndex == TEXT_ENCODING_NONE || !player->currentTextOps)
        return true;
    return player->currentTextOps->isMultiByte();
}

bool Text_IsLeadByte(const Player* player, uint8_t byte)
{
    if (player->encodingIndex == TEXT_ENCODING_NONE || !player->currentTextOps)
        return TextOps_ShiftJisLead(byte);
    return player->currentTextOps->isLeadByte(byte);
}

// Entries are exactly 0 or 1, and Text_ToUtf16 depends on this: it reads 1 as its lead-byte flag
// and adds a separate bit for line ends.
void Text_LeadByteTable(const Player* player, uint8_t table[256])
{
    if (player->encodingIndex == TEXT_ENCODING_NONE || !player->currentTextOps) {
        for (int b = 0; b < 256; b++)
            table[b] = TextOps_ShiftJisLead((uint8_t)b);
        return;
    }
    TextOpsLeadByteFn lead = player->currentTextOps->isLeadByte;
    for (int b = 0; b < 256; b++)
        table[b] = lead((uint8_t)b);
}

// p must be at a character and not at the terminator, since the step is at least one byte.
const uint8_t* Text_NextChar(const Player* player, const uint8_t* p, bool utf8)
{
    int32_t n = 1;
    if (utf8) {
        int32_t length = Text_Utf8SequenceLength(*p);
        // Stops at a 0 inside a cut sequence: 0xE3 announces three bytes, but with one byte and
        // then 0 after it the step is 2. Continuation bytes are not checked for validity.
        while (n < length && p[n] != 0)
            n++;
    } else if (Text_IsLeadByte(player, *p) && p[1] != 0) {
        n = 2;
    }
    return p + n;
}
