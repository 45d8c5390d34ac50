// Measuring text: widths of units in device fonts (through the host's text
// slots) or in embedded-font advances, how many units fit a width, and the
// "gettextwidth" measure.
#include <string.h>

#include "core/heap.h"
#include "core/host_call.h"
#include "core/host_context.h"
#include "core/player.h"
#include "input/text_convert.h"
#include "input/text_ops.h"
#include "render/font_glyph.h"
#include "render/text_bytes.h"
#include "render/text_draw.h"
#include "swf/character.h"
#include "swf/fixed.h"

// Works out how wide a stretch of text units is and how many units fit a given width. Measuring
// and fitting both branch on the context's mode: device mode turns the units into host bytes and
// adds up the host's run widths, and other modes map them to glyphs and add up the embedded font's
// advances. Sums run in 64 bits so that long text does not wrap them. TextDraw_MeasureTextWidth
// does the whole round on a private context: begin, select the font, measure, end.
static bool TextMeasure_EngineGlyphs(const TextDrawContext* context)
{
    HostContext* host = TextDraw_GetHostContext(context);
    return host && (host->coreFlags & TEXT_DRAW_ENGINE_GLYPHS);
}

// The device form of the codes: UTF-8 or double-byte text.
static char* TextMeasure_DeviceBytes(TextDrawContext* context, const uint16_t* codes, int32_t count, int32_t* n)
{
    // The result is a heap block the caller frees; n stays 0 when there is no host, no codes or no
    // positive count.
    HostContext* host = TextDraw_GetHostContext(context);
    *n = 0;
    if (!host || count <= 0 || !codes)
        return nullptr;
    return context->utf8 ? Text_Ucs2ToUtf8(host, codes, count, n) : Text_Ucs2ToDbcs(host, codes, count, n);
}

// Walks the bytes one character at a time, since the host's metrics are per code. Spaces take the
// font's own space width without a host call, and a character the host has no metrics for adds 0.
// TextDraw_DeviceTextWidth splits off line breaks before it calls this.
int32_t TextDraw_GlyphMetricsWidth(TextDrawContext* context, const uint8_t* text, int32_t count)
{
    const uint8_t* p = text;
    const uint8_t* end = text + (count > 0 ? count : 0);
    int64_t space = context->font.spaceWidth;
    int64_t total = 0;
    while (p < end) {
        const uint8_t* next = Text_NextChar(context->player, p, context->utf8 != 0);
        // A character cut off by the end of the text is taken as the bytes that remain, and a step
        // that does not move forward jumps to the end, so the loop finishes.
        if (next > end || next <= p)
            next = end;
        int32_t n = (int32_t)(next - p);
        uint32_t code = p[0];
        if (code == ' ') {
            total += space;
        } else if (!context->utf8 && n == 2 && p[0] == 0x81 && p[1] == 0x40) {
            total += 2 * space;  // the full-width space
        } else {
            // The code is rebuilt from the lead byte's low bits and six bits of each following
            // byte: C3 A9 gives 3 << 6 | 0x29 = 0xE9, and E2 82 AC gives 0x20AC. Double-byte text
            // keeps both bytes, the lead byte high.
            if (context->utf8 && n == 2 && (p[0] & 0xE0) == 0xC0)
                code = (uint32_t)(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
            else if (context->utf8 && n == 3 && (p[0] & 0xF0) == 0xE0)
                code = (uint32_t)(p[0] & 0x0F) << 12 | (uint32_t)(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            else if (!context->utf8 && n == 2)
                code = (uint32_t)p[0] << 8 | p[1];
            HostCharMetrics metrics;
            memset(&metrics, 0, sizeof(metrics));
            if (HostCall_GetCharacterInfo(context->player, (uint16_t)context->pixelSize, (uint16_t)code, &metrics))
                total += metrics.advance;
        }
        p = next;
    }
    return Fixed_Saturate32(total);
}

// Line breaks are taken out before the host sees the text: a line feed counts as one space width,
// a carriage return as nothing, and the bytes between them are measured as whole runs.
int32_t TextDraw_DeviceTextWidth(TextDrawContext* context, const uint16_t* codes, int32_t count)
{
    int32_t n = 0;
    char* bytes = TextMeasure_DeviceBytes(context, codes, count, &n);
    if (!bytes)
        return 0;
    const uint8_t* text = (const uint8_t*)bytes;
    int64_t total = 0;
    int32_t i = 0;
    while (i < n) {
        uint8_t b = text[i];
        if (b == 10) {
            total += context->font.spaceWidth;
            i++;
            continue;
        }
        if (b == 13) {
            i++;
            continue;
        }
        int32_t j = i;
        while (j < n && text[j] != 10 && text[j] != 13)
            j++;
        int32_t width = 0;
        if (HostCall_GetTextWidth(context->player, (uint16_t)context->pixelSize, bytes + i, (uint32_t)(j - i), &width))
            total += width;
        else if (TextMeasure_EngineGlyphs(context))
            total += TextDraw_GlyphMetricsWidth(context, text + i, j - i);
        i = j;
    }
    Heap_Delete(bytes);
    return Fixed_Saturate32(total);
}

void TextDraw_MeasureChars(TextDrawContext* context, const uint16_t* codes, int32_t count, int32_t* width)
{
    *width = 0;
    if (count <= 0 || !codes)
        return;
    if (context->mode == TEXT_DRAW_DEVICE) {
        *width = TextDraw_DeviceTextWidth(context, codes, count);
        return;
    }
    int32_t codeTable = 0;
    CharacterRecord* font = TextDraw_FindFont(context, &codeTable);
    if (!font)
        return;
    uint16_t* glyphs = TextDraw_MapCodes(context, codes, count);
    if (!glyphs)
        return;
    int64_t total = 0;
    for (int32_t i = 0; i < count; i++) {
        if (glyphs[i] != FONT_NO_GLYPH)
            total += Font_GlyphAdvance(context->player, font, codeTable, glyphs[i], context->font.height);
    }
    Heap_Delete(glyphs);
    *width = Fixed_Saturate32(total);
}

// Device fitting narrows a window by proportion: each round measures the
// share of the remaining units that the remaining width predicts, keeps it
// when it fits and shrinks the window to it when it does not. The host's
// widths need not add up, so the search also ends when no unit remains.
static void TextMeasure_FitDevice(TextDrawContext* context, const uint16_t* codes, int32_t count, int32_t maxWidth,
                                  int32_t* fitCount, int32_t* fitWidth)
{
    int32_t w = TextDraw_DeviceTextWidth(context, codes, count);
    // A single unit is accepted even when it is wider than maxWidth, so fitWidth may exceed the
    // limit here.
    if (count == 1 || w <= maxWidth) {
        *fitCount = count;
        *fitWidth = w;
        return;
    }
    int32_t fit = 0;
    int64_t fitW = 0;
    int64_t room = maxWidth;
    int64_t left = w;
    // left stays above room: a kept share lowers both by the same amount, and a shrunk window has
    // just measured wider than room. The division by left is therefore never by 0. With 10 units
    // of width 10 and a limit of 35, the first share is 10 * 35 / 100 = 3 units, leaving 7 units
    // and room 5; the next share is 0, raised to 1, and does not fit, so the answer is 3 units of
    // width 30.
    while (count > 0 && room >= 1 && left > room) {
        int64_t n = (int64_t)count * room / left;
        // At most count - 1 units are tried, so a share that does not fit makes a smaller window,
        // and at least 1, so a kept share moves forward.
        if (n > count - 1)
            n = count - 1;
        if (n < 1)
            n = 1;
        int32_t w2 = TextDraw_DeviceTextWidth(context, codes + fit, (int32_t)n);
        if (w2 > room) {
            if (n == 1)
                break;
            count = (int32_t)n;
            left = w2;
        } else {
            fit += (int32_t)n;
            fitW += w2;
            room -= w2;
            count -= (int32_t)n;
            left -= w2;
        }
    }
    *fitCount = fit;
    *fitWidth = Fixed_Saturate32(fitW);
}

void TextDraw_FitChars(TextDrawContext* context, const uint16_t* codes, int32_t count, int32_t maxWidth,
                       int32_t* fitCount, int32_t* fitWidth)
{
    *fitCount = 0;
    *fitWidth = 0;
    if (count <= 0 || maxWidth <= 0 || !codes)
        return;
    if (context->mode == TEXT_DRAW_DEVICE) {
        TextMeasure_FitDevice(context, codes, count, maxWidth, fitCount, fitWidth);
        return;
    }
    *fitCount = count;  // without a font every unit is 0 wide
    int32_t codeTable = 0;
    CharacterRecord* font = TextDraw_FindFont(context, &codeTable);
    uint16_t* glyphs = font ? TextDraw_MapCodes(context, codes, count) : nullptr;
    if (!glyphs)
        return;
    int64_t total = 0;
    for (int32_t i = 0; i < count; i++) {
        int64_t advance = glyphs[i] == FONT_NO_GLYPH
                              ? 0
                              : Font_GlyphAdvance(context->player, font, codeTable, glyphs[i], context->font.height);
        // Stops before the first unit that would pass the limit: advances of 40, 40 and 40 against
        // 100 give 2 units and width 80.
        if (total + advance > maxWidth) {
            *fitCount = i;
            break;
        }
        total += advance;
    }
    Heap_Delete(glyphs);
    *fitWidth = (int32_t)total;
}

int32_t TextDraw_MeasureTextWidth(Player* player, const char* text, const char* fontName, int32_t height, bool bold,
                                  bool italic)
{
    // Tested before the font name and the sign of the height, so empty text gives 0 even without a
    // font name.
    if (!text || !text[0] || height == 0)
        return 0;
    if (!fontName || height < 0)
        return -1;
    HostContext* host = player->hostContext;
    // A context of its own, owned by no field: the height is taken as the
    // pixel size and device fonts measure when they are on.
    TextDrawContext context;
    TextDraw_Init(&context);
    TextDraw_SetPlayer(&context, player);
    context.utf8 = player->encodingIndex == TEXT_ENCODING_UTF8;
    FontRef font;
    FontRef_Init(&font);
    int32_t style = (bold ? FONT_REF_BOLD : 0) | (italic ? FONT_REF_ITALIC : 0);
    // Stays -1 unless TextDraw_MeasureChars is reached, which starts it again from 0.
    int32_t result = -1;
    if (FontRef_Set(&font, host->heap, fontName, height, style, 0xFF000000u)) {
        TextDraw_Begin(&context, nullptr);
        TextDraw_SelectFont(&context, &font);
        int32_t n = 0;
        uint16_t* units = Text_ToUtf16(player, (const uint8_t*)text, 0, (int32_t)strlen(text), &n);
        if (units) {
            bool plain = true;
            for (int32_t i = 0; i < n && plain; i++)
                plain = units[i] != 9 && units[i] != 10 && units[i] != 13;
            if (plain)
                TextDraw_MeasureChars(&context, units, n, &result);
            Heap_Delete(units);
        }
        // The font made for this measure goes with its pass.
        if (font.deviceFont) {
            HostCall_DeleteFont(player, font.deviceFont);
            font.deviceFont = 0;
        }
        TextDraw_End(&context);
    }
    FontRef_Destroy(&font, 0);
    // Flag 0, because the context lives on the stack and must not be freed.
    TextDraw_Destroy(&context, 0);
    return result;
}
