// Device fonts of the desktop host: logical fonts made from the engine's font
// descriptions, selected into the PlayerHost's memory context, measured and
// drawn there. The engine creates and deletes its fonts itself (slots 0x34
// and 0x38); the helper keeps only the context's first font, to put it back.
#include "host/font_helper.h"

#include <string.h>

#include "host/host_trace.h"
#include "host/player_host.h"

// BI_CreateFont narrows a font handle to 32 bits and FontHelper_FontOf widens it again. Where a
// handle is larger than that, the build stops here instead of cutting handles at run time.
static_assert(sizeof(HFONT) <= sizeof(uint32_t), "font handles travel through a 32-bit slot argument");

namespace {

// Names on the left are compared without regard to ASCII case, so "_Sans" also gives Arial.
const struct {
    const char* movieName;
    const char* faceName;
} kGenericFaces[] = {
    {"_sans", "Arial"},
    {"_serif", "Times New Roman"},
    {"_typewriter", "Courier New"},
};

// Folds only A to Z, independent of the locale; other bytes must match exactly. Both bytes are
// equal when the zero test is reached, so testing one of them ends both names.
bool FontHelper_SameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca >= 'A' && ca <= 'Z') ca = (unsigned char)(ca + 32);
        if (cb >= 'A' && cb <= 'Z') cb = (unsigned char)(cb + 32);
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

HFONT FontHelper_FontOf(uint32_t handle) {
    return (HFONT)(uintptr_t)handle;
}

}  // namespace

// With a null context the helper refuses to create, select or delete fonts until FontHelper_SetDc
// has given it one.
void FontHelper_Construct(FontHelper* helper) {
    helper->dc = nullptr;
    helper->selectedFont = nullptr;
    helper->previousFont = nullptr;
}

// The remembered fonts stay as they are, so the context has to be set before the first selection:
// previousFont belongs to the context it was taken from.
void FontHelper_SetDc(FontHelper* helper, HDC dc) {
    helper->dc = dc;
}

// The index decides alone while it is within 0 to 9; shiftJis counts only outside that range.
// Index 3 gives the Hangul set even with shiftJis true, and index -1 gives Shift-JIS or ANSI by
// the flag.
uint8_t FontHelper_CharsetFor(int32_t encodingIndex, bool shiftJis) {
    static const uint8_t kCharsets[10] = {
        ANSI_CHARSET,        GREEK_CHARSET,   CHINESEBIG5_CHARSET, HANGUL_CHARSET,     GB2312_CHARSET,
        RUSSIAN_CHARSET,     TURKISH_CHARSET, EASTEUROPE_CHARSET,  BALTIC_CHARSET,
        CHINESEBIG5_CHARSET,  // UTF-8 text; the desktop never selects this index
    };
    if (encodingIndex >= 0 && encodingIndex < 10) {
        return kCharsets[encodingIndex];
    }
    return shiftJis ? SHIFTJIS_CHARSET : ANSI_CHARSET;
}

// A name that is not generic comes back as the caller's own pointer, so the result lives no longer
// than name does. Null becomes an empty face name, which leaves the choice of face to GDI.
const char* FontHelper_MapFaceName(const char* name) {
    if (name == nullptr) {
        return "";
    }
    for (const auto& generic : kGenericFaces) {
        if (FontHelper_SameName(generic.movieName, name)) {
            return generic.faceName;
        }
    }
    return name;
}

void FontHelper_DescribeFont(int32_t encodingIndex, const char* name, int32_t size, bool bold, bool italic,
                             bool shiftJis, LOGFONTA* out) {
    memset(out, 0, sizeof *out);
    // Sizes 12 and -12 both give -12, and 0 asks GDI for its default height.
    out->lfHeight = size > 0 ? -size : size;  // negative: character height, not cell height
    out->lfWeight = bold ? FW_BOLD : FW_DONTCARE;
    out->lfItalic = italic ? 1 : 0;
    out->lfCharSet = FontHelper_CharsetFor(encodingIndex, shiftJis);
    out->lfOutPrecision = OUT_STROKE_PRECIS;
    out->lfClipPrecision = CLIP_STROKE_PRECIS;
    out->lfQuality = PROOF_QUALITY;
    // The name comes from the movie: at most 31 characters fit the record.
    const char* face = FontHelper_MapFaceName(name);
    size_t n = 0;
    // At most 31 characters are copied, so n is at most 31 and the terminator still lands inside
    // the 32-character field.
    while (n < FONT_HELPER_FACE_CHARS && face[n] != '\0') {
        out->lfFaceName[n] = face[n];
        ++n;
    }
    out->lfFaceName[n] = '\0';
}

// The new font is not selected, and the helper keeps no record of it: the caller owns the handle
// and gives it back through FontHelper_DeleteFont.
HFONT FontHelper_CreateFont(FontHelper* helper, int32_t encodingIndex, const char* name, int32_t size, bool bold,
                            bool italic, bool shiftJis) {
    if (helper == nullptr || helper->dc == nullptr) {
        return nullptr;
    }
    LOGFONTA desc;
    FontHelper_DescribeFont(encodingIndex, name, size, bold, italic, shiftJis, &desc);
    return CreateFontIndirectA(&desc);
}

bool FontHelper_SelectFont(FontHelper* helper, HFONT font) {
    if (helper == nullptr || helper->dc == nullptr || font == nullptr) {
        return false;
    }
    HGDIOBJ previous = SelectObject(helper->dc, font);
    // Only the first selection is remembered. If the context starts with font S and then gets A
    // and B, previousFont stays S; storing A here would let a restore select a font that may
    // already be deleted.
    if (previous != nullptr && helper->previousFont == nullptr) {
        helper->previousFont = (HFONT)previous;
    }
    helper->selectedFont = font;
    return true;
}

// previousFont is kept after the restore, so this can run again after later selections. Before the
// first selection there is nothing to put back and the call does nothing.
void FontHelper_RestoreFirstFont(FontHelper* helper) {
    if (helper == nullptr || helper->dc == nullptr || helper->previousFont == nullptr) {
        return;
    }
    SelectObject(helper->dc, helper->previousFont);
    helper->selectedFont = helper->previousFont;
}

// Deleting one font also deselects another that was in use: with A selected, deleting B leaves the
// context on its first font. A font must therefore be selected again before more text is measured
// or drawn.
void FontHelper_DeleteFont(FontHelper* helper, HFONT font) {
    if (helper == nullptr || helper->dc == nullptr) {
        return;
    }
    // Whichever font goes, the context gets its first font back, so that the
    // font being deleted is never the one selected.
    FontHelper_RestoreFirstFont(helper);
    DeleteObject(font);
}

uint16_t PlayerHost_DrawTextRun(PlayerHost* host, const HostTextRun* run) {
    if (host == nullptr || host->memoryDc == nullptr || run == nullptr) {
        return 0;
    }
    BITMAP target;
    // Serves only as a test that the frame buffer is a live bitmap; the description read into
    // target is not used further.
    if (GetObjectA(host->dib, (int)sizeof target, &target) == 0) {
        return 0;
    }
    // A COLORREF holds red in its lowest byte: red 0x12, green 0x34 and blue 0x56 give 0x563412.
    SetTextColor(host->memoryDc, (COLORREF)run->red | (COLORREF)run->green << 8 | (COLORREF)run->blue << 16);
    SetBkMode(host->memoryDc, TRANSPARENT);
    RECT clip = {run->clipXMin, run->clipYMin, run->clipXMax, run->clipYMax};
    TEXTMETRICA metrics;
    // With run->y at 100 and an ascent of 12 the cell starts at 88. If the metrics cannot be read,
    // the ascent counts as 0 and the cell's top lands on run->y.
    int32_t ascent = GetTextMetricsA(host->memoryDc, &metrics) ? metrics.tmAscent : 0;
    // The cell's top-left is given, so the baseline lands on run->y.
    return ExtTextOutA(host->memoryDc, run->x, run->y - ascent, ETO_CLIPPED, &clip, run->text, run->length,
                       nullptr)
               ? 1
               : 0;
}

// The frame buffer is in the memory context only while the run is drawn. A null run is not tested
// here, since PlayerHost_DrawTextRun returns 0 for it and the old bitmap is still put back.
uint16_t PlayerHost_DrawText(PlayerHost* host, const HostTextRun* run) {
    if (host == nullptr || host->memoryDc == nullptr) {
        return 0;
    }
    HGDIOBJ previous = host->dib != nullptr ? SelectObject(host->memoryDc, host->dib) : nullptr;
    uint16_t result = PlayerHost_DrawTextRun(host, run);
    if (previous != nullptr) {
        SelectObject(host->memoryDc, previous);
    }
    return result;
}

void BI_BeginTextDraw(Player*) {
    Host_Trace("BI_BeginTextDraw\n");
}

uint32_t Host_DrawText(Player* player, const HostTextRun* run) {
    return PlayerHost_DrawText(PlayerHost_FromPlayer(player), run);
}

void BI_EndTextDraw(Player*) {
    Host_Trace("BI_EndTextDraw\n");
}

// Returns 0 and leaves the bitmap record unwritten; text on this host is drawn through
// Host_DrawText.
uint32_t BI_GetBitmapInfo(Player*, uint16_t, uint16_t, HostGlyphBitmap*) {
    Host_Trace("BI_GetBitmapInfo\n");
    return 0;
}

uint32_t BI_GetCharacterInfo(Player*, uint16_t, uint16_t, HostCharMetrics*) {
    Host_Trace("BI_GetCharacterInfo\n");
    return 0;
}

// The pixel size is ignored: the values are those of the font now selected, so the engine must
// select it first. Without a context or metrics the outputs keep what they held, which is why a
// caller should set them beforehand.
void Host_GetFontMetrics(Player* player, uint16_t, int16_t* ascent, int16_t* descent, int16_t* spaceWidth) {
    PlayerHost* host = PlayerHost_FromPlayer(player);
    TEXTMETRICA metrics;
    if (host == nullptr || host->memoryDc == nullptr || !GetTextMetricsA(host->memoryDc, &metrics)) {
        return;
    }
    SIZE space = {0, 0};
    if (!GetTextExtentPoint32A(host->memoryDc, " ", 1, &space)) {
        space.cx = 0;
    }
    if (ascent != nullptr) *ascent = (int16_t)metrics.tmAscent;
    if (descent != nullptr) *descent = (int16_t)metrics.tmDescent;
    if (spaceWidth != nullptr) *spaceWidth = (int16_t)space.cx;
}

// Measures with the selected font, whatever pixel size is passed. Only the low 16 bits of count
// are used. A failed measurement still returns 1, with a width of 0; the result 0 means there is
// no context.
uint32_t Host_GetTextWidth(Player* player, uint16_t, const char* text, uint32_t count, int32_t* width) {
    PlayerHost* host = PlayerHost_FromPlayer(player);
    if (host == nullptr || host->memoryDc == nullptr) {
        return 0;
    }
    SIZE extent = {0, 0};
    if (!GetTextExtentPoint32A(host->memoryDc, text, (uint16_t)count, &extent)) {
        extent.cx = 0;
    }
    if (width != nullptr) {
        *width = extent.cx;
    }
    return 1;
}

uint32_t BI_RotateText(Player*, const HostTextRun*, int32_t) {
    Host_Trace("BI_RotateText\n");
    return 0;
}

uint32_t BI_CreateFont(Player* player, const HostFontDesc* desc, uint32_t* outFont) {
    Host_Trace("BI_CreateFont\n");
    PlayerHost* host = PlayerHost_FromPlayer(player);
    if (host == nullptr || host->fontHelper == nullptr || desc == nullptr) {
        return 0;
    }
    // The encoding index belongs to the host, while name, size and style come from the engine's
    // description, so the same description can give another character set on another host.
    HFONT font = FontHelper_CreateFont(host->fontHelper, host->encodingIndex, desc->name, desc->pixelSize,
                                       desc->bold != 0, desc->italic != 0, desc->shiftJis != 0);
    if (font == nullptr) {
        return 0;
    }
    if (outFont != nullptr) {
        *outFont = (uint32_t)(uintptr_t)font;
    }
    return 1;
}

// Answers 1 even when there was nothing to delete, such as for handle 0 or a missing helper.
uint32_t Host_DeleteFont(Player* player, uint32_t font) {
    PlayerHost* host = PlayerHost_FromPlayer(player);
    if (host != nullptr && host->fontHelper != nullptr && font != 0) {
        FontHelper_DeleteFont(host->fontHelper, FontHelper_FontOf(font));
    }
    return 1;
}

// Handle 0 turns into a null font, which FontHelper_SelectFont refuses, so the result is 0 and the
// selection stays as it was.
uint32_t Host_SelectFont(Player* player, uint32_t font) {
    PlayerHost* host = PlayerHost_FromPlayer(player);
    if (host == nullptr || host->fontHelper == nullptr) {
        return 0;
    }
    return FontHelper_SelectFont(host->fontHelper, FontHelper_FontOf(font)) ? 1 : 0;
}
