// Fill slots, the layer list of the fill-rule handlers, and the wide-pixel
// operations.
#include <vector>

#include "raster_kit.h"

namespace {

TEST(FillSlots, ReuseLastFreedFirstAndGrowInSteps)
{
    RasterKit k(4, 4);
    EXPECT_EQ(k.ctx.slotCount, 256);
    // Slot 0 is never handed out; it stands for no slot.
    EXPECT_EQ(k.ctx.freeCount, 255);
    // Sized once, because the table keeps the address of each fill.
    std::vector<FillInstance> fills(600);
    for (int i = 0; i < 10; i++) {
        Fill_Init(&fills[i], &k.ctx);
        EXPECT_EQ(fills[i].slot, i + 1);
        EXPECT_EQ(Fill_FromSlot(&k.ctx, i + 1), &fills[i]);
    }
    Fill_Release(&fills[4]);  // slot 5
    Fill_Release(&fills[6]);  // slot 7
    EXPECT_EQ(fills[4].slot, 0);
    EXPECT_EQ(Fill_FromSlot(&k.ctx, 5), nullptr);
    // The first release set the slot to 0. Freeing 7 again would put it on the free list twice,
    // and two fills would later share it.
    Fill_Release(&fills[6]);  // twice: no effect
    Fill_Init(&fills[20], &k.ctx);
    Fill_Init(&fills[21], &k.ctx);
    // The free list works as a stack: 5 went in before 7, so 7 comes out first.
    EXPECT_EQ(fills[20].slot, 7);
    EXPECT_EQ(fills[21].slot, 5);
    EXPECT_EQ(Fill_FromSlot(&k.ctx, 11), nullptr);      // free
    EXPECT_EQ(Fill_FromSlot(&k.ctx, 60000), nullptr);   // beyond the table
    // The table grows by 256 when the last free slot is taken.
    for (int i = 100; i < 400; i++)
        Fill_Init(&fills[i], &k.ctx);
    EXPECT_EQ(k.ctx.slotCount, 512);
    EXPECT_EQ(Fill_FromSlot(&k.ctx, fills[399].slot), &fills[399]);
    EXPECT_EQ(Fill_FromSlot(&k.ctx, 3), &fills[2]);   // copied on growth
}

TEST(FillSlots, TheTableStopsAt65535Slots)
{
    RasterKit k(4, 4, 2000000);
    // Asks for more than the limit: the table is cut to 65535 slots, of which 65534 can be used.
    Fill_GrowSlots(&k.ctx, 70000);
    ASSERT_EQ(k.ctx.slotCount, 65535);
    EXPECT_EQ(k.ctx.freeCount, 65534);
    std::vector<FillInstance> fills(65536);
    for (int i = 0; i < 65534; i++) {
        Fill_Init(&fills[i], &k.ctx);
        ASSERT_NE(fills[i].slot, 0);
    }
    Fill_Init(&fills[65534], &k.ctx);
    EXPECT_EQ(fills[65534].slot, 0);   // no slot: its edges find no fill
    EXPECT_EQ(k.ctx.slotCount, 65535);
    // Releasing a fill without a slot must not add to the free list; the free count of 65534 below
    // would otherwise be one too high.
    Fill_Release(&fills[65534]);
    // Read before the loop, since a release clears the slot. This fill is the last one the loop
    // frees.
    uint16_t lastSlot = fills[65533].slot;
    for (int i = 0; i < 65534; i++)
        Fill_Release(&fills[i]);
    EXPECT_EQ(k.ctx.freeCount, 65534);
    Fill_Init(&fills[0], &k.ctx);
    EXPECT_EQ(fills[0].slot, lastSlot);   // the last freed
}

TEST(FillBuild, SolidPackedColourFollowsTheTarget)
{
    RasterKit k(4, 4);
    FillInstance* f = k.Solid(0x80FF8000);
    Fill_Build(f);  // no target yet
    // For a solid fill the data pointer holds the packed colour itself, not an address.
    EXPECT_EQ((uint32_t)(uintptr_t)f->data, 0u);
    // Cleared before each further build, since the colour has to be worked out again for the
    // changed target.
    f->flags = 0;
    Raster_SetTarget(&k.ctx, &k.fb, nullptr, 1);
    Fill_Build(f);
    // The factor is alpha + 1: 255 * 129 >> 8 = 128 (0x80) and 128 * 129 >> 8 = 64 (0x40).
    EXPECT_EQ((uint32_t)(uintptr_t)f->data, 0x80804000u);  // premultiplied by 129 >> 8
    EXPECT_EQ(f->transparent, 1);
    EXPECT_EQ(f->lastSample, FILL_NO_SAMPLE);
    f->flags = 0;
    // With this format the build leaves a packed colour of 0.
    k.fb.format = 13;
    Raster_SetTarget(&k.ctx, &k.fb, nullptr, 1);
    Fill_Build(f);
    EXPECT_EQ((uint32_t)(uintptr_t)f->data, 0u);
    k.fb.format = FRAME_BUFFER_FORMAT_32;
}

// The handlers on one row: toggling, depth order and hidden changes.
struct RowKit {
    RasterKit k{64, 1};
    std::vector<uint32_t> row = std::vector<uint32_t>(64, 0);

    RowKit()
    {
        Raster_SetTarget(&k.ctx, &k.fb, nullptr, 1);
        // Spans are painted into a plain vector, so the tests can see exactly which pixels have
        // been written so far.
        k.ctx.rowPixels = row.data();
        k.ctx.layers = nullptr;
        k.ctx.currentX = 0;
    }
    // Acts as one edge crossing the row at x, through the handler the rule selects. Calls must go
    // from left to right, as each handler paints from currentX up to its own x when the visible
    // fill changes.
    void Cross(FillInstance* f0, FillInstance* f1, int x, uint8_t rule, int8_t dir = 1)
    {
        ActiveEdge e = {};
        e.x = (int16_t)x;
        e.fill0 = f0;
        e.fill1 = f1;
        e.rule = rule;
        e.direction = dir;
        Fill_Dispatch.rules[rule](&k.ctx, &e);
    }
    // Lists the active fills from the topmost down.
    std::vector<FillInstance*> Layers()
    {
        std::vector<FillInstance*> out;
        for (FillInstance* l = k.ctx.layers; l; l = l->nextLayer)
            out.push_back(l);
        return out;
    }
};

TEST(FillRules, LayerListOrderAndVisibility)
{
    RowKit r;
    FillInstance* low = r.k.Solid(0xFF0000FF);
    FillInstance* same = r.k.Solid(0xFF00FF00);
    FillInstance* high = r.k.Solid(0xFFFF0000);
    low->depth = 0x10000;
    same->depth = 0x10000;
    high->depth = 0x20000;
    for (FillInstance* f : {low, same, high})
        Fill_Build(f);
    // The span of low starts here; its pixels are written only when something visible changes.
    r.Cross(low, nullptr, 2, FILL_RULE_EVEN_ODD);
    EXPECT_EQ(r.k.ctx.currentX, 2);
    r.Cross(same, nullptr, 5, FILL_RULE_EVEN_ODD);   // equal depth: goes below
    EXPECT_EQ(r.Layers(), (std::vector<FillInstance*>{low, same}));
    // Hidden under the opaque low fill: nothing painted, the span goes on.
    EXPECT_EQ(r.row[3], 0u);
    EXPECT_EQ(r.k.ctx.currentX, 2);
    r.Cross(high, nullptr, 9, FILL_RULE_EVEN_ODD);
    // The higher fill ends the span of low, so pixels 2..8 are painted now, in one go and in low's
    // colour.
    EXPECT_EQ(r.row[2], 0xFF0000FFu);
    EXPECT_EQ(r.row[8], 0xFF0000FFu);
    EXPECT_EQ(r.Layers(), (std::vector<FillInstance*>{high, low, same}));
    r.Cross(low, nullptr, 12, FILL_RULE_EVEN_ODD);  // removing a hidden layer
    // Low was covered by high, so its removal paints nothing and the open span still starts at 9.
    EXPECT_EQ(r.k.ctx.currentX, 9);
    EXPECT_EQ(r.row[10], 0u);
    EXPECT_EQ(low->winding, 0);
    r.Cross(high, nullptr, 15, FILL_RULE_EVEN_ODD);
    // Removing the top fill paints 9..14 in its colour and leaves just same in the list.
    EXPECT_EQ(r.row[14], 0xFFFF0000u);
    EXPECT_EQ(r.Layers(), (std::vector<FillInstance*>{same}));
}

TEST(FillRules, NonZeroCountsAndTwoSidedTogglesBoth)
{
    RowKit r;
    FillInstance* f = r.k.Solid(0xFF0000FF);
    FillInstance* g = r.k.Solid(0xFF00FF00);
    f->depth = 1;
    g->depth = 2;
    Fill_Build(f);
    Fill_Build(g);
    r.Cross(f, nullptr, 1, FILL_RULE_NON_ZERO, 1);
    // A second crossing in the same direction raises the count but must not list the fill twice.
    r.Cross(f, nullptr, 2, FILL_RULE_NON_ZERO, 1);
    EXPECT_EQ(f->winding, 2);
    r.Cross(f, nullptr, 3, FILL_RULE_NON_ZERO, -1);
    EXPECT_EQ(f->winding, 1);
    EXPECT_EQ(r.Layers().size(), 1u);
    r.Cross(f, nullptr, 4, FILL_RULE_NON_ZERO, -1);
    EXPECT_EQ(f->winding, 0);
    EXPECT_TRUE(r.Layers().empty());
    r.Cross(f, nullptr, 5, FILL_RULE_NON_ZERO, -1);
    // A count below zero is as much inside as one above it, so the fill is listed again.
    EXPECT_EQ(f->winding, -1);
    // The count saturates: 0 keeps meaning "not listed".
    for (int i = 0; i < 300; i++)
        r.Cross(f, nullptr, 6, FILL_RULE_NON_ZERO, -1);
    // 300 more steps down would reach -301. A wrapping 8-bit count would pass through 0 on the way
    // while the fill was still listed.
    EXPECT_EQ(f->winding, -127);
    EXPECT_EQ(r.Layers().size(), 1u);
    // One crossing turns f off, whatever its count, and g on.
    r.Cross(f, g, 7, FILL_RULE_TWO_SIDED);
    EXPECT_EQ(r.Layers(), (std::vector<FillInstance*>{g}));
}

TEST(FillBlend, OverReplacesAddsAndBlends)
{
    WidePixel dst[3] = {WidePixel_Make(10, 20, 30, 255), WidePixel_Make(10, 20, 30, 255),
                        WidePixel_Make(200, 100, 50, 255)};
    WidePixel src[3] = {WidePixel_Make(1, 2, 3, 255), WidePixel_Make(0, 0, 0, 0), WidePixel_Make(64, 32, 16, 128)};
    // Sources are premultiplied: alpha 255 replaces the target, alpha 0 leaves it as it was, and
    // anything between adds the source to the target scaled by 256 - alpha.
    Raster_BlendSpanOver(src, dst, 3);
    EXPECT_EQ(WidePixel_Pack(&dst[0]), 0xFF030201u);
    EXPECT_EQ(WidePixel_Pack(&dst[1]), 0xFF1E140Au);
    // 64 + 200 * 128 >> 8 = 164; 32 + 50 = 82; 16 + 25 = 41; 128 + 127 = 255
    EXPECT_EQ(WidePixel_Pack(&dst[2]), 0xFF2952A4u);
    WidePixel one[1] = {WidePixel_Make(200, 100, 50, 255)};
    WidePixel c = WidePixel_Make(64, 32, 16, 128);
    Raster_BlendSpanColor(&c, one, 1);
    EXPECT_EQ(WidePixel_Pack(&one[0]), 0xFF2952A4u);
    // Entry a is 65280 / a, that is 255 * 256 / a, for undoing a premultiply without a division.
    // Entry 0 is set to 0, as it has no quotient.
    EXPECT_EQ(Fill_Reciprocal[0], 0);
    EXPECT_EQ(Fill_Reciprocal[1], 65280);
    EXPECT_EQ(Fill_Reciprocal[255], 256);
    EXPECT_EQ(Fill_Reciprocal[128], 510);
    // The first argument ends up in bits 16 to 23 of the packed value, whereas WidePixel_Make puts
    // its first in the lowest byte.
    WidePixel p = WidePixel_Premultiply(255, 128, 1, 128);
    EXPECT_EQ(WidePixel_Pack(&p), 0x80804000u);
}

// Every length a span can have, at every alignment: exactly [0, n) is
// stored, nothing before or after it.
TEST(FillBlend, StorePackedWritesExactlyTheSpan)
{
    for (int offset = 0; offset < 4; offset++)
        for (int n = 0; n <= 40; n++) {
            // The filler shows stray writes: at least four pixels lie before the span and nine
            // after it, even at offset 3 with 40 pixels.
            std::vector<uint32_t> row(48 + 8, 0x11111111u);
            Fill_StorePacked(row.data() + 4 + offset, n, 0xFF336699u);
            for (int x = 0; x < (int)row.size(); x++) {
                bool inside = x >= 4 + offset && x < 4 + offset + n;
                ASSERT_EQ(row[x], inside ? 0xFF336699u : 0x11111111u) << "n " << n << " offset " << offset << " x " << x;
            }
        }
}

}  // namespace
