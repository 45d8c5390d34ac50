// Bitmap fills: a decoded bitmap painted through a matrix, clipped (outside
// the bitmap the nearest edge pixel) or repeating, sampled nearest-neighbour
// along a 16.16 step per device pixel. A colour transform goes through a
// colour table of per-channel lookups in one of four modes, chosen so that
// premultiplied pixels stay consistent.
//
// Colour table (1025 bytes from the raster context's pool): red, green,
// blue and alpha tables of 256 bytes, then the mode 0-3. Modes 2 and 3 use
// only byte 768 of the alpha table, as the alpha factor.
#ifndef LUMARIND_RENDER_BITMAP_FILL_H
#define LUMARIND_RENDER_BITMAP_FILL_H

#include <stdint.h>

#include "render/bitmap_record.h"
#include "render/cxform.h"
#include "render/fill.h"
#include "swf/geom.h"

struct CharacterRecord;

enum {
    BITMAP_FILL_SIZE = 120,
    BITMAP_FILL_CLIPPED = 0x1,         // styleType bit 0
    BITMAP_FILL_OF_CHARACTER = 0x8000, // bitmap is a character's: held through it
    BITMAP_TABLE_RED = 0,
    BITMAP_TABLE_GREEN = 256,
    BITMAP_TABLE_BLUE = 512,
    BITMAP_TABLE_ALPHA = 768,
    BITMAP_TABLE_MODE = 1024
};

// What the row samplers read; the position is a pair of 16.16 bitmap
// coordinates they advance.
struct BitmapSampleParams {
    FillInstance* fill;
    int32_t stepX, stepY;
    const uint8_t* pixels;
    int32_t rowBytes;
    const uint8_t* palette;  // the 256 entries B, G, R, A, or null
    int16_t width, height;
    int32_t reserved;        // 0
};

typedef void (*BitmapWideSamplerFn)(const BitmapSampleParams* p, int32_t* pos, int32_t n, WidePixel* out);
typedef void (*BitmapPackedSamplerFn)(const BitmapSampleParams* p, int32_t* pos, int32_t n, uint32_t* out);

struct BitmapFill {
    uint16_t styleType;       // 0x40 repeating, 0x41 clipped, | BITMAP_FILL_OF_CHARACTER
    BitmapRecord* bitmap;
    Matrix bitmapMatrix;      // as read
    Matrix deviceToBitmap;    // device pixel (16.16) to bitmap pixel (16.16)
    Cxform cxform;
    uint8_t* colourTable;     // or null
    BitmapWideSamplerFn wideSampler;
    BitmapPackedSamplerFn packedSampler;  // null: sample wide
    BitmapSampleParams params;
};
static_assert(sizeof(BitmapFill) == BITMAP_FILL_SIZE, "a bitmap fill is 120 bytes");

extern const BitmapWideSamplerFn Bitmap_WideSamplers[7];
extern const BitmapPackedSamplerFn Bitmap_PackedSamplers[7];

// The character a bitmap record of a character lies in.
CharacterRecord* BitmapFill_Character(BitmapRecord* bitmap);

// Painter indexes, the hold on the bitmap, samplers and colour table; a
// bitmap without pixels paints the flat colour.
void Fill_SetupBitmap(FillInstance* fill);
// Lets go of the bitmap and colour table and frees the record.
void Fill_ReleaseBitmap(FillInstance* fill);

void Fill_BuildChannelLut(int32_t mul, int32_t add, uint8_t* table);
void Fill_TransformPixel(const uint8_t* table, WidePixel* w);
void Fill_TransformSpan(const uint8_t* table, WidePixel* w, int32_t n);
// Chooses the mode and fills the table from the transform.
void Fill_BuildColourTable(const Cxform* cx, bool transparent, uint8_t* table);

void Sample_Pal8Wide(const BitmapSampleParams* p, int32_t* pos, int32_t n, WidePixel* out);
void Sample_Rgb565Wide(const BitmapSampleParams* p, int32_t* pos, int32_t n, WidePixel* out);
void Sample_Argb32Wide(const BitmapSampleParams* p, int32_t* pos, int32_t n, WidePixel* out);
void Sample_Rgb24Wide(const BitmapSampleParams* p, int32_t* pos, int32_t n, WidePixel* out);
void Sample_Pal8Packed(const BitmapSampleParams* p, int32_t* pos, int32_t n, uint32_t* out);
void Sample_Rgb565Packed(const BitmapSampleParams* p, int32_t* pos, int32_t n, uint32_t* out);
void Sample_Argb32Packed(const BitmapSampleParams* p, int32_t* pos, int32_t n, uint32_t* out);
void Sample_Rgb24Packed(const BitmapSampleParams* p, int32_t* pos, int32_t n, uint32_t* out);

void Paint_BitmapDirect(FillInstance* fill, int32_t x0, int32_t x1);
void Paint_BitmapCopy(FillInstance* fill, int32_t x0, int32_t x1, WidePixel* buffer);
void Paint_BitmapBlend(FillInstance* fill, int32_t x0, int32_t x1, WidePixel* buffer);
void Sample_BitmapPixel(FillInstance* fill, int32_t x, WidePixel* out);

#endif
