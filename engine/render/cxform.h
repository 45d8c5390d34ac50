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

#endif
