// Byte text to the 16-bit units text fields keep. Outside UTF-8 a unit is
// the language's own code: a byte as its value, a double-byte character as
// lead * 256 + trail. In UTF-8 a unit is a code of the Basic Multilingual
// Plane; longer sequences are not combined. CR, LF, CR LF and LF CR each
// become the one line-end unit 10.
//
// Results are new 0-terminated arrays from the engine heap (room for count
// + 1 units; free them with Heap_Delete); unitCount receives the units
// before the terminator. Null only when memory runs out.
#ifndef LUMARIND_INPUT_TEXT_CONVERT_H
#define LUMARIND_INPUT_TEXT_CONVERT_H

#include <stdint.h>

struct HostContext;
struct Player;

enum { TEXT_LINE_END = 10 };

uint16_t* Text_ToUtf16(const Player* player, const uint8_t* data, int32_t offset, int32_t count, int32_t* unitCount);
uint16_t* Text_Utf8ToUtf16(HostContext* context, const uint8_t* data, int32_t offset, int32_t count,
                           int32_t* unitCount);
// 1 for 0x00-0x7F, 2-6 for the lead bytes of longer sequences, 1 for
// continuation bytes, 0xFE and 0xFF.
int32_t Text_Utf8SequenceLength(uint8_t byte);

#endif
