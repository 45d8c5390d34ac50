// Object records behind the drawing layer's handles, shared by the object
// module (contexts, bitmaps, selection) and the font module (realisation,
// measuring, text output).
#ifndef VANTREL_PORT_GDI_GDI_INTERNAL_H
#define VANTREL_PORT_GDI_GDI_INTERNAL_H

#include "port/gdi/gdi.h"

enum GdiObjectType {
    GDI_OBJECT_BITMAP = 1,
    GDI_OBJECT_FONT = 2
};

// Every handle starts with this, so that a handle of the wrong kind, or one
// already deleted, is refused rather than used.
struct GdiObjectHeader {
    uint32_t magic;
    uint32_t type;
    int32_t selectCount;  // contexts it is selected into
};

enum { GDI_MAGIC_LIVE = 0x47444931u, GDI_MAGIC_DEAD = 0xDEADD0D0u };

struct GdiBitmap {
    GdiObjectHeader header;
    int32_t width;
    int32_t height;
    bool topDown;
    uint8_t* bits;  // height rows of width x 4 bytes
};

struct GdiFace;  // a realised font: FreeType face at its pixel size

struct GdiFont {
    GdiObjectHeader header;
    LOGFONTA desc;
    GdiFace* face;      // null until first use
    bool realizeFailed;
};

struct GdiDc {
    uint32_t magic;
    GdiBitmap* bitmap;  // selected bitmap (the context's own 1 x 1 at first)
    GdiFont* font;      // selected font (the context's own default at first)
    GdiBitmap* ownBitmap;
    GdiFont* ownFont;
    COLORREF textColour;
    int bkMode;
};

bool Gdi_IsObject(const void* object, uint32_t type);
bool Gdi_IsDc(const GdiDc* dc);

// Font module: creation of a font record, its release, and the operations
// that need the realised face. Each takes the font-system lock itself.
GdiFont* GdiFont_New(const LOGFONTA* desc);
void GdiFont_Free(GdiFont* font);
bool GdiFont_GetMetrics(GdiFont* font, TEXTMETRICA* out);
bool GdiFont_MeasureText(GdiFont* font, const char* text, int count, SIZE* out);
bool GdiFont_DrawText(GdiFont* font, GdiBitmap* target, int x, int y, const RECT* clip, const char* text,
                      uint32_t count, COLORREF colour);

#endif
