// Device contexts, DIB sections and object selection. Pixel memory is plain
// heap memory; a context draws into whichever bitmap is selected into it.
#include "port/gdi/gdi_internal.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Implements the handle side of the drawing layer: it validates handles, keeps the records behind
// them and passes text work to the font module. A context holds one bitmap and one font at a time,
// beginning with a pair it owns, so later calls can use both without null checks. Selection moves
// a count from the old object to the new one, and deletion is refused while that count is above
// zero. Text calls check their arguments here, then pass on the selected font and, for output, the
// bitmap with a clip rectangle already cut to its size.
const uint32_t kDcMagic = 0x47444344u;
// Also bounds the pixel memory: 32767 x 32767 x 4 is 4,294,705,156 bytes, just below 2^32, so the
// size computation fits even a 32-bit size_t.
const int32_t kMaxDimension = 32767;  // what a signed 16-bit coordinate reaches

GdiBitmap* GdiBitmap_New(int32_t width, int32_t height, bool topDown) {
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) {
        return nullptr;
    }
    GdiBitmap* bitmap = (GdiBitmap*)calloc(1, sizeof(GdiBitmap));
    if (bitmap == nullptr) {
        return nullptr;
    }
    // Zeroed, so a new bitmap starts with all four bytes of each pixel at 0.
    bitmap->bits = (uint8_t*)calloc((size_t)width * (size_t)height, 4);
    if (bitmap->bits == nullptr) {
        free(bitmap);
        return nullptr;
    }
    bitmap->header.magic = GDI_MAGIC_LIVE;
    bitmap->header.type = GDI_OBJECT_BITMAP;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->topDown = topDown;
    return bitmap;
}

// The bitmap must not be null; selection counts are not looked at here, so callers settle those
// first.
void GdiBitmap_Free(GdiBitmap* bitmap) {
    bitmap->header.magic = GDI_MAGIC_DEAD;
    free(bitmap->bits);
    free(bitmap);
}

GdiObjectHeader* Gdi_Header(HGDIOBJ object) {
    return (GdiObjectHeader*)object;
}

}  // namespace

// Reads the header through an untyped pointer, which works because bitmap and font records both
// begin with it.
bool Gdi_IsObject(const void* object, uint32_t type) {
    const GdiObjectHeader* header = (const GdiObjectHeader*)object;
    return header != nullptr && header->magic == GDI_MAGIC_LIVE && header->type == type;
}

bool Gdi_IsDc(const GdiDc* dc) {
    return dc != nullptr && dc->magic == kDcMagic;
}

HDC CreateCompatibleDC(HDC) {
    GdiDc* dc = (GdiDc*)calloc(1, sizeof(GdiDc));
    if (dc == nullptr) {
        return nullptr;
    }
    LOGFONTA desc;
    memset(&desc, 0, sizeof desc);
    // Positive, so 16 is the whole cell, ascent plus descent. No font file is opened until text is
    // first measured or drawn.
    desc.lfHeight = 16;
    desc.lfWeight = FW_NORMAL;
    dc->ownBitmap = GdiBitmap_New(1, 1, true);
    dc->ownFont = GdiFont_New(&desc);
    // Both creations have been tried by now, so either one may need undoing; the bitmap release
    // does not accept null.
    if (dc->ownBitmap == nullptr || dc->ownFont == nullptr) {
        if (dc->ownBitmap != nullptr) {
            GdiBitmap_Free(dc->ownBitmap);
        }
        if (dc->ownFont != nullptr) {
            GdiFont_Free(dc->ownFont);
        }
        free(dc);
        return nullptr;
    }
    dc->magic = kDcMagic;
    dc->bitmap = dc->ownBitmap;
    dc->font = dc->ownFont;
    // The context's own objects are counted like any others, so DeleteObject refuses them while
    // they are selected.
    dc->ownBitmap->header.selectCount = 1;
    dc->ownFont->header.selectCount = 1;
    dc->textColour = 0;
    dc->bkMode = OPAQUE;
    return dc;
}

BOOL DeleteDC(HDC dc) {
    if (!Gdi_IsDc(dc)) {
        return 0;
    }
    // Objects of the caller's that are still selected live on, unselected.
    if (dc->bitmap != dc->ownBitmap) {
        // Without this the count would never return to zero and DeleteObject would refuse the
        // bitmap for good.
        dc->bitmap->header.selectCount--;
    }
    if (dc->font != dc->ownFont) {
        dc->font->header.selectCount--;
    }
    GdiBitmap_Free(dc->ownBitmap);
    GdiFont_Free(dc->ownFont);
    dc->magic = 0;
    free(dc);
    return 1;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, uint32_t usage, void** bits, void* section, uint32_t) {
    // Cleared before the checks, so a failed call leaves null in the caller's pointer.
    if (bits != nullptr) {
        *bits = nullptr;
    }
    if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr) {
        return nullptr;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // INT32_MIN is refused because it has no positive counterpart to negate to. Headers larger
    // than the basic one pass.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 ||
        h.biCompression != BI_RGB || h.biHeight == INT32_MIN) {
        return nullptr;
    }
    // The sign becomes a flag and the height is stored positive: -480 gives 480 rows, top-down.
    bool topDown = h.biHeight < 0;
    GdiBitmap* bitmap = GdiBitmap_New(h.biWidth, topDown ? -h.biHeight : h.biHeight, topDown);
    // The pixels still belong to the bitmap, so this pointer is valid only until the bitmap is
    // deleted.
    if (bitmap != nullptr && bits != nullptr) {
        *bits = bitmap->bits;
    }
    return bitmap;
}

int GetObjectA(HGDIOBJ object, int size, void* out) {
    if (Gdi_IsObject(object, GDI_OBJECT_BITMAP)) {
        if (out == nullptr || size < (int)sizeof(BITMAP)) {
            return 0;
        }
        GdiBitmap* bitmap = (GdiBitmap*)object;
        // Built locally and copied whole, so fields not set here, such as bmType, are reported as
        // 0. The height is positive for either row order.
        BITMAP description;
        memset(&description, 0, sizeof description);
        description.bmWidth = bitmap->width;
        description.bmHeight = bitmap->height;
        description.bmWidthBytes = bitmap->width * 4;
        description.bmPlanes = 1;
        description.bmBitsPixel = 32;
        description.bmBits = bitmap->bits;
        memcpy(out, &description, sizeof description);
        return (int)sizeof description;
    }
    if (Gdi_IsObject(object, GDI_OBJECT_FONT)) {
        if (out == nullptr || size < (int)sizeof(LOGFONTA)) {
            return 0;
        }
        memcpy(out, &((GdiFont*)object)->desc, sizeof(LOGFONTA));
        return (int)sizeof(LOGFONTA);
    }
    return 0;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!Gdi_IsDc(dc)) {
        return nullptr;
    }
    if (Gdi_IsObject(object, GDI_OBJECT_BITMAP)) {
        GdiBitmap* previous = dc->bitmap;
        // Dropping the old count before raising the new one keeps reselecting the same object
        // neutral: 1 goes to 0 and back to 1.
        previous->header.selectCount--;
        dc->bitmap = (GdiBitmap*)object;
        dc->bitmap->header.selectCount++;
        return previous;
    }
    if (Gdi_IsObject(object, GDI_OBJECT_FONT)) {
        GdiFont* previous = dc->font;
        previous->header.selectCount--;
        dc->font = (GdiFont*)object;
        dc->font->header.selectCount++;
        return previous;
    }
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
    GdiObjectHeader* header = Gdi_Header(object);
    if (header == nullptr || header->magic != GDI_MAGIC_LIVE || header->selectCount > 0) {
        return 0;
    }
    if (header->type == GDI_OBJECT_BITMAP) {
        GdiBitmap_Free((GdiBitmap*)object);
        return 1;
    }
    if (header->type == GDI_OBJECT_FONT) {
        GdiFont_Free((GdiFont*)object);
        return 1;
    }
    return 0;
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
    return GdiFont_New(font);
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    if (!Gdi_IsDc(dc)) {
        // Cannot be mistaken for a previous colour, since stored colours have their top byte
        // masked to zero.
        return 0xFFFFFFFFu;
    }
    COLORREF previous = dc->textColour;
    dc->textColour = colour & 0x00FFFFFFu;
    return previous;
}

// Returns 0 on failure, which is distinct from both modes. The mode is only stored and reported
// back; ExtTextOutA does not consult it.
int SetBkMode(HDC dc, int mode) {
    if (!Gdi_IsDc(dc) || (mode != TRANSPARENT && mode != OPAQUE)) {
        return 0;
    }
    int previous = dc->bkMode;
    dc->bkMode = mode;
    return previous;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* out) {
    if (!Gdi_IsDc(dc) || out == nullptr) {
        return 0;
    }
    // Also 0 when the font cannot be realised; that failure is remembered in the font, so later
    // calls fail without another attempt.
    return GdiFont_GetMetrics(dc->font, out) ? 1 : 0;
}

BOOL GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* out) {
    if (!Gdi_IsDc(dc) || out == nullptr || count < 0 || (text == nullptr && count > 0)) {
        return 0;
    }
    // A count of 0 is valid, even with null text, and gives width 0 with the full cell height.
    return GdiFont_MeasureText(dc->font, text, count, out) ? 1 : 0;
}

BOOL ExtTextOutA(HDC dc, int x, int y, uint32_t options, const RECT* rect, const char* text, uint32_t count,
                 const int*) {
    if (!Gdi_IsDc(dc) || (text == nullptr && count > 0)) {
        return 0;
    }
    GdiBitmap* target = dc->bitmap;
    // Glyph painting has no bounds check other than this rectangle, so it must never reach past
    // the bitmap. On a 100 x 50 bitmap, a caller's rectangle of (-10, 5, 40, 80) becomes (0, 5,
    // 40, 50). If the two do not overlap, the result is empty or inverted, and the font module
    // then paints nothing and reports success.
    RECT clip = {0, 0, target->width, target->height};
    if ((options & ETO_CLIPPED) != 0 && rect != nullptr) {
        if (rect->left > clip.left) clip.left = rect->left;
        if (rect->top > clip.top) clip.top = rect->top;
        if (rect->right < clip.right) clip.right = rect->right;
        if (rect->bottom < clip.bottom) clip.bottom = rect->bottom;
    }
    // Returns before the font is touched, so empty text succeeds even with a font that cannot be
    // realised.
    if (count == 0) {
        return 1;
    }
    return GdiFont_DrawText(dc->font, target, x, y, &clip, text, count, dc->textColour) ? 1 : 0;
}
