// Colour transforms: v' = clamp(add + (v * mul >> 8), 0, 255) per channel.
#include "render/cxform.h"

#include "render/fill.h"

// Applies colour transforms to wide pixels, packed colours and gradient stops, and combines them
// along a chain. The apply functions and Cxform_Concat test flags before anything else, so after a
// pair is edited Cxform_UpdateFlags must run or the change may be ignored. Results are clamped to
// 0..255 at each application, while concatenated terms are kept unclamped within 16 bits.
static inline int32_t ClampByte(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Concatenated terms are stored in 16 bits: saturate rather than wrap, so
// that a chain of strong multipliers stays strong.
static inline int16_t Saturate16(int32_t v) { return (int16_t)(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

// The pairs are made neutral as well, so that a later edit of one pair followed by
// Cxform_UpdateFlags reports just that edit.
void Cxform_SetIdentity(Cxform* cx)
{
    cx->flags = 0;
    for (int i = 0; i < 4; i++) {
        cx->pairs[i].mul = 256;
        cx->pairs[i].add = 0;
    }
}

void Cxform_UpdateFlags(Cxform* cx)
{
    int32_t flags = 0;
    for (int i = 0; i < 4; i++) {
        if (cx->pairs[i].mul != 256)
            flags |= CXFORM_HAS_MUL;
        if (cx->pairs[i].add != 0)
            flags |= CXFORM_HAS_ADD;
    }
    cx->flags = flags;
}

// For v = 200, mul = 128, add = 10: 25600 >> 8 is 100, plus 10 gives 110. A 16-bit v times a
// 16-bit mul still fits in 32 bits.
int32_t Cxform_MulAddClamp(int32_t v, int32_t mul, int32_t add) { return ClampByte(add + ((v * mul) >> 8)); }

int32_t Cxform_AddClamp(int32_t v, int32_t add) { return ClampByte(v + add); }

void Cxform_ApplyWide(const Cxform* cx, WidePixel* pixels, int32_t n)
{
    if (cx->flags == 0)
        return;
    const CxformPair* a = &cx->pairs[CXFORM_ALPHA];
    const CxformPair* r = &cx->pairs[CXFORM_RED];
    const CxformPair* g = &cx->pairs[CXFORM_GREEN];
    const CxformPair* b = &cx->pairs[CXFORM_BLUE];
    bool mul = (cx->flags & CXFORM_HAS_MUL) != 0;
    for (int32_t i = 0; i < n; i++) {
        WidePixel* p = &pixels[i];
        // Blue and red are the low halves of their words, green and alpha the high halves.
        int32_t vb = p->gb & 0xFFFF, vg = p->gb >> 16, vr = p->ar & 0xFFFF, va = p->ar >> 16;
        if (mul) {
            vb = Cxform_MulAddClamp(vb, b->mul, b->add);
            vg = Cxform_MulAddClamp(vg, g->mul, g->add);
            vr = Cxform_MulAddClamp(vr, r->mul, r->add);
            va = Cxform_MulAddClamp(va, a->mul, a->add);
        } else {
            vb = Cxform_AddClamp(vb, b->add);
            vg = Cxform_AddClamp(vg, g->add);
            vr = Cxform_AddClamp(vr, r->add);
            va = Cxform_AddClamp(va, a->add);
        }
        *p = WidePixel_Make((uint32_t)vb, (uint32_t)vg, (uint32_t)vr, (uint32_t)va);
    }
}

uint32_t Cxform_ApplyColor(const Cxform* cx, uint32_t packed)
{
    if (cx->flags == 0)
        return packed;
    // Maps byte positions, red first, to the pairs, which are stored alpha first.
    static const int order[4] = {CXFORM_RED, CXFORM_GREEN, CXFORM_BLUE, CXFORM_ALPHA};
    uint32_t out = 0;
    for (int i = 0; i < 4; i++) {
        const CxformPair* p = &cx->pairs[order[i]];
        int32_t v = (int32_t)((packed >> (8 * i)) & 0xFF);
        out |= (uint32_t)Cxform_MulAddClamp(v, p->mul, p->add) << (8 * i);
    }
    return out;
}

void Cxform_ApplyStops(const Cxform* cx, uint8_t* count, uint8_t* stops, int32_t stride)
{
    if (cx->flags == 0)
        return;
    // The cut count is written back to the caller.
    if (*count > 8)
        *count = 8;
    static const int order[4] = {CXFORM_RED, CXFORM_GREEN, CXFORM_BLUE, CXFORM_ALPHA};
    for (int32_t s = 0; s < *count; s++) {
        // Only the first four bytes of a stop change; stride steps over whatever follows them.
        uint8_t* c = stops + s * stride;
        for (int i = 0; i < 4; i++) {
            const CxformPair* p = &cx->pairs[order[i]];
            c[i] = (uint8_t)Cxform_MulAddClamp(c[i], p->mul, p->add);
        }
    }
}

void Cxform_Concat(Cxform* outer, const Cxform* inner)
{
    if (inner->flags == 0)
        return;
    if (outer->flags == 0) {
        *outer = *inner;
        return;
    }
    for (int i = 0; i < 4; i++) {
        int32_t mo = outer->pairs[i].mul, ao = outer->pairs[i].add;
        int32_t mi = inner->pairs[i].mul, ai = inner->pairs[i].add;
        // Outer 128/-10 over inner 512/20: add is -10 + (128 * 20 >> 8) = 0 and mul is 128 * 512
        // >> 8 = 256.
        outer->pairs[i].add = Saturate16(ao + ((mo * ai) >> 8));
        outer->pairs[i].mul = Saturate16((mo * mi) >> 8);
    }
    // The product can be neutral again, as in that example, so the flags are derived afresh and
    // not merged.
    Cxform_UpdateFlags(outer);
}

bool Cxform_Equals(const Cxform* a, const Cxform* b)
{
    if (a->flags != b->flags)
        return false;
    for (int i = 0; i < 4; i++)
        if (a->pairs[i].mul != b->pairs[i].mul || a->pairs[i].add != b->pairs[i].add)
            return false;
    return true;
}
