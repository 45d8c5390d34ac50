// Text-drawing contexts: drawing passes, font selection and font metrics.
// Measuring is in text_measure.cpp.
#include "render/text_draw.h"

#include <string.h>

#include "core/heap.h"
#include "core/host_call.h"
#include "core/host_context.h"
#include "core/player.h"
#include "render/font_glyph.h"
#include "render/text_owner.h"
#include "swf/character.h"

void TextDraw_Init(TextDrawContext* context)
{
    // Clearing must come first, or it would wipe what FontRef_Init sets. Nothing held is released,
    // so a context already in use has to go through TextDraw_Destroy before this.
    memset(context, 0, sizeof(*context));
    FontRef_Init(&context->font);
}

void TextDraw_Destroy(TextDrawContext* context, uint32_t flags)
{
    if (!context)
        return;
    if (context->stroker)
        Heap_Delete(context->stroker);
    context->stroker = nullptr;
    // The font lives inside the context, so it is destroyed without being freed; bit 0 of flags
    // decides whether the context's own block is.
    FontRef_Destroy(&context->font, 0);
    if (flags & 1)
        Heap_Delete(context);
}

void TextDraw_SetPlayer(TextDrawContext* context, Player* player)
{
    context->player = player;
    // The flag is read only here, so a later change to the core flags shows after the next call.
    // Without a player or host context, device fonts stay allowed.
    uint32_t coreFlags = player && player->hostContext ? player->hostContext->coreFlags : 0;
    context->deviceFontsOff = (coreFlags & TEXT_DRAW_DEVICE_FONTS_OFF) != 0;
}

HostContext* TextDraw_GetHostContext(const TextDrawContext* context)
{
    return context->player ? context->player->hostContext : nullptr;
}

void TextDraw_Begin(TextDrawContext* context, DeviceTextBatch* batch)
{
    // Passes nest, and only the outermost begin picks the mode and takes the batch; an inner
    // call's batch is ignored.
    if (++context->lockCount != 1)
        return;
    bool outlines = context->owner && TextOwner_UsesOutlines(context->owner);
    if (!outlines && !context->deviceFontsOff) {
        context->mode = TEXT_DRAW_DEVICE;
        context->batch = batch;
        HostCall_BeginTextDraw(context->player);
    } else {
        context->mode = TEXT_DRAW_OUTLINES;
    }
}

bool TextDraw_Unlock(TextDrawContext* context)
{
    if (context->lockCount <= 0)
        return false;  // an end without a begin changes nothing
    // True only for the end that matches the outermost begin.
    return --context->lockCount == 0;
}

void TextDraw_End(TextDrawContext* context)
{
    if (!TextDraw_Unlock(context))
        return;
    // The device font lasts for one pass. Zeroing the handle makes the next TextDraw_SelectFont
    // create a new one instead of selecting a deleted font, and the deletion happens before the
    // host's text drawing ends.
    FontRef* fieldFont = context->owner ? TextOwner_Font(context->owner) : nullptr;
    if (fieldFont && fieldFont->deviceFont) {
        HostCall_DeleteFont(context->player, fieldFont->deviceFont);
        fieldFont->deviceFont = 0;
    }
    if (context->mode == TEXT_DRAW_DEVICE) {
        context->batch = nullptr;
        HostCall_EndTextDraw(context->player);
    } else if (context->stroker) {
        // The border's edges stay on the field; its stroker goes with the pass.
        Heap_Delete(context->stroker);
        context->stroker = nullptr;
    }
    context->fontSelected = 0;
    context->mode = TEXT_DRAW_IDLE;
}

static int64_t TextDraw_Abs(int64_t v) { return v < 0 ? -v : v; }

// The owner's vertical scale in 16.16: d of its device matrix, or the
// length of (b, d) when the matrix rotates or skews.
static bool TextDraw_VerticalScale(const TextDrawContext* context, int64_t* scale)
{
    const Matrix* m = context->owner ? TextOwner_DeviceMatrix(context->owner) : nullptr;
    if (!m)
        return false;
    // With a quarter turn d is 0 and b carries the whole scale, so d alone would give a height of
    // zero.
    if (m->b || m->c) {
        Point v = {m->b, m->d};
        *scale = Vec_Length(&v);
    } else {
        *scale = m->d;
    }
    return true;
}

void TextDraw_SelectFont(TextDrawContext* context, FontRef* fontRef)
{
    context->fontSelected = 1;
    // The copy and the pixel size below must be in place before TextDraw_CreateDeviceFont, which
    // reads both from the context.
    FontRef_Copy(&context->font, fontRef);
    int64_t h = TextDraw_Abs(fontRef->height);
    int64_t scale = 0;
    // The height is scaled and rounded to the nearest pixel, an exact half going down: 20 at scale
    // 1.5 gives 30, and 15 gives 22. Without a matrix the height is used as it is. 64-bit values
    // keep the product from overflowing.
    int64_t pixels = TextDraw_VerticalScale(context, &scale) ? TextDraw_Abs((scale * h + 0x7FFF) >> 16) : h;
    // Limited before narrowing, as a huge scale would otherwise wrap to a wrong or negative size.
    context->pixelSize = (int16_t)(pixels > 0x7FFF ? 0x7FFF : pixels);
    if (context->mode == TEXT_DRAW_DEVICE && !context->deviceFontsOff) {
        // The handle is kept in the caller's font, so selecting it again in the same pass reuses
        // it. A handle of 0 counts as none, and creation is tried again at the next selection.
        if (!fontRef->deviceFont)
            fontRef->deviceFont = TextDraw_CreateDeviceFont(context);
        context->font.deviceFont = fontRef->deviceFont;
        HostCall_SelectFont(context->player, fontRef->deviceFont);
    }
    // Metrics are settled on the caller's font and then copied, because the copy at the top was
    // made before they were ensured.
    FontRef_EnsureMetrics(fontRef, context);
    FontRef_CopyMetrics(&context->font, fontRef);
}

uint32_t TextDraw_CreateDeviceFont(TextDrawContext* context)
{
    const char* name = SharedStr_Text(context->font.name);
    HostFontDesc desc;
    desc.name = name ? name : "";
    desc.nameLength = (uint16_t)(context->font.name ? context->font.name->length : 0);
    desc.pixelSize = context->pixelSize;
    desc.bold = (context->font.flags & FONT_REF_BOLD) != 0;
    desc.italic = (context->font.flags & FONT_REF_ITALIC) != 0;
    desc.shiftJis = (context->font.flags & FONT_REF_SHIFT_JIS) != 0;
    // Stays 0 if the host supplies no handle.
    uint32_t handle = 0;
    HostCall_CreateFont(context->player, &desc, &handle);
    return handle;
}

void TextDraw_CopyFontName(TextDrawContext* context, char* destination, const char* name)
{
    // This also switches the context to device mode, outside the begin and end count.
    context->mode = TEXT_DRAW_DEVICE;
    size_t n = 0;
    if (name) {
        // The destination needs TEXT_FONT_NAME_SIZE bytes. A longer name is cut to leave room for
        // the terminator, and a null name gives an empty string.
        while (n < TEXT_FONT_NAME_SIZE - 1 && name[n])
            n++;
        memcpy(destination, name, n);
    }
    destination[n] = 0;
}

CharacterRecord* TextDraw_FindFont(TextDrawContext* context, int32_t* codeTable)
{
    return Font_FindEmbedded(context, &context->font, codeTable);
}

int32_t TextDraw_FontHeight(const TextDrawContext* context) { return context->font.height; }

uint16_t* TextDraw_MapCodesToGlyphs(TextDrawContext* context, FontRef* ref, const uint16_t* codes, int32_t count)
{
    if (count <= 0 || !codes)
        return nullptr;
    int32_t codeTable = 0;
    CharacterRecord* font = Font_FindEmbedded(context, ref, &codeTable);
    HostContext* host = TextDraw_GetHostContext(context);
    if (!font || !host)
        return nullptr;
    // The array is new and is not kept here, so the caller must free it. It holds one glyph index
    // per code, in the same order, with no terminator.
    uint16_t* glyphs =
        (uint16_t*)Heap_NewArray(host->heap, (uint32_t)count, sizeof(uint16_t), 0, PLAYER_OBJECT_TAG);
    if (!glyphs)
        return nullptr;
    for (int32_t i = 0; i < count; i++)
        glyphs[i] = Font_FindGlyph(context, font, codeTable, codes[i]);
    return glyphs;
}

uint16_t* TextDraw_MapCodes(TextDrawContext* context, const uint16_t* codes, int32_t count)
{
    return TextDraw_MapCodesToGlyphs(context, &context->font, codes, count);
}

static int16_t TextDraw_ClampMetric(int64_t v)
{
    if (v > 0x7FFF)
        return 0x7FFF;
    if (v < -0x8000)
        return -0x8000;
    return (int16_t)v;
}

void TextDraw_ComputeMetrics(TextDrawContext* context, int16_t* ascent, int16_t* descent, int16_t* leading,
                             int16_t* spaceWidth)
{
    // Device metrics are requested for the scaled pixel size, while the outline path below uses
    // the font's unscaled height. The leading is one and a half space widths: a space of 4 gives
    // 6.
    if (context->mode == TEXT_DRAW_DEVICE) {
        int16_t a = 0, d = 0, space = 0;
        HostCall_GetFontMetrics(context->player, (uint16_t)context->pixelSize, &a, &d, &space);
        *ascent = a;
        *descent = d;
        *spaceWidth = space;
        *leading = TextDraw_ClampMetric(((int64_t)space * 3) >> 1);
        return;
    }
    int32_t codeTable = 0;
    CharacterRecord* font = TextDraw_FindFont(context, &codeTable);
    int32_t unitsUp = 0, unitsDown = 0;
    // Without usable layout data the line metrics become zero.
    if (!font || !Font_LayoutMetrics(context->player, font, codeTable, &unitsUp, &unitsDown)) {
        *ascent = 0;
        *descent = 0;
        *leading = 0;
        return;  // the space width stays as it was
    }
    // A negative height counts by its size. Font units are scaled to it, and the leading is half
    // of ascent plus descent: 16 and 4 give 10, which also serves as the space width.
    int64_t h = TextDraw_Abs(context->font.height);
    int16_t a = TextDraw_ClampMetric(Font_Scale(unitsUp, h));
    int16_t d = TextDraw_ClampMetric(Font_Scale(unitsDown, h));
    *ascent = a;
    *descent = d;
    *leading = TextDraw_ClampMetric(((int32_t)a + d) >> 1);
    *spaceWidth = *leading;
}
