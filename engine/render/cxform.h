// Cxform: a colour transform. Each channel is v' = clamp(add + (v * mul >> 8),
// 0, 255) with mul in 8.8 (256 = 1.0) and add in channel units. flags bit 0
// says the multipliers apply, bit 1 the adds; flags 0 is the identity and
// the pairs are then not looked at.
//
// The pairs are stored alpha first; the SWF record lists red, green, blue
// and then alpha.
#ifndef LUMARIND_RENDER_CXFORM_H
#define LUMARIND_RENDER_CXFORM_H

#include <stdint.h>

enum {
    CXFORM_HAS_MUL = 0x1,
    CXFORM_HAS_ADD = 0x2
};

// Indexes of Cxform::pairs.
enum {
    CXFORM_ALPHA = 0,
    CXFORM_RED = 1,
    CXFORM_GREEN = 2,
    CXFORM_BLUE = 3
};

struct CxformPair {
    int16_t mul;
    int16_t add;
};

struct Cxform {
    int32_t flags;
    CxformPair pairs[4];  // alpha, red, green, blue
};
static_assert(sizeof(Cxform) == 20, "Cxform is 20 bytes");

struct WidePixel;

void Cxform_SetIdentity(Cxform* cx);
// Bit 0 when some multiplier differs from 256, bit 1 when some add is not 0.
void Cxform_UpdateFlags(Cxform* cx);
int32_t Cxform_MulAddClamp(int32_t v, int32_t mul, int32_t add);
int32_t Cxform_AddClamp(int32_t v, int32_t add);
// Lanes hold straight colour values (solid colours before premultiplying).
void Cxform_ApplyWide(const Cxform* cx, WidePixel* pixels, int32_t n);
// packed: byte 0 red, 1 green, 2 blue, 3 alpha.
uint32_t Cxform_ApplyColor(const Cxform* cx, uint32_t packed);
// Stop colours of a gradient: four bytes red, green, blue, alpha per stop;
// *count above 8 is cut to 8 first.
void Cxform_ApplyStops(const Cxform* cx, uint8_t* count, uint8_t* stops, int32_t stride);
// outer becomes "inner first, then outer"; products saturate to 16 bits.
void Cxform_Concat(Cxform* outer, const Cxform* inner);
bool Cxform_Equals(const Cxform* a, const Cxform* b);

#endif
