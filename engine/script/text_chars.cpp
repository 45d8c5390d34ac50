// Character counting (see text_chars.h).
#include "script/text_chars.h"

#include "core/player.h"
#include "input/text_ops.h"
#include "script/str.h"

namespace {

bool IsMultiByte(Player* player)
{
    return Text_IsMultiByte(player);
}

// The position after n characters; lead bytes pair with their trail byte
// only when multibyte is set.
const char* Skip(Player* player, const char* text, int32_t n, bool multibyte)
{
    const char* c = text;
    for (int32_t i = 0; i < n && *c; ++i) {
        if (multibyte && Text_IsLeadByte(player, (uint8_t)*c)) {
            ++c;
            if (!*c)
                break;  // a lead byte at the end: the terminator stays
        }
        ++c;
    }
    return c;
}

}  // namespace

int32_t Text_CountChars(Player* player, const char* text, bool multibyte)
{
    if (!text)
        return 0;
    if (!multibyte || !IsMultiByte(player))
        return Str_Length(text);
    int32_t count = 0;
    for (const char* c = text; *c; ++c) {
        if (Text_IsLeadByte(player, (uint8_t)*c) && c[1])
            ++c;
        ++count;
    }
    return count;
}

const char* Text_SkipChars(Player* player, const char* text, int32_t n)
{
    if (!text)
        return nullptr;
    return Skip(player, text, n, IsMultiByte(player));
}

char* Text_Substring(Player* player, EngineHeap* heap, const char* text, int32_t start, int32_t count,
                     bool multibyte)
{
    if (!text)
        return nullptr;
    bool pairs = multibyte && IsMultiByte(player);
    int32_t n = Text_CountChars(player, text, multibyte);
    if (start < 0)
        start = 0;
    if (start > n)
        start = n;
    if (count < 0 || count > n - start)
        count = n - start;
    const char* from = Skip(player, text, start, pairs);
    const char* to = Skip(player, from, count, pairs);
    return Str_DupN(heap, from, (int32_t)(to - from));
}
