// The drawing layer the desktop host port is written against, in the shape of
// the few GDI calls it makes: memory device contexts, a 32-bit DIB section as
// the frame buffer, logical fonts, text metrics and extents, and clipped text
// output straight into the selected bitmap's pixels.
//
// Here it stands on FreeType and fontconfig. Fonts are realised on first use:
// the face name goes through fontconfig (the three generic Windows faces map
// to their metric-compatible Liberation fonts) and the text's bytes are taken
// in the code page of the font's character set.
//
// A device context and the objects selected into it belong to one thread at
// a time; different contexts may be used from different threads.
#ifndef VANTREL_PORT_GDI_GDI_H
#define VANTREL_PORT_GDI_GDI_H

#include "port/kernel/win32_types.h"

#if defined(_WIN32)
#include <windows.h>
#else

typedef DWORD COLORREF;  // 0x00BBGGRR

struct GdiDc;
struct GdiBitmap;
struct GdiFont;
typedef GdiDc* HDC;
typedef GdiBitmap* HBITMAP;
typedef GdiFont* HFONT;
typedef void* HGDIOBJ;

struct RECT {
    int32_t left, top, right, bottom;
};

struct SIZE {
    int32_t cx, cy;
};

struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;       // negative: rows run top-down
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "bitmap info header is 40 bytes");

struct RGBQUAD {
    uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// What GetObjectA reports for a bitmap.
struct BITMAP {
    int32_t bmType;
    int32_t bmWidth;
    int32_t bmHeight;
    int32_t bmWidthBytes;
    uint16_t bmPlanes;
    uint16_t bmBitsPixel;
    void* bmBits;
};

enum { LF_FACESIZE = 32 };

struct LOGFONTA {
    int32_t lfHeight;  // < 0 character height, > 0 cell height, 0 default
    int32_t lfWidth;
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight;  // 0 default, 700 bold
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTA) == 60, "logical font is 60 bytes");

struct TEXTMETRICA {
    int32_t tmHeight;
    int32_t tmAscent;
    int32_t tmDescent;
    int32_t tmInternalLeading;
    int32_t tmExternalLeading;
    int32_t tmAveCharWidth;
    int32_t tmMaxCharWidth;
    int32_t tmWeight;
    uint8_t tmItalic;
    uint8_t tmCharSet;
};

enum {
    BI_RGB = 0,
    DIB_RGB_COLORS = 0,
    TRANSPARENT = 1,
    OPAQUE = 2,
    ETO_CLIPPED = 0x4,
    FW_DONTCARE = 0,
    FW_NORMAL = 400,
    FW_BOLD = 700,
    ANSI_CHARSET = 0,
    DEFAULT_CHARSET = 1,
    SHIFTJIS_CHARSET = 128,
    HANGUL_CHARSET = 129,
    GB2312_CHARSET = 134,
    CHINESEBIG5_CHARSET = 136,
    GREEK_CHARSET = 161,
    TURKISH_CHARSET = 162,
    BALTIC_CHARSET = 186,
    RUSSIAN_CHARSET = 204,
    EASTEUROPE_CHARSET = 238,
    OUT_STROKE_PRECIS = 3,
    CLIP_STROKE_PRECIS = 2,
    PROOF_QUALITY = 2
};

// A memory context compatible with the screen (the reference is not used).
// It starts with a 1 x 1 bitmap and a default font of its own selected.
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);

// Only 32 bits per pixel, uncompressed, is supported; *bits receives the
// pixel memory (rows of width x 4 bytes, no padding).
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, uint32_t usage, void** bits, void* section,
                         uint32_t offset);

// Bitmaps fill a BITMAP, fonts a LOGFONTA; returns the bytes written, 0 on
// failure.
int GetObjectA(HGDIOBJ object, int size, void* out);

// Selects a bitmap or font into the context and returns the one it replaces
// (null on failure).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

// Fails, deleting nothing, for an object that is selected into a context.
BOOL DeleteObject(HGDIOBJ object);

HFONT CreateFontIndirectA(const LOGFONTA* font);

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* out);
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* out);
COLORREF SetTextColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);

// Draws count bytes with the selected font into the selected bitmap, the
// top-left of the text cell at (x, y). With ETO_CLIPPED nothing outside the
// rectangle (right and bottom exclusive) is painted. Only the glyphs are
// painted: the background stays as it is.
BOOL ExtTextOutA(HDC dc, int x, int y, uint32_t options, const RECT* rect, const char* text, uint32_t count,
                 const int* dx);

#endif  // !_WIN32
#endif
