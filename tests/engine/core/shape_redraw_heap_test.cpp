// A steady redraw of cached shapes allocates nothing: after a warm-up, the
// heap's in-use chunks and the stage's pools are the same after every
// further full redraw, at quality low and high.
#include <gtest/gtest.h>

#include "../render/shape_render_kit.h"
#include "heap_walker.h"

using namespace shapes;

namespace {

class SteadyRedraw : public ::testing::TestWithParam<int> {};

TEST_P(SteadyRedraw, AllocatesNothing)
{
    ShapeRig rig(80, 80);
    SwfBuilder m = rig.Movie();
    SwfBuilder s;
    SB::Matrix gm{0x1000, 0, 0, 0x1000, Px(40), Px(40)};
    // Fill 1 is a half-transparent red and fill 2 a gradient, so the redraw goes through blending
    // and gradient colours as well as plain edges. The alpha value needs the DefineShape3 tag used
    // below.
    s.ShapeStyles({SB::FillStyle::Solid({255, 0, 0, 128}),
                   SB::FillStyle::Gradient(0x12, gm, {{0, {0, 255, 0}}, {255, {0, 0, 255}}})},
                  {{60, {0, 0, 0}}}, true);
    Polygon(s, {{Px(5), Px(5)}, {Px(60), Px(10)}, {Px(50), Px(70)}}, 1, true, 1);
    SB::StyleChange sc;
    sc.moveX = Px(40);
    sc.moveY = Px(20);
    sc.fill1 = 2;
    sc.fill0 = 0;
    sc.line = 0;
    s.StyleChangeRecord(sc);
    s.CurvedEdge(Px(30), 0, 0, Px(30)).CurvedEdge(0, Px(30), -Px(30), 0).StraightEdge(0, -Px(40));
    s.EndShape();
    m.DefineShape(1, Bounds(0, 0, 80, 80), s, SB::TagDefineShape3);
    m.PlaceObject(1, 1).ShowFrame().End();
    ASSERT_TRUE(rig.Load(m, (int16_t)GetParam()));
    PlayerRect all = {0, 80, 0, 80};
    for (int i = 0; i < 3; ++i) {
        // The movie has a single frame, so without this call a later step would have nothing to
        // draw and the test would prove nothing.
        Player_InvalidateRect(rig.p, &all);
        rig.Step();
    }
    EngineHeap* heap = rig.p->hostContext->heap;
    Stage* stage = &rig.p->stage;
    HeapWalkResult before = HeapWalk_Check(heap);
    ASSERT_EQ("", before.error);
    // The counts are taken between steps, so they cover what the stage keeps from one redraw to
    // the next.
    uint32_t edges = stage->edgePool.inUse, fills = stage->fillPool.inUse;
    uint32_t pageUnits = rig.host.LiveHostBlocks();
    // This point lies inside the polygon and left of the gradient contour, so it shows the red
    // fill.
    uint32_t first = rig.At(30, 30);
    for (int i = 0; i < 5; ++i) {
        Player_InvalidateRect(rig.p, &all);
        rig.Step();
        HeapWalkResult after = HeapWalk_Check(heap);
        ASSERT_EQ("", after.error);
        EXPECT_EQ(before.inUse, after.inUse) << i;
        EXPECT_EQ(edges, stage->edgePool.inUse);
        EXPECT_EQ(fills, stage->fillPool.inUse);
        EXPECT_EQ(pageUnits, rig.host.LiveHostBlocks());
    }
    // With no edges in the pool the equal counts above would mean nothing; likewise a white pixel
    // would mean that the shape was never drawn.
    EXPECT_GT(edges, 0u);
    EXPECT_NE(kWhite, first);
    EXPECT_EQ(first, rig.At(30, 30));
    EXPECT_TRUE(rig.host.Errors().empty());
}

// The parameter is passed to the load as the quality, and its name becomes part of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Quality, SteadyRedraw, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "High" : "Low"; });

}  // namespace
