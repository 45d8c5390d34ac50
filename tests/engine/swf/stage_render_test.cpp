// The render driver against the real rasteriser, with a stand-in tree walk
// that adds the edges of a fixed scene: a render sliced by the watchdog (at
// the 52nd row of a slice, between rects, while the objects are added and
// while rows are rasterised) ends in the same pixels as one that was not;
// an abort and an invalidation abandon the render, which is then drawn
// afresh; abandoned renders give back every fill slot and pool element;
// the background's colour, alpha and blending; a removed node dirties its
// area.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/driver.h"
#include "engine/core/player.h"
#include "engine/core/watchdog.h"
#include "engine/render/edge_builder.h"
#include "engine/render/fill.h"
#include "engine/render/raster.h"
#include "engine/swf/display.h"
#include "engine/swf/movie.h"
#include "engine/swf/stage.h"
#include "engine/swf/stage_dirty.h"
#include "engine/swf/stage_render.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace {

const int32_t kW = 90;
const int32_t kH = 120;
const uint32_t kUntouched = 0x12345678u;

struct SceneObject {
    ShapeEdge* edges = nullptr;
    FillInstance* fills = nullptr;
};

// The scene the stand-in walk adds, and where it is told to stop.
struct Scene {
    std::vector<SceneObject> objects;
    int32_t stopAt = -1;  // the walk stops (time is up) before this object once
    size_t pending = 0;   // the object the stopped walk goes on from
    int32_t walks = 0;
    bool stallAfterWalk = false;  // the step's time runs out once the objects are in
};

Scene* g_scene = nullptr;

// As the display renderer's walk: a walk that was cut short (restartRender
// 0) adds nothing before the object it stopped at.
bool SceneAddTree(Stage* stage, DisplayNode*, const Matrix*, const Cxform*)
{
    Scene* scene = g_scene;
    scene->walks++;
    size_t start = stage->restartRender ? 0 : scene->pending;
    for (size_t i = start; i < scene->objects.size(); ++i) {
        if ((int32_t)i == scene->stopAt) {
            scene->stopAt = -1;
            scene->pending = i;
            FakeClock_SetSeconds(stage->player->activitySeconds + 10);
            EXPECT_TRUE(Player_CheckStallOrAbort(stage->player, 1));
            stage->restartRender = 0;
            return false;
        }
        SceneObject& o = scene->objects[i];
        for (FillInstance* f = o.fills; f; f = f->nextInObject)
            Fill_Build(f);
        Raster_AddEdges(&stage->raster, o.edges, o.fills, nullptr);
    }
    stage->restartRender = 1;
    if (scene->stallAfterWalk) {
        scene->stallAfterWalk = false;
        FakeClock_SetSeconds(Host_GetSeconds() + 10);
    }
    return true;
}

const StageRenderOps kSceneOps = {SceneAddTree, nullptr, nullptr, nullptr, nullptr};

// As the device-text walk with a text field above the first two objects:
// what lies below it is rasterised at once (and that pass is cut short the
// first time), then the objects above are added.
bool SceneDeviceText(Stage* stage, FrameBufferDesc*, const Rect*, DisplayNode*, const Matrix*, const Cxform*)
{
    Scene* scene = g_scene;
    scene->walks++;
    if (stage->restartRender) {
        for (size_t i = 0; i < 2; ++i) {
            SceneObject& o = scene->objects[i];
            for (FillInstance* f = o.fills; f; f = f->nextInObject)
                Fill_Build(f);
            Raster_AddEdges(&stage->raster, o.edges, o.fills, nullptr);
        }
        FakeClock_SetSeconds(stage->player->activitySeconds + 10);
        if (!Raster_RenderAll(&stage->raster)) {
            stage->restartRender = 0;
            return false;
        }
    }
    for (size_t i = 2; i < scene->objects.size(); ++i) {
        SceneObject& o = scene->objects[i];
        for (FillInstance* f = o.fills; f; f = f->nextInObject)
            Fill_Build(f);
        Raster_AddEdges(&stage->raster, o.edges, o.fills, nullptr);
    }
    stage->restartRender = 1;
    return true;
}

const StageRenderOps kDeviceTextOps = {nullptr, SceneDeviceText, nullptr, nullptr, nullptr};
const StageRenderOps kBothWalksOps = {SceneAddTree, SceneDeviceText, nullptr, nullptr, nullptr};

struct Rig {
    FakeHost host;
    Player* p = nullptr;
    Scene scene;
    std::vector<uint32_t> pixels;

    explicit Rig(bool withScene = true)
    {
        p = host.CreatePlayer();
        pixels.assign((size_t)kW * kH, kUntouched);
        EXPECT_EQ(1, Player_SetFrameBuffer(p, pixels.data(), kW, kH));
        EXPECT_EQ(2, S()->raster.aaFactor);
        g_scene = &scene;
        if (withScene) {
            S()->renderOps = &kSceneOps;
            BuildScene();
        }
    }
    ~Rig()
    {
        // A destroyed player took the scene's edges and fills with its pools.
        for (SceneObject& o : scene.objects) {
            if (!p)
                break;
            EdgeBuilder_FreeEdges(S(), &o.edges);
            while (o.fills) {
                FillInstance* f = o.fills;
                o.fills = f->nextInObject;
                Fill_Release(f);
                Pool_Free(&S()->fillPool, f);
            }
        }
        g_scene = nullptr;
    }
    Stage* S() { return &p->stage; }

    FillInstance* NewFill(SceneObject& o, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
    {
        FillInstance* f = (FillInstance*)Pool_Alloc(&S()->fillPool);
        Fill_Init(f, &S()->raster);
        Fill_SetSolidColour(f, r, g, b, a);
        f->nextInObject = o.fills;
        o.fills = f;
        return f;
    }
    // A closed outline in pixels, as lines (control null) or curves.
    void Outline(SceneObject& o, FillInstance* fill, uint8_t rule, const std::vector<Point>& pts, bool curves)
    {
        EdgeBuilder b = {};
        b.stage = S();
        b.fill0 = fill;
        b.edgeList = &o.edges;
        b.rule = rule;
        const int32_t u = 2;  // raster units per pixel
        size_t step = curves ? 2 : 1;
        for (size_t i = 0; i + step <= pts.size(); i += step) {
            Point p0 = {pts[i].x * u, pts[i].y * u};
            const Point& last = pts[(i + step) % pts.size()];
            Point p1 = {last.x * u, last.y * u};
            CurveSegment seg;
            if (curves) {
                Point c = {pts[i + 1].x * u, pts[i + 1].y * u};
                Curve_SetQuad(&p0, &c, &p1, &seg);
            } else {
                Curve_SetLine(&p0, &p1, &seg);
            }
            EdgeBuilder_AddCurve(&b, &seg);
        }
    }
    void BuildScene()
    {
        scene.objects.resize(4);
        // opaque, and reaching beyond the top and left of the buffer
        SceneObject& tri = scene.objects[0];
        Outline(tri, NewFill(tri, 40, 200, 60, 255), FILL_RULE_NON_ZERO, {{-20, -10}, {80, 30}, {20, 110}}, false);
        SceneObject& rect = scene.objects[1];
        Outline(rect, NewFill(rect, 230, 30, 30, 255), FILL_RULE_NON_ZERO, {{10, 10}, {60, 10}, {60, 50}, {10, 50}},
                false);
        // translucent curves, even-odd
        SceneObject& blob = scene.objects[2];
        Outline(blob, NewFill(blob, 20, 40, 220, 128), FILL_RULE_EVEN_ODD,
                {{45, 30}, {80, 32}, {78, 62}, {76, 95}, {45, 92}, {12, 90}, {14, 60}, {10, 28}}, true);
        SceneObject& top = scene.objects[3];
        Outline(top, NewFill(top, 250, 220, 0, 200), FILL_RULE_NON_ZERO, {{30, 70}, {85, 70}, {85, 115}, {30, 115}},
                false);
    }

    // Clocks for a step: with stall, every time check fires.
    void StartStep(bool stall)
    {
        p->activitySeconds = 0;
        FakeClock_SetSeconds(stall ? 10 : 0);
        Rect_SetEmpty(&S()->updateRect);
    }
    void RenderStep(bool stall)
    {
        StartStep(stall);
        Stage_Render(S(), nullptr);
    }
    bool Finished() const { return p->stage.dirtyCount == 0 && p->stage.renderPhase == 0 && p->stepState == 0; }
    // Renders until finished with every check firing; the steps it took.
    int RenderSliced()
    {
        int steps = 0;
        do {
            RenderStep(true);
            steps++;
        } while (!Finished() && steps < 100);
        return steps;
    }
    void InvalidateAll()
    {
        Rect all = S()->clipRect;
        Stage_Invalidate(S(), &all, false);
    }
    std::vector<uint32_t> Reference()
    {
        InvalidateAll();
        RenderStep(false);
        EXPECT_TRUE(Finished());
        std::vector<uint32_t> ref = pixels;
        std::fill(pixels.begin(), pixels.end(), kUntouched);
        return ref;
    }
    bool RowsEqual(const std::vector<uint32_t>& ref, int32_t y0, int32_t y1) const
    {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = 0; x < kW; ++x)
                if (pixels[(size_t)y * kW + x] != ref[(size_t)y * kW + x])
                    return false;
        return true;
    }
    bool RowsUntouched(int32_t y0, int32_t y1) const
    {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = 0; x < kW; ++x)
                if (pixels[(size_t)y * kW + x] != kUntouched)
                    return false;
        return true;
    }
};

std::string Str(const Rect& r)
{
    return "(" + std::to_string(r.xmin) + "," + std::to_string(r.xmax) + "," + std::to_string(r.ymin) + "," +
           std::to_string(r.ymax) + ")";
}

TEST(StageRender, TheSceneDrawsSomethingOfEachObject)
{
    Rig rig;
    std::vector<uint32_t> ref = rig.Reference();
    // white background, opaque red, the yellow over the blue blob
    EXPECT_EQ(0xFFFFFFFFu, ref[(size_t)115 * kW + 5]);
    EXPECT_EQ(0xFFE61E1Eu, ref[(size_t)20 * kW + 40]);
    EXPECT_EQ(0xFFFFFFFFu, ref[(size_t)117 * kW + 88]);
    uint32_t overlap = ref[(size_t)85 * kW + 50];
    EXPECT_NE(0xFFFADC00u, overlap);
    EXPECT_EQ(0xFFu, overlap >> 24);
    EXPECT_EQ("(0,90,0,120)", Str(rig.S()->updateRect));
}

// Every raster check fires: each slice stops after its 52nd row (26 pixel
// rows at 2 units per pixel) and the next goes on from there.
TEST(StageRender, RasterSlicesStopAtTheir52ndRowAndResumeToTheSamePixels)
{
    Rig rig;
    std::vector<uint32_t> ref = rig.Reference();
    rig.InvalidateAll();
    rig.RenderStep(true);
    EXPECT_EQ(3, rig.S()->renderPhase);
    EXPECT_EQ(PLAYER_STEP_STATE_STALLED, rig.p->stepState);
    EXPECT_EQ(52, rig.S()->raster.resumeRow);
    EXPECT_EQ(1, rig.S()->dirtyCount);
    // The update rect holds the finished rows only; rect bottoms are exclusive.
    EXPECT_EQ("(0,90,0,26)", Str(rig.S()->updateRect));
    EXPECT_TRUE(rig.RowsEqual(ref, 0, 26));
    EXPECT_TRUE(rig.RowsUntouched(26, kH));
    // The frame driver asks where the first unfinished rect goes on.
    EXPECT_EQ(52, Stage_RasterResumeRowHook(rig.p));

    int steps = 1 + rig.RenderSliced();
    EXPECT_EQ(5, steps);  // 240 rows in slices of 52
    EXPECT_TRUE(rig.RowsEqual(ref, 0, kH));
    EXPECT_EQ(1, rig.scene.walks - 1);  // the objects were added once
    EXPECT_EQ(RECT_EMPTY, Stage_RasterResumeRowHook(rig.p));
}

TEST(StageRender, AWalkStoppedWhileAddingObjectsResumesAtTheObject)
{
    Rig rig;
    std::vector<uint32_t> ref = rig.Reference();
    for (int32_t stopAt = 0; stopAt < 4; ++stopAt) {
        SCOPED_TRACE("stop before object " + std::to_string(stopAt));
        rig.InvalidateAll();
        rig.scene.stopAt = stopAt;
        rig.RenderStep(false);
        EXPECT_EQ(2, rig.S()->renderPhase);
        EXPECT_EQ(PLAYER_STEP_STATE_STALLED, rig.p->stepState);
        EXPECT_TRUE(rig.RowsUntouched(0, kH));
        rig.RenderStep(false);
        EXPECT_TRUE(rig.Finished());
        EXPECT_TRUE(rig.RowsEqual(ref, 0, kH));
        std::fill(rig.pixels.begin(), rig.pixels.end(), kUntouched);
    }
}

// Two rects of 40 rows each: no raster check falls inside them, the check
// between them stops the step.
TEST(StageRender, AStopBetweenRectsGoesOnWithTheNextRect)
{
    Rig rig;
    std::vector<uint32_t> ref = rig.Reference();
    Rect top = {0, 180, 0, 40};
    Rect bottom = {0, 180, 200, 240};
    Stage_Invalidate(rig.S(), &top, false);
    Stage_Invalidate(rig.S(), &bottom, false);
    rig.RenderStep(true);
    EXPECT_EQ(PLAYER_STEP_STATE_STALLED, rig.p->stepState);
    EXPECT_EQ(0, rig.S()->renderPhase);
    EXPECT_EQ(1, rig.S()->resumeIndex);
    EXPECT_EQ(2, rig.S()->dirtyCount);
    EXPECT_EQ("(0,90,0,20)", Str(rig.S()->updateRect));
    EXPECT_TRUE(rig.RowsEqual(ref, 0, 20));
    EXPECT_TRUE(rig.RowsUntouched(20, kH));

    rig.RenderStep(true);
    EXPECT_TRUE(rig.Finished());
    EXPECT_EQ("(0,90,100,120)", Str(rig.S()->updateRect));
    EXPECT_TRUE(rig.RowsEqual(ref, 0, 20));
    EXPECT_TRUE(rig.RowsUntouched(20, 100));
    EXPECT_TRUE(rig.RowsEqual(ref, 100, kH));
}

// The frame driver's view of the same: the stalled step says so, the next
// one finishes the rect.
TEST(StageRender, ThroughTheStepAStalledRenderIsFinishedByTheNextStep)
{
    Rig rig;
    std::vector<uint32_t> ref = rig.Reference();
    SwfBuilder m = SwfBuilder::Movie(4, {0, kW * 20, 0, kH * 20}, 0x0C00, 2);
    m.ShowFrame().ShowFrame().End();
    SwfBytes bytes = m.Finish();
    ASSERT_EQ(1, Player_Load(rig.p, bytes.data(), (uint32_t)bytes.size(), 0, 1));
    FakeClock_SetSeconds(0);
    rig.scene.stallAfterWalk = true;
    EXPECT_EQ(PLAYER_STEP_STALLED, Player_Step(rig.p, 1));
    EXPECT_EQ(3, rig.S()->renderPhase);
    EXPECT_TRUE(rig.RowsEqual(ref, 0, 26));
    EXPECT_TRUE(rig.RowsUntouched(26, kH));
    PlayerRect update;
    Player_GetUpdateRect(rig.p, &update);
    EXPECT_EQ(26, update.ymax);
    EXPECT_EQ(PLAYER_STEP_REDRAW, Player_Step(rig.p, 1));
    EXPECT_TRUE(rig.Finished());
    EXPECT_TRUE(rig.RowsEqual(ref, 0, kH));
    Player_GetUpdateRect(rig.p, &update);
    EXPECT_EQ(0, update.ymin);
    EXPECT_EQ(kH, update.ymax);
}

TEST(StageRender, TheDeviceTextWalkResumesAfterItsRasterPass)
{
    Rig rig;
    std::vector<uint32_t> ref = rig.Reference();
    rig.S()->renderOps = &kDeviceTextOps;
    rig.S()->deviceText = 1;
    rig.InvalidateAll();
    rig.RenderStep(false);
    EXPECT_EQ(1, rig.S()->renderPhase);
    EXPECT_EQ(PLAYER_STEP_STATE_STALLED, rig.p->stepState);
    int steps = 1 + rig.RenderSliced();
    EXPECT_LT(steps, 12);
    EXPECT_TRUE(rig.Finished());
    EXPECT_EQ(0, rig.S()->backgroundFillInUse);
    // The objects above the field blend over the rasterised pixels, which
    // may round differently at antialiased edges.
    int worst = 0;
    for (size_t i = 0; i < ref.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8) {
            int d = (int)((rig.pixels[i] >> shift) & 0xFF) - (int)((ref[i] >> shift) & 0xFF);
            worst = std::max(worst, d < 0 ? -d : d);
        }
    EXPECT_LE(worst, 3);
}

// With the host's device fonts switched off every field is drawn from
// outlines: the ordinary walk, whatever the movie defines.
TEST(StageRender, WithoutDeviceFontsTheOrdinaryWalkIsUsed)
{
    Rig rig;
    std::vector<uint32_t> ref = rig.Reference();
    rig.S()->renderOps = &kBothWalksOps;
    rig.S()->deviceText = 1;
    rig.p->hostContext->coreFlags |= 0x800000;
    int walks = rig.scene.walks;
    rig.InvalidateAll();
    rig.RenderStep(false);
    EXPECT_TRUE(rig.Finished());
    EXPECT_EQ(walks + 1, rig.scene.walks);
    EXPECT_TRUE(rig.RowsEqual(ref, 0, kH));
}

TEST(StageRender, APlayerDestroyedMidRenderGoesCleanly)
{
    for (int phase = 2; phase <= 3; ++phase) {
        SCOPED_TRACE("phase " + std::to_string(phase));
        Rig rig;
        rig.InvalidateAll();
        if (phase == 2)
            rig.scene.stopAt = 1;
        rig.RenderStep(true);
        ASSERT_EQ(phase, rig.S()->renderPhase);
        Stage_ReleaseRenderState(rig.S());
        EXPECT_EQ(0, rig.S()->renderPhase);
        EXPECT_EQ(0, rig.S()->backgroundFillInUse);
        EXPECT_EQ(0u, rig.S()->raster.pools[RASTER_POOL_ACTIVE_EDGES].inUse);
        rig.RenderStep(true);
        ASSERT_NE(0, rig.S()->renderPhase);
        rig.host.DestroyPlayer();  // with the render still interrupted
        rig.p = nullptr;
    }
}

// The host's clip moves off the rect whose rows were being rasterised: the
// next rect starts afresh instead of going on with the other's rows.
TEST(StageRender, ARectClippedAwayMidRenderLeavesTheNextOneItsOwn)
{
    Rig rig;
    std::vector<uint32_t> ref = rig.Reference();
    Rect top = {0, 180, 0, 120};
    Rect bottom = {0, 180, 200, 240};
    Stage_Invalidate(rig.S(), &top, false);
    Stage_Invalidate(rig.S(), &bottom, false);
    rig.RenderStep(true);
    ASSERT_EQ(3, rig.S()->renderPhase);
    ASSERT_EQ(0, rig.S()->resumeIndex);
    rig.S()->extraClip = {0, kW, 80, kH};
    rig.S()->extraClipOn = 1;
    rig.RenderStep(false);
    EXPECT_TRUE(rig.Finished());
    EXPECT_TRUE(rig.RowsEqual(ref, 0, 26));
    EXPECT_TRUE(rig.RowsUntouched(26, 100));
    EXPECT_TRUE(rig.RowsEqual(ref, 100, kH));
}

TEST(StageRender, AnAbortedRenderIsDrawnAgainFromItsStart)
{
    Rig rig;
    std::vector<uint32_t> ref = rig.Reference();
    rig.InvalidateAll();
    rig.StartStep(false);
    rig.p->abortWord = 1;
    Stage_Render(rig.S(), nullptr);
    EXPECT_EQ(PLAYER_STEP_STATE_ABORTED, rig.p->stepState);
    EXPECT_EQ(1, rig.S()->dirtyCount);
    rig.p->abortWord = 0;
    Player_RecoverAfterAbort(rig.p);
    EXPECT_EQ(0, rig.S()->renderPhase);
    EXPECT_EQ(0, rig.S()->backgroundFillInUse);
    rig.RenderStep(false);
    EXPECT_TRUE(rig.Finished());
    EXPECT_TRUE(rig.RowsEqual(ref, 0, kH));
}

TEST(StageRender, AnInvalidationWhileRasterisingAbandonsTheRender)
{
    Rig rig;
    std::vector<uint32_t> ref = rig.Reference();
    rig.InvalidateAll();
    rig.RenderStep(true);
    ASSERT_EQ(3, rig.S()->renderPhase);
    EXPECT_GT(rig.S()->raster.pools[RASTER_POOL_ACTIVE_EDGES].inUse, 0u);
    Rect small = {10, 20, 10, 20};
    Stage_Invalidate(rig.S(), &small, true);
    EXPECT_EQ(0, rig.S()->renderPhase);
    EXPECT_EQ(1, rig.S()->restartRender);
    EXPECT_EQ(0, rig.S()->resumeIndex);
    EXPECT_EQ(0, rig.S()->backgroundFillInUse);
    EXPECT_EQ(0u, rig.S()->raster.pools[RASTER_POOL_ACTIVE_EDGES].inUse);

    std::fill(rig.pixels.begin(), rig.pixels.end(), kUntouched);
    rig.RenderStep(false);
    EXPECT_TRUE(rig.Finished());
    EXPECT_TRUE(rig.RowsEqual(ref, 0, kH));
}

TEST(StageRender, AbandonedRendersLeakNoFillSlotOrPoolElement)
{
    Rig rig;
    std::vector<uint32_t> ref = rig.Reference();
    RasterContext* raster = &rig.S()->raster;
    const uint32_t edges = rig.S()->edgePool.inUse;
    const uint32_t fills = rig.S()->fillPool.inUse;
    const uint16_t slotCount = raster->slotCount;
    const int16_t freeCount = raster->freeCount;
    for (int i = 0; i < 1000; ++i) {
        rig.InvalidateAll();
        if (i % 2)
            rig.scene.stopAt = 2;  // stop while adding the objects
        rig.RenderStep(true);      // else stop while rasterising
        ASSERT_NE(0, rig.S()->renderPhase) << i;
        Rect small = {10, 20, 10, 20};
        Stage_Invalidate(rig.S(), &small, false);
    }
    EXPECT_EQ(edges, rig.S()->edgePool.inUse);
    EXPECT_EQ(fills, rig.S()->fillPool.inUse);
    EXPECT_EQ(slotCount, raster->slotCount);
    EXPECT_EQ(freeCount, raster->freeCount);
    EXPECT_EQ(0u, raster->pools[RASTER_POOL_ACTIVE_EDGES].inUse);
    EXPECT_EQ(0u, raster->pools[RASTER_POOL_RUNS].inUse);

    std::fill(rig.pixels.begin(), rig.pixels.end(), kUntouched);
    rig.RenderStep(false);
    EXPECT_TRUE(rig.Finished());
    EXPECT_TRUE(rig.RowsEqual(ref, 0, kH));
}

// The background alone: colour, premultiplied alpha and blending.
TEST(StageRender, BackgroundTable)
{
    struct Case {
        const char* name;
        uint32_t colour;  // 0xAABBGGRR, or none
        uint16_t alpha;
        uint8_t transparent;
        uint32_t before;  // the frame buffer's pixel before the render
        uint32_t want;
    };
    auto over = [](uint32_t src, uint32_t dst) {
        uint32_t a = src >> 24, out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= ((((src >> shift) & 0xFF) + ((((dst >> shift) & 0xFF) * (256 - a)) >> 8)) & 0xFF) << shift;
        return out;
    };
    // (200, 100, 50) at alpha 128, premultiplied as c * 129 >> 8
    const uint32_t half = 0x80000000u | (100u << 16) | (50u << 8) | 25u;
    const Case cases[] = {
        {"no colour is white", STAGE_NO_BACKGROUND, 255, 1, 0xFF000000u, 0xFFFFFFFFu},
        {"an opaque colour", 0xFF3264C8u, 255, 1, 0xFF000000u, 0xFFC86432u},
        {"alpha 254 is premultiplied", 0xFF3264C8u, 254, 0, 0xFF000000u,
         0xFE000000u | ((200u * 255 >> 8) << 16) | ((100u * 255 >> 8) << 8) | (50u * 255 >> 8)},
        {"alpha 128 on an opaque stage is stored", 0xFF3264C8u, 128, 0, 0xFF204060u, half},
        {"alpha 1", 0xFF3264C8u, 1, 0, 0xFF204060u, 0x01000000u | ((200u * 2 >> 8) << 16)},
        {"alpha 128 on a transparent stage blends", 0xFF3264C8u, 128, 1, 0xFF204060u, over(half, 0xFF204060u)},
        {"alpha 0 on a transparent stage draws nothing", 0xFF3264C8u, 0, 1, 0xFF204060u, 0xFF204060u},
        {"alpha 0 on an opaque stage stores zero", 0xFF3264C8u, 0, 0, 0xFF204060u, 0x00000000u},
        {"alpha above 255 counts as 255", 0xFF3264C8u, 999, 1, 0xFF204060u, 0xFFC86432u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(false);
        Stage_SetBackgroundColor(rig.S(), c.colour, STAGE_HOST_BACKGROUND_PRIORITY);
        Player_SetBackgroundAlpha(rig.p, c.alpha, c.transparent);
        std::fill(rig.pixels.begin(), rig.pixels.end(), c.before);
        rig.InvalidateAll();
        rig.RenderStep(false);
        EXPECT_TRUE(rig.Finished());
        for (size_t i = 0; i < rig.pixels.size(); ++i)
            ASSERT_EQ(c.want, rig.pixels[i]) << std::hex << "pixel " << std::dec << i;
        EXPECT_EQ(0, rig.S()->backgroundFillInUse);
    }
}

TEST(StageRender, ABackgroundChangeRedrawsOnlyWhenItChanges)
{
    Rig rig(false);
    rig.S()->dirtyCount = 0;
    Stage_SetBackgroundColor(rig.S(), 0xFF112233u, 1);
    EXPECT_EQ(1, rig.S()->dirtyCount);
    EXPECT_EQ(Str(rig.S()->clipRect), Str(rig.S()->dirtyRects[0]));
    rig.S()->dirtyCount = 0;
    Stage_SetBackgroundColor(rig.S(), 0xFF445566u, 1);  // the first tag wins
    Stage_SetBackgroundColor(rig.S(), 0xFF112233u, STAGE_HOST_BACKGROUND_PRIORITY);
    Player_SetBackgroundAlpha(rig.p, 255, 1);
    EXPECT_EQ(0, rig.S()->dirtyCount);
    Player_SetBackgroundAlpha(rig.p, 255, 0);
    EXPECT_EQ(1, rig.S()->dirtyCount);
}

TEST(StageRender, RemovingADrawnNodeDirtiesItsArea)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    std::vector<uint32_t> pixels(100 * 100);
    ASSERT_EQ(1, Player_SetFrameBuffer(p, pixels.data(), 100, 100));
    SwfBuilder m = SwfBuilder::Movie(4, {0, 2000, 0, 2000}, 0x0C00, 1);
    m.DefineRectShape(1, {0, 100, 0, 100}, {255, 0, 0});
    SwfBuilder::Place place;
    place.depth = 1;
    place.id = 1;
    m.PlaceObject2(place).ShowFrame().End();
    SwfBytes bytes = m.Finish();
    ASSERT_EQ(1, Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1));
    Movie_StartAfterLoad(&p->root);
    DisplayNode* shape = p->root.sprite.node ? p->root.sprite.node->firstChild : nullptr;
    ASSERT_NE(nullptr, shape);
    Stage* s = &p->stage;
    ASSERT_EQ(2, s->raster.aaFactor);
    shape->deviceBounds = {10, 30, 40, 60};
    shape->flags |= NODE_BOUNDS_VALID;
    s->dirtyCount = 0;
    Stage_RemoveChildNode(s, shape);
    ASSERT_EQ(1, s->dirtyCount);
    EXPECT_EQ("(6,34,36,64)", Str(s->dirtyRects[0]));  // inflated by 2 pixels
}

}  // namespace
