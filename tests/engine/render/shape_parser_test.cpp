// The shape parser on the player's parse context over loaded movies: style
// tables (inline, heap, large), premultiplied RGBA, the colour transform
// before premultiplying, pen accumulation under a 1/3 scale, a style index
// above the table; corrupt shapes in buffers of exactly their size; the
// gradient ramp table and ramp sharing; and the render data going back to
// its pools when everything is removed.
#include <gtest/gtest.h>

#include "engine/core/player.h"
#include "engine/render/fill.h"
#include "engine/render/gradient.h"
#include "engine/render/shape_parser.h"
#include "engine/swf/dictionary.h"
#include "engine/swf/fixed.h"
#include "engine/swf/sprite.h"
#include "shape_render_kit.h"

using namespace shapes;

namespace {

// A rig whose movie defines shape 1 from data (code) and places it when
// place is set.
struct ParseRig : ShapeRig {
    // Both pointers are borrowed from the player and die with the rig. ch stays null when the
    // dictionary has no character 1.
    CharacterRecord* ch = nullptr;
    ShapeParseContext* ctx = nullptr;
    ParseRig(const SwfBuilder& data, uint16_t code = SB::TagDefineShape, bool place = false)
    {
        SwfBuilder m = Movie();
        m.DefineShape(1, Bounds(0, 0, 40, 40), data, code);
        if (place)
            m.PlaceObject(1, 1);
        m.ShowFrame().End();
        // EXPECT is used because gtest's ASSERT macros return from the function, which a
        // constructor does not allow. The step then runs the first frame's tags, and the lookup of
        // character 1 relies on that.
        EXPECT_TRUE(Load(m, 0));
        Step();
        ch = Dict_FindCharacter(&p->root, 1);
        ctx = &p->shapeParsers[0];
    }
    // Rewinds the parser to the first byte of the shape's data, so one rig can parse its shape
    // several times. Begin is not given the tag code, so hasAlpha is set here from code 32,
    // DefineShape3, whose colours carry an alpha byte.
    void Begin(const Matrix* m = nullptr)
    {
        Matrix id;
        Matrix_Identity(&id);
        ShapeParser_Begin(ctx, &p->root, ch->data, 0, m ? m : &id);
        ctx->hasAlpha = ch->tagCode == 32;
    }
};

// The red channel is the style's position from 0, so a test can tell which style landed in which
// table entry. The cast keeps values distinct up to 256 styles only.
std::vector<SB::FillStyle> Solids(int n)
{
    std::vector<SB::FillStyle> v;
    for (int i = 0; i < n; ++i)
        v.push_back(SB::FillStyle::Solid({(uint8_t)i, 0, 0}));
    return v;
}

TEST(ShapeParser, FillCountsChooseTheTable)
{
    // Entry 0 stands for "no fill", so n styles need n + 1 entries: 7 styles just fit the 8 inline
    // ones, while 8 need 9 and move to a separate table. 256 is more than a one-byte count can
    // hold.
    struct Case {
        int count;
        bool inlineTable;
        int capacity;
    } cases[] = {{7, true, 8}, {8, false, 9}, {256, false, 257}};
    for (const Case& c : cases) {
        SwfBuilder s;
        s.ShapeStyles(Solids(c.count), {{20, {1, 2, 3}}}, false).EndShape();
        ParseRig rig(s);
        ASSERT_NE(nullptr, rig.ch);
        rig.Begin();
        ASSERT_TRUE(ShapeParser_ReadStyles(rig.ctx)) << c.count;
        EXPECT_EQ(c.count, rig.ctx->fillCount);
        EXPECT_EQ(1, rig.ctx->lineCount);
        EXPECT_EQ(c.inlineTable, rig.ctx->fillTable == rig.ctx->inlineFills) << c.count;
        EXPECT_EQ(c.capacity, rig.ctx->fillCapacity);
        EXPECT_EQ(nullptr, rig.ctx->fillTable[0]);
        // Style numbers start at 1 and Solids counts from 0, so with 7 fills entry 7 has red 6.
        // Opaque alpha leaves the red unchanged by premultiplying.
        EXPECT_EQ(c.count - 1, (int)(rig.ctx->fillTable[c.count]->colour.ar & 0xFF));
        // Lines are numbered after the fills.
        EXPECT_EQ(c.count + 1, rig.ctx->lineTable[1].fill->depth & 0xFFFF);
        ShapeParser_ReleaseStyles(rig.ctx);
    }
}

TEST(ShapeParser, ColoursArePremultipliedAfterTheColourTransform)
{
    SwfBuilder s;
    s.ShapeStyles({SB::FillStyle::Solid({255, 0, 0, 128}), SB::FillStyle::Solid({255, 255, 255, 255})}, {}, true)
        .EndShape();
    ParseRig rig(s, SB::TagDefineShape3);
    rig.Begin();
    ASSERT_TRUE(ShapeParser_ReadStyles(rig.ctx));
    FillInstance* half = rig.ctx->fillTable[1];
    // ar holds alpha in its upper half and red in its lower. The premultiplying factor is alpha +
    // 1, so red is 255 x 129 >> 8 = 128, and an opaque colour keeps its full value (255 x 256 >> 8
    // = 255).
    EXPECT_EQ(128u, half->colour.ar & 0xFF);
    EXPECT_EQ(128u, half->colour.ar >> 16);
    EXPECT_TRUE(half->transparent);
    EXPECT_FALSE(rig.ctx->fillTable[2]->transparent);

    // Alpha halved by the transform first: 255 x 128 >> 8 = 127, then the
    // colour premultiplied by it: 255 x 128 >> 8 = 127.
    rig.Begin();
    // The transform has to be in place before the styles are read, because the table stores
    // colours already transformed. A multiplier of 256 would be 1.0, so 128 halves alpha.
    rig.ctx->cxform.flags = CXFORM_HAS_MUL;
    rig.ctx->cxform.pairs[CXFORM_ALPHA].mul = 128;
    ASSERT_TRUE(ShapeParser_ReadStyles(rig.ctx));
    FillInstance* white = rig.ctx->fillTable[2];
    EXPECT_EQ(127u, white->colour.ar >> 16);
    EXPECT_EQ(127u, white->colour.ar & 0xFF);
    EXPECT_EQ(0x007F007Fu, white->colour.gb);
    // The style itself is opaque. The flag must follow the alpha left after the transform, 127, or
    // the fill would be treated as covering what lies below it.
    EXPECT_TRUE(white->transparent);
    ShapeParser_ReleaseStyles(rig.ctx);
}

TEST(ShapeParser, PenIsTransformedNotTheDeltas)
{
    SwfBuilder s;
    s.ShapeStyles({SB::FillStyle::Solid({1, 1, 1})}, {}, false);
    SB::StyleChange sc;
    sc.moveX = 0;
    sc.moveY = 0;
    sc.fill1 = 1;
    s.StyleChangeRecord(sc);
    // Each edge is one twip, a third of a unit after scaling, which rounds to 0. If the deltas
    // were transformed one by one, the pen would never leave x = 7.
    for (int i = 0; i < 1000; ++i)
        s.StraightEdge(1, 0);
    s.EndShape();
    ParseRig rig(s);
    // 0x5555 is just under 1/3 in 16.16 fixed point. The last two values are the translation,
    // added after scaling.
    Matrix third = {0x5555, 0, 0, 0x5555, 7, 3};
    rig.Begin(&third);
    ASSERT_TRUE(ShapeParser_ReadStyles(rig.ctx));
    CurveSegment seg = {};
    int32_t r = ShapeParser_ReadRecord(rig.ctx, &seg);
    // A style change returns the set of its flags, which is how the loop below tells it from an
    // edge.
    EXPECT_EQ(SHAPE_FLAG_MOVE | SHAPE_FLAG_FILL1, r);
    int edges = 0;
    while ((r = ShapeParser_ReadRecord(rig.ctx, &seg)) == SHAPE_RECORD_EDGE)
        ++edges;
    EXPECT_EQ(SHAPE_RECORD_END, r);
    EXPECT_EQ(1000, edges);
    // The summed pen position is scaled once: 1000 x 0x5555 / 0x10000 is about 333.3, rounded to
    // 333, plus 7 gives 340.
    EXPECT_EQ(Fixed_MulRound(1000, 0x5555) + 7, rig.ctx->lastX);
    EXPECT_EQ(3, rig.ctx->lastY);
    // Corrupt data also makes the reader return the end code, so only an empty error list shows
    // that the real end record was reached.
    EXPECT_TRUE(rig.host.Errors().empty());
    ShapeParser_ReleaseStyles(rig.ctx);
}

TEST(ShapeParser, StyleIndexAboveTheTableIsCorrupt)
{
    SwfBuilder s;
    s.ShapeStyles(Solids(2), {}, false);
    SB::StyleChange sc;
    sc.fill0 = 3;
    s.StyleChangeRecord(sc);
    s.StraightEdge(20, 0).EndShape();
    ParseRig rig(s);
    rig.Begin();
    ASSERT_TRUE(ShapeParser_ReadStyles(rig.ctx));
    // Two bits hold 0 to 3, so index 3 is read whole. It is refused because the table has only two
    // fills, not because of the field's width.
    rig.ctx->fillBits = 2;
    CurveSegment seg;
    EXPECT_EQ(SHAPE_RECORD_END, ShapeParser_ReadRecord(rig.ctx, &seg));
    // The refused index is not stored, so it can't be used later to look up an entry past the
    // table.
    EXPECT_EQ(0, rig.ctx->fill0);
    ASSERT_FALSE(rig.host.Errors().empty());
    EXPECT_EQ(3, rig.host.Errors()[0]);
    ShapeParser_ReleaseStyles(rig.ctx);
}

// Placed and drawn from a buffer of exactly the movie's size; the sanitizer
// build catches any read outside it. Each must end in error 3 or draw
// without one, and never crash.
TEST(ShapeParser, CorruptShapesStayInsideTheMovie)
{
    std::vector<std::pair<const char*, SwfBuilder>> cases;
    {
        SwfBuilder s;  // the fill array cut inside its second style
        s.U8(3).U8(0x00).U8(1).U8(2).U8(3).U8(0x10);
        cases.push_back({"cut array", s});
    }
    {
        SwfBuilder s;  // nine gradient stops
        s.U8(1).U8(0x10).PutMatrix({}).U8(9);
        for (int i = 0; i < 9; ++i)
            s.U8((uint8_t)(i * 20)).U8(1).U8(2).U8(3);
        // An empty line array, the bit counts and an end record follow the stops, so the rest of
        // the shape is well formed and the stop count alone is at fault.
        s.U8(0).U8(0x10).Bits(0, 6).Align();
        cases.push_back({"nine stops", s});
    }
    {
        SwfBuilder s;  // fill count 0xFFFF in a tiny tag
        // 0xFF announces a 16-bit count. Even as four-byte solid fills, 65535 styles would need
        // 262140 bytes, far more than the whole movie.
        s.U8(0xFF).U16(0xFFFF).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0);
        cases.push_back({"0xFFFF fills", s});
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.first);
        ShapeRig rig;
        SwfBuilder m = rig.Movie();
        m.PlaceObject(2, 9);  // nothing yet
        m.DefineShape(1, Bounds(0, 0, 40, 40), c.second);
        m.PlaceObject(1, 1).ShowFrame().End();
        ASSERT_TRUE(rig.Load(m, 1));
        for (int i = 0; i < 3; ++i)
            rig.Step();
        for (int32_t e : rig.host.Errors()) {
            EXPECT_EQ(3, e);
        }
        // The cut array may draw without an error: the bytes after the cut are the following tags,
        // still inside the movie, and can be read as style data. The other two cases must report
        // one.
        if (std::string(c.first) != "cut array") {
            EXPECT_FALSE(rig.host.Errors().empty());
        }
    }
}

// Shape data at the very end of the movie, its records running off it.
TEST(ShapeParser, RecordsRunningOffTheMovieEnd)
{
    ShapeRig rig;
    SwfBuilder m = rig.Movie();
    m.ShowFrame().End();
    // The shape data goes behind the End tag, where the player does not run it as tags. The offset
    // is taken before Finish, so it is right only while Finish leaves earlier bytes in place.
    size_t at = m.size();
    m.ShapeStyles(Solids(1), {}, false);
    SB::StyleChange sc;
    sc.moveX = 100;
    sc.moveY = 100;
    sc.fill1 = 1;
    m.StyleChangeRecord(sc);
    // 8 edges leave 4 bits of the last byte: too few for an end record.
    for (int i = 0; i < 8; ++i)
        m.StraightEdge(300, 37, true);
    ASSERT_TRUE(rig.Load(m, 0));
    rig.Step();
    ShapeParseContext* ctx = &rig.p->shapeParsers[0];
    Matrix id;
    Matrix_Identity(&id);
    ShapeParser_Begin(ctx, &rig.p->root, rig.movie.get(), (int32_t)at, &id);
    ASSERT_TRUE(ShapeParser_ReadStyles(ctx));
    CurveSegment seg;
    // Stops the test from hanging if the reader keeps returning records past the end of the data.
    int guard = 0;
    while (ShapeParser_ReadRecord(ctx, &seg) != SHAPE_RECORD_END && ++guard < 1000) {
    }
    EXPECT_LT(guard, 1000);
    ASSERT_FALSE(rig.host.Errors().empty());
    EXPECT_EQ(3, rig.host.Errors()[0]);
    ShapeParser_ReleaseStyles(ctx);
}

// ---------------------------------------------------------------------------
// Ramps

GradientRecord Stops(std::vector<std::pair<uint8_t, uint32_t>> stops)
{
    // The stops are copied without a bound check, so callers must stay within the record's fixed
    // arrays.
    GradientRecord g = {};
    g.stopCount = (uint8_t)stops.size();
    for (size_t i = 0; i < stops.size(); ++i) {
        g.ratios[i] = stops[i].first;
        g.colours[i] = stops[i].second;  // bytes red, green, blue, alpha
    }
    return g;
}

TEST(GradientRamp, Table)
{
    const uint32_t red = 0xFF0000FF, blue = 0xFFFF0000, green = 0xFF00FF00;
    // One ramp serves all the cases, so each build must overwrite every entry: "no stops" expects
    // zeros where the case before it left colours.
    GradientRamp ramp;
    struct Case {
        const char* what;
        GradientRecord g;
        std::vector<std::pair<int, uint32_t>> expect;  // index, 0xAARRGGBB
    } cases[] = {
        {"red to blue", Stops({{0, red}, {255, blue}}), {{0, 0xFFFF0000}, {255, 0xFF0000FF}, {256, 0xFF0000FF}}},
        {"one stop", Stops({{100, green}}), {{0, 0xFF00FF00}, {100, 0xFF00FF00}, {256, 0xFF00FF00}}},
        {"alpha 0 and 128", Stops({{0, 0x000000FF}, {255, 0x800000FF}}), {{0, 0}, {256, 0x80800000}}},
        // An equal ratio takes effect one index later.
        {"equal ratios", Stops({{100, red}, {100, blue}}), {{100, 0xFFFF0000}, {101, 0xFFFF0000}, {102, 0xFF0000FF}}},
        {"no stops", Stops({}), {{0, 0}, {128, 0}, {256, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gradient_BuildRamp(&c.g, &ramp);
        for (auto& e : c.expect)
            EXPECT_EQ(e.second, ramp.entries[e.first]) << e.first;
    }
    // Descending ratios stay opaque colours of the stops' range.
    GradientRecord down = Stops({{200, red}, {100, blue}, {50, green}});
    Gradient_BuildRamp(&down, &ramp);
    for (int i = 0; i <= 256; ++i)
        ASSERT_EQ(0xFF000000u, ramp.entries[i] & 0xFF000000u) << i;
    EXPECT_EQ(0xFFFF0000u, ramp.entries[0]);
    EXPECT_EQ(0xFF00FF00u, ramp.entries[256]);
}

TEST(GradientRamp, IdenticalStopsShareOneRamp)
{
    ShapeRig rig;
    RasterContext* rc = &rig.p->stage.raster;
    Pool* ramps = &rc->pools[RASTER_POOL_RAMPS];
    uint32_t before = ramps->inUse;
    // Two separate records with equal contents, so sharing has to come from comparing the stops,
    // not the record's address.
    GradientRecord a = Stops({{0, 0xFF0000FF}, {255, 0xFFFF0000}}), b = a;
    FillInstance fa = {}, fb = {};
    Fill_Init(&fa, rc);
    Fill_Init(&fb, rc);
    fa.kind = fb.kind = FILL_KIND_GRADIENT;
    fa.data = &a;
    fb.data = &b;
    Fill_Build(&fa);
    Fill_Build(&fb);
    ASSERT_NE(nullptr, a.ramp);
    EXPECT_EQ(a.ramp, b.ramp);
    EXPECT_EQ(2u, a.ramp->refCount);
    EXPECT_EQ(3, fa.painterIndex);
    EXPECT_EQ(4, fa.compositeIndex);
    Fill_Release(&fa);
    // The first release drops one reference and the ramp stays in its pool for fb. Its slot is
    // given back only with the last reference.
    EXPECT_EQ(before + 1, ramps->inUse);
    EXPECT_EQ(1u, b.ramp->refCount);
    Fill_Release(&fb);
    EXPECT_EQ(before, ramps->inUse);
    EXPECT_EQ(0u, rc->rampCount);
}

// ---------------------------------------------------------------------------
// Render data lifecycle

TEST(ShapeLifecycle, RemovedObjectsGiveEverythingBack)
{
    ShapeRig rig;
    SwfBuilder m = rig.Movie(2);
    m.DefineShape(1, Bounds(10, 10, 30, 30), RectData(10, 10, 30, 30, {255, 0, 0}));
    SwfBuilder g;
    SB::Matrix gm{0x800, 0, 0, 0x800, Px(20), Px(20)};
    // A radial gradient with a half-transparent stop plus an outline, so that gradient, ramp, fill
    // and edge data are all involved in the test.
    g.ShapeStyles({SB::FillStyle::Gradient(0x12, gm, {{0, {0, 255, 0}}, {255, {0, 0, 0, 128}}})},
                  {{60, {0, 0, 255}}}, true);
    Polygon(g, {{Px(5), Px(5)}, {Px(35), Px(5)}, {Px(35), Px(35)}, {Px(5), Px(35)}}, 1, true, 1);
    g.EndShape();
    m.DefineShape(2, Bounds(5, 5, 35, 35), g, SB::TagDefineShape3);
    SwfBuilder inner;
    inner.PlaceObject(1, 1).ShowFrame().End();
    m.DefineSprite(3, 1, inner);
    SB::Place mask;
    mask.depth = 1;
    mask.id = 1;
    // The mask at depth 1 clips depth 2 only, so the sprite at depth 3 is drawn outside it.
    mask.clipDepth = 2;
    m.PlaceObject2(mask).PlaceObject(2, 2).PlaceObject(3, 3).ShowFrame();
    m.RemoveObject2(1).RemoveObject2(2).RemoveObject2(3).ShowFrame().End();
    ASSERT_TRUE(rig.Load(m, 1));
    Stage* stage = &rig.p->stage;
    RasterContext* rc = &stage->raster;
    rig.Step();
    // Proves that drawing took something from the pools. Without this, the zero counts at the end
    // could pass with nothing ever drawn.
    EXPECT_GT(stage->edgePool.inUse, 0u);
    EXPECT_GT(stage->fillPool.inUse, 0u);
    Sprite_GotoFrame(&rig.p->root.sprite, 1, false);  // frame 2 removes everything
    rig.Step();
    // Going back places the objects a second time, so a leak in rebuilding or in a repeated
    // removal shows up too.
    Sprite_GotoFrame(&rig.p->root.sprite, 0, true);   // backward: placed again
    rig.Step();
    Sprite_GotoFrame(&rig.p->root.sprite, 1, false);
    rig.Step();
    // The flush comes before the counts are read, so that data held only by a cache is not taken
    // for a leak.
    Player_FlushCaches(rig.p);
    EXPECT_TRUE(rig.host.Errors().empty());
    EXPECT_EQ(0u, stage->edgePool.inUse);
    EXPECT_EQ(0u, stage->fillPool.inUse);
    EXPECT_EQ(0u, rc->pools[RASTER_POOL_GRADIENTS].inUse);
    EXPECT_EQ(0u, rc->pools[RASTER_POOL_RAMPS].inUse);
    // With nothing left to draw, all raster slots but one are on the free list.
    EXPECT_EQ(rc->slotCount - 1, rc->freeCount);
}

}  // namespace
