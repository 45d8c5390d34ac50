// Character encodings: one TextOps record of rules per language, chosen by
// the host's encoding index (0-9) before the movie starts; with no index, or
// one outside 0-9, the Japanese (Shift_JIS) record is in force.
//
// Callers never branch on the language: they ask the record in force which
// bytes lead a double-byte character, whether the encoding is multibyte and
// where a line may break. No code page is decoded here: outside UTF-8 a text
// unit is the language's own code (a byte as its value, a double-byte
// character as lead * 256 + trail) and the host decodes those.
#ifndef LUMARIND_INPUT_TEXT_OPS_H
#define LUMARIND_INPUT_TEXT_OPS_H

#include <stdint.h>

struct Player;

enum {
    TEXT_ENCODING_NONE = -1,
    TEXT_ENCODING_LATIN1 = 0,
    TEXT_ENCODING_GREEK = 1,
    TEXT_ENCODING_BIG5 = 2,
    TEXT_ENCODING_KOREAN = 3,
    TEXT_ENCODING_GB2312 = 4,
    TEXT_ENCODING_CYRILLIC = 5,
    TEXT_ENCODING_TURKISH = 6,
    TEXT_ENCODING_CENTRAL_EUROPEAN = 7,
    TEXT_ENCODING_BALTIC = 8,
    TEXT_ENCODING_UTF8 = 9,
    TEXT_ENCODING_COUNT = 10
};

typedef bool (*TextOpsLeadByteFn)(uint8_t byte);
typedef bool (*TextOpsFlagFn)(void);
typedef bool (*TextOpsBreakFn)(uint16_t first, uint16_t second);
typedef uint16_t (*TextOpsMapFn)(uint16_t code);

// The engine calls isLeadByte, isMultiByte, canBreak and toUnicode only; the
// two reserved slots and fromUnicode are filled for completeness of the
// record and never called.
struct TextOps {
    TextOpsLeadByteFn isLeadByte;
    TextOpsFlagFn isMultiByte;
    TextOpsBreakFn canBreak;       // may a line end after first when second begins the next
    TextOpsMapFn reserved4;        // empty in the double-byte languages
    TextOpsMapFn reserved5;
    TextOpsMapFn fromUnicode;      // empty in the double-byte languages
    TextOpsMapFn toUnicode;
};
static_assert(sizeof(TextOps) == 28, "a text-operation record is 7 pointers");

// Shared trivial slot functions.
uint16_t Engine_Identity(uint16_t code);
bool Engine_ReturnTrue(void);
uint16_t TextOps_ReturnZero(uint16_t code);
bool TextOps_ReturnFalse(void);

// Western European: Latin-1 with the euro sign at 0xA4.
uint16_t TextOps_EuroToUnicode(uint16_t code);
uint16_t TextOps_EuroFromUnicode(uint16_t code);

// Each writes the seven slots of its language and returns ops.
TextOps* TextOps_InitShiftJis(TextOps* ops);
TextOps* TextOps_InitLatin1(TextOps* ops);
TextOps* TextOps_InitSingleByte(TextOps* ops);  // Greek, Cyrillic, Turkish, Central European, Baltic
TextOps* TextOps_InitTraditionalChinese(TextOps* ops);
TextOps* TextOps_InitKorean(TextOps* ops);
TextOps* TextOps_InitSimplifiedChinese(TextOps* ops);
TextOps* TextOps_InitUtf8(TextOps* ops);

// Fills the default and the ten language records and selects none: index -1,
// the default record, its toUnicode cached.
void TextOps_InstallAll(Player* player);

// Refused (0, nothing changes) once the movie has started; otherwise the
// index is stored and its record (the default one for -1 and any value that
// is not 0-9) put in force; 1.
uint16_t Text_SelectEncoding(Player* player, int32_t index);

bool Text_IsMultiByte(const Player* player);
bool Text_IsLeadByte(const Player* player, uint8_t byte);
// Fills table[b] = 1 for every lead byte b of the encoding in force, once per
// conversion instead of one call through the record per byte.
void Text_LeadByteTable(const Player* player, uint8_t table[256]);

// The address of the next character. It never steps over the terminator:
// a lead byte followed by 0 is one byte long.
const uint8_t* Text_NextChar(const Player* player, const uint8_t* p, bool utf8);

#endif
