// The stage's dirty region and view matrix: merging by least added area, the
// forced merge at four rects, splitting of overlapping rects, what is
// dropped, that every invalidated pixel inside the clip stays covered, and
// the view's scale modes, alignments and antialiasing factor.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine/core/player.h"
#include "engine/swf/fixed.h"
#include "engine/swf/stage.h"
#include "engine/swf/stage_dirty.h"
#include "engine/swf/stage_view.h"
#include "support/fake_host.h"

namespace {

// The order is xmin, xmax, ymin, ymax, the same as in the brace initialisers below, so an expected
// string can be read directly against a table's rects.
std::string Str(const Rect& r)
{
    return "(" + std::to_string(r.xmin) + "," + std::to_string(r.xmax) + "," + std::to_string(r.ymin) + "," +
           std::to_string(r.ymax) + ")";
}

// Joins the rects in array order with nothing between them, so a comparison also fixes which slot
// a merged rect ends up in. An empty region gives an empty string.
std::string Rects(const Stage* s)
{
    std::string out;
    for (int32_t i = 0; i < s->dirtyCount; ++i)
        out += Str(s->dirtyRects[i]);
    return out;
}

// A player over a caller-owned frame buffer of w x h pixels, with its dirty
// region emptied; quality 0 gives 1 raster unit per pixel, 1 gives 2.
struct Rig {
    FakeHost host;
    Player* p = nullptr;
    std::vector<uint32_t> pixels;
    Rig(int32_t w, int32_t h, int16_t quality)
    {
        p = host.CreatePlayer();
        // The stage draws into this vector's storage, so it gets its full size before its pointer
        // is handed over and must not be resized while the player is in use.
        pixels.assign((size_t)w * h, 0);
        Player_SetQuality(p, quality);
        EXPECT_EQ(1, Player_SetFrameBuffer(p, pixels.data(), (uint16_t)w, (uint16_t)h));
        // Setting the quality or the buffer can itself dirty the whole clip, so the region is
        // emptied last and each test sees only its own rects.
        Clear();
    }
    Stage* S() { return &p->stage; }
    void Clear()
    {
        // The count alone decides which rects are live, so old coordinates may stay in the array.
        // The resume index and the union have to go back with it, or they would still describe
        // rects that are gone.
        S()->dirtyCount = 0;
        S()->resumeIndex = 0;
        Rect_SetEmpty(&S()->dirtyUnion);
    }
    // The rect is taken by value, so the caller's copy is unchanged afterwards. The coverage test
    // relies on this when it inflates its own copy after the call.
    void Add(Rect r, bool inflate = false) { Stage_Invalidate(S(), &r, inflate); }
};

TEST(StageDirty, MergeForceAndDropTable)
{
    struct Case {
        const char* name;
        int16_t quality;
        std::vector<Rect> adds;
        bool inflate;
        const char* expected;
    };
    // In the forced merge, joining the first and fourth rects gives an area of 300 where they had
    // 200, so it adds 100; without force that is too much to join. The next cheapest pair, the
    // second and fourth, would give 2900 and add 2700.
    const Case cases[] = {
        // union 15000 < 10000 + 10000: joined without force
        {"overlapping rects merge", 0, {{0, 100, 0, 100}, {50, 150, 0, 100}}, false, "(0,150,0,100)"},
        {"disjoint rects stay apart", 0, {{0, 10, 0, 10}, {300, 310, 0, 10}, {0, 10, 300, 310}}, false,
         "(0,10,0,10)(300,310,0,10)(0,10,300,310)"},
        // the fourth forces the pair whose union adds least: the two on top
        {"a fourth rect forces the cheapest merge", 0,
         {{0, 10, 0, 10}, {300, 310, 0, 10}, {0, 10, 300, 310}, {20, 30, 0, 10}}, false,
         "(0,30,0,10)(300,310,0,10)(0,10,300,310)"},
        {"outside the clip is dropped", 0, {{500, 600, 0, 10}, {-50, -1, 0, 10}}, false, ""},
        {"the part inside the clip is kept", 0, {{-10, 10, 390, 420}}, false, "(0,10,390,400)"},
        {"an empty rect is dropped", 0, {{RECT_EMPTY, RECT_EMPTY, RECT_EMPTY, RECT_EMPTY}}, false, ""},
        {"a rect without area is dropped", 0, {{5, 5, 0, 10}, {0, 10, 7, 7}}, false, ""},
        {"a rect touching the clip's edge is dropped", 0, {{400, 410, 0, 10}}, false, ""},
        {"an inverted rect is dropped", 0, {{20, 10, 0, 10}}, false, ""},
        {"inflation is two pixels at 1 unit per pixel", 0, {{10, 20, 10, 20}}, true, "(8,22,8,22)"},
        {"inflation is 4 units at 2 units per pixel", 1, {{10, 20, 10, 20}}, true, "(6,24,6,24)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case keeps rects from running over into the next. At quality 1 the
        // clip is 800 by 800 units, so the last case lies well inside it.
        Rig rig(400, 400, c.quality);
        for (const Rect& r : c.adds)
            rig.Add(r, c.inflate);
        EXPECT_EQ(c.expected, Rects(rig.S()));
        for (int32_t i = 0; i < rig.S()->dirtyCount; ++i) {
            const Rect& r = rig.S()->dirtyRects[i];
            // The areas are stored beside the rects, so merging and clipping must update both. The
            // first case must store 150 * 100 = 15000, and the rect cut at the clip's bottom 10 *
            // 10 = 100.
            EXPECT_EQ((r.xmax - r.xmin) * (r.ymax - r.ymin), rig.S()->dirtyAreas[i]);
        }
    }
}

// Two overlapping rects span up to three bands of rows: above the overlap, the overlap, and below
// it. The middle band needs the width of both and is joined to the top or the bottom band,
// whichever gives the smaller total area.
TEST(StageDirty, SplitTable)
{
    struct Case {
        const char* name;
        Rect a, b;
        Rect wantA, wantB;
    };
    // For the wide rect over the tall one, top with middle costs 100 * 20 + 20 * 180 = 5600,
    // against 1000 + 19000 = 20000 for middle with bottom. For the tall one through the wide one
    // it is 9200 against 3600, so the choice turns round.
    const Case cases[] = {
        // a cross: both options cost 6800, so the second is taken
        {"cross", {0, 100, 40, 60}, {40, 60, 0, 100}, {40, 60, 0, 40}, {0, 100, 40, 100}},
        // a wide rect over the top of a tall narrow one: top with middle
        {"wide over tall", {0, 100, 0, 20}, {40, 60, 10, 200}, {0, 100, 0, 20}, {40, 60, 20, 200}},
        // a tall narrow rect reaching below a wide one: middle with bottom
        {"tall through wide", {40, 60, 0, 100}, {0, 100, 80, 90}, {40, 60, 0, 80}, {0, 100, 80, 100}},
        {"equal tops", {0, 50, 0, 10}, {25, 75, 0, 30}, {0, 75, 0, 10}, {25, 75, 10, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The split rewrites both rects in place, so it works on copies and the table stays
        // constant.
        Rect a = c.a, b = c.b;
        Rect_SplitOverlapping(&a, &b);
        EXPECT_EQ(Str(c.wantA), Str(a));
        EXPECT_EQ(Str(c.wantB), Str(b));
        // The halves share a boundary row, such as 40 in the cross. Bottoms are exclusive, so
        // touching there must not count as an overlap.
        EXPECT_FALSE(Rect_Overlaps(&a, &b));
    }
}

// A tiny generator so that the sequences are the same on every run.
uint32_t NextRandom(uint32_t* state)
{
    *state = *state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after very few steps, so they are shifted out.
    // Callers get 0 to 65535, and even the lowest bit is usable as a coin toss.
    return (*state >> 8) & 0xFFFF;
}

// The left and top edges are inside and the right and bottom ones outside, matching the loops that
// fill the wanted map. Coordinates are raster units, so at quality 1 there are two to a pixel.
bool Covered(const Stage* s, int32_t x, int32_t y)
{
    for (int32_t i = 0; i < s->dirtyCount; ++i) {
        const Rect& r = s->dirtyRects[i];
        if (x >= r.xmin && x < r.xmax && y >= r.ymin && y < r.ymax)
            return true;
    }
    return false;
}

// Whatever merges and splits do, a pixel that was invalidated inside the
// clip is inside some dirty rect, and no rect leaves the clip.
TEST(StageDirty, InvalidatedPixelsInsideTheClipStayCovered)
{
    for (int16_t quality = 0; quality <= 1; ++quality) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE("quality " + std::to_string(quality) + " seed " + std::to_string(seed));
            Rig rig(48, 40, quality);
            Stage* s = rig.S();
            const Rect clip = s->clipRect;
            // One flag per raster unit, indexed by y * clip.xmax + x, which works because the clip
            // starts at 0,0. Flags are never cleared within a seed, so a later merge or split that
            // loses an older rect is caught too.
            std::vector<uint8_t> want((size_t)clip.xmax * clip.ymax, 0);
            uint32_t state = seed;
            for (int step = 0; step < 12; ++step) {
                // The origin runs from 20 units before the clip to 19 past its far edge, so some
                // rects are cut and some miss it altogether. With a width of 48 that is -20 to 67.
                int32_t x = (int32_t)(NextRandom(&state) % (clip.xmax + 40)) - 20;
                int32_t y = (int32_t)(NextRandom(&state) % (clip.ymax + 40)) - 20;
                // Sizes run from 0 to 39, so rects without area occur as well. Initialisers in
                // braces are evaluated left to right, which keeps the order of the random draws
                // fixed.
                Rect r = {x, x + (int32_t)(NextRandom(&state) % 40), y, y + (int32_t)(NextRandom(&state) % 40)};
                bool inflate = (NextRandom(&state) & 1) != 0;
                rig.Add(r, inflate);
                // A negative inset grows the rect, here by the two pixels per side that the stage
                // adds itself, so the map expects the inflated area.
                if (inflate)
                    Rect_Inset(-2 * s->raster.aaFactor, &r);
                for (int32_t py = r.ymin < 0 ? 0 : r.ymin; py < r.ymax && py < clip.ymax; ++py)
                    for (int32_t px = r.xmin < 0 ? 0 : r.xmin; px < r.xmax && px < clip.xmax; ++px)
                        want[(size_t)py * clip.xmax + px] = 1;
                ASSERT_LE(s->dirtyCount, 3);
                // Normalising after every fourth step lets later rects be added to an already
                // split region, and the checks below then run on the split result.
                if (step % 4 == 3)
                    Stage_NormalizeDirtyRects(s);
                for (int32_t i = 0; i < s->dirtyCount; ++i) {
                    const Rect& d = s->dirtyRects[i];
                    ASSERT_TRUE(d.xmin >= clip.xmin && d.xmax <= clip.xmax && d.ymin >= clip.ymin &&
                                d.ymax <= clip.ymax)
                        << Str(d);
                }
                for (int32_t py = 0; py < clip.ymax; ++py) {
                    for (int32_t px = 0; px < clip.xmax; ++px) {
                        if (want[(size_t)py * clip.xmax + px]) {
                            ASSERT_TRUE(Covered(s, px, py)) << px << "," << py << " after step " << step;
                        }
                    }
                }
            }
        }
    }
}

TEST(StageDirty, ClipFollowsTheFrameBufferAndTheFactor)
{
    // The buffer has 64 by 48 pixels, and at factor 2 the clip counts two units for each. Lowering
    // the quality must therefore halve it without a new buffer being set.
    Rig rig(64, 48, 1);
    EXPECT_EQ("(0,128,0,96)", Str(rig.S()->clipRect));
    Player_SetQuality(rig.p, 0);
    EXPECT_EQ("(0,64,0,48)", Str(rig.S()->clipRect));
    // The factor's change redraws everything.
    EXPECT_EQ("(0,64,0,48)", Rects(rig.S()));

    FakeHost host;
    Player* bare = host.CreatePlayer();
    // With no buffer to take a size from, the clip falls back to 2000 by 2000.
    EXPECT_EQ("(0,2000,0,2000)", Str(bare->stage.clipRect));
}

// ---------------------------------------------------------------------------
// The view matrix.

Point Map(const Matrix& m, int32_t x, int32_t y)
{
    Point p = {x, y}, out;
    Matrix_TransformPoint(&m, &p, &out);
    return out;
}

TEST(StageView, ModesAlignmentsAndFactorTable)
{
    // 550 x 400 pixels on a display of 176 x 208 placed at (10, 20).
    const Rect movie = {0, 11000, 0, 8000};
    const Rect display = {10, 186, 20, 228};
    struct Mode {
        const char* name;
        uint32_t flags;
    };
    const Mode modes[] = {{"show all", VIEW_SHOW_ALL},
                          {"no border", VIEW_NO_BORDER},
                          {"exact fit", VIEW_EXACT_FIT},
                          {"no scale", VIEW_NO_SCALE}};
    // With no alignment flag for an axis the movie is centred on it, so 0 centres both.
    const uint32_t aligns[] = {0, VIEW_ALIGN_LEFT | VIEW_ALIGN_TOP, VIEW_ALIGN_RIGHT | VIEW_ALIGN_BOTTOM,
                               VIEW_ALIGN_LEFT | VIEW_ALIGN_BOTTOM};
    for (const Mode& mode : modes) {
        for (uint32_t align : aligns) {
            for (int32_t aaShift = 0; aaShift <= 1; ++aaShift) {
                SCOPED_TRACE(std::string(mode.name) + " align " + std::to_string(align) + " aa " +
                             std::to_string(aaShift));
                FakeHost host;
                Player* p = host.CreatePlayer();
                Stage* s = &p->stage;
                Stage_ComputeViewMatrix(s, &movie, &display, aaShift, mode.flags | align);
                const int32_t aa = 1 << aaShift;
                EXPECT_EQ(aa, s->raster.aaFactor);
                EXPECT_EQ(aaShift ? 2 : 1, s->raster.subRows);
                const Matrix& m = s->viewMatrix;
                EXPECT_EQ(0, m.b);
                EXPECT_EQ(0, m.c);
                // These are 16.16 scales, about 1049 across and 1704 down at factor 1. Show all
                // takes the smaller, so the movie is 128 pixels high. No border takes the larger,
                // so it is 286 pixels wide and runs over the 176 of the display.
                const int32_t fitX = Fixed_Div(176 * aa, 11000);
                const int32_t fitY = Fixed_Div(208 * aa, 8000);
                switch (mode.flags) {
                case VIEW_SHOW_ALL:
                    EXPECT_EQ(fitX < fitY ? fitX : fitY, m.a);
                    EXPECT_EQ(m.a, m.d);
                    break;
                case VIEW_NO_BORDER:
                    EXPECT_EQ(fitX > fitY ? fitX : fitY, m.a);
                    EXPECT_EQ(m.a, m.d);
                    break;
                case VIEW_EXACT_FIT:
                    EXPECT_EQ(fitX, m.a);
                    EXPECT_EQ(fitY, m.d);
                    break;
                default:
                    EXPECT_EQ((aa << 16) / 20, m.a);  // one pixel per 20 twips
                    EXPECT_EQ(m.a, m.d);
                    break;
                }
                // The movie's anchor lands on the display's anchor.
                Rect d = {display.xmin * aa, display.xmax * aa, display.ymin * aa, display.ymax * aa};
                // For a centred movie at factor 1, the point (5500, 4000) has to land on (98,
                // 124), the middle of the display. At factor 2 that is (196, 248).
                int32_t mx = (align & VIEW_ALIGN_LEFT) ? movie.xmin
                             : (align & VIEW_ALIGN_RIGHT) ? movie.xmax
                                                          : (movie.xmin + movie.xmax) / 2;
                int32_t dx = (align & VIEW_ALIGN_LEFT) ? d.xmin
                             : (align & VIEW_ALIGN_RIGHT) ? d.xmax
                                                          : (d.xmin + d.xmax) / 2;
                int32_t my = (align & VIEW_ALIGN_TOP) ? movie.ymin
                             : (align & VIEW_ALIGN_BOTTOM) ? movie.ymax
                                                           : (movie.ymin + movie.ymax) / 2;
                int32_t dy = (align & VIEW_ALIGN_TOP) ? d.ymin
                             : (align & VIEW_ALIGN_BOTTOM) ? d.ymax
                                                           : (d.ymin + d.ymax) / 2;
                Point anchor = Map(m, mx, my);
                EXPECT_NEAR(dx, anchor.x, 1);
                EXPECT_NEAR(dy, anchor.y, 1);
                // Only an exact fit fills the display on both axes, so its far corner is known
                // whatever the alignment. It may lie a whole movie away from the anchor, where the
                // rounding of the scale adds up, hence the wider tolerance.
                if (mode.flags == VIEW_EXACT_FIT) {
                    Point far = Map(m, movie.xmax, movie.ymax);
                    EXPECT_NEAR(d.xmax, far.x, 2);
                    EXPECT_NEAR(d.ymax, far.y, 2);
                }
                // The device matrix is in whole pixels.
                Matrix device;
                Stage_GetDeviceMatrix(s, &device);
                Point px = Map(device, mx, my);
                // The anchor was computed in raster units, so it is divided by the factor before
                // being compared with whole pixels.
                EXPECT_NEAR(dx / aa, px.x, 1);
            }
        }
    }
}

TEST(StageView, ShowAllCentresAPhoneSizedMovie)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    Stage* s = &p->stage;
    const Rect movie = {0, 11000, 0, 8000};
    const Rect display = {0, 176, 0, 208};
    Stage_ComputeViewMatrix(s, &movie, &display, 0, VIEW_SHOW_ALL);
    EXPECT_EQ(Fixed_Div(176, 11000), s->viewMatrix.a);  // 0.016 pixel per twip
    // 8000 twips are 128 pixels: 40 above and 40 below.
    EXPECT_NEAR(40, Map(s->viewMatrix, 0, 0).y, 1);
    EXPECT_NEAR(168, Map(s->viewMatrix, 0, 8000).y, 1);
    // The width is the tighter fit and leaves nothing over, so there is no horizontal offset.
    EXPECT_EQ(0, Map(s->viewMatrix, 0, 0).x);
    // The view scale is 16.16 as well: 0.016 * 65536 is 1048.6.
    EXPECT_NEAR(1049, Stage_GetViewScale(s), 1);
}

TEST(StageView, UserTransformFollowsAndOnlyAChangeRedraws)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    Stage* s = &p->stage;
    const Rect movie = {0, 2000, 0, 2000};
    const Rect display = {0, 100, 0, 100};
    Stage_ComputeViewMatrix(s, &movie, &display, 1, VIEW_SHOW_ALL);
    const Matrix before = s->viewMatrix;
    EXPECT_EQ("(0,4000,0,4000)", Rects(s));  // no frame buffer: 2000 pixels of 2 units
    // The first call dirtied everything, so both marks are reset to show what the next calls do by
    // themselves.
    s->dirtyCount = 0;
    s->redrawRequested = 0;

    // The same arguments give the same matrix, and that must neither dirty the stage nor ask for a
    // redraw.
    Stage_ComputeViewMatrix(s, &movie, &display, 1, VIEW_SHOW_ALL);
    EXPECT_EQ(0, s->dirtyCount);
    EXPECT_EQ(0, s->redrawRequested);

    // A pan of 3 pixels is 6 units at factor 2.
    s->baseMatrix.tx = 3;
    Stage_ComputeViewMatrix(s, &movie, &display, 1, VIEW_SHOW_ALL);
    // The user's matrix is in pixels and applies after the fit, so its offset is multiplied by the
    // factor but not by the movie's scale.
    EXPECT_EQ(before.tx + 6, s->viewMatrix.tx);
    EXPECT_EQ(before.a, s->viewMatrix.a);
    EXPECT_EQ(1, s->dirtyCount);
    EXPECT_EQ(1, s->redrawRequested);
}

}  // namespace
