// A rasteriser on a player of the fake host, drawing into a caller-owned
// frame buffer: objects are built from scene paths through the edge
// builder (in raster units: pixels times the antialiasing factor), their
// fills come from the stage's fill pool, and Render runs one pass over a
// clip the way the stage does.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "engine/core/player.h"
#include "engine/core/player_frame_buffer.h"
#include "engine/core/pool.h"
#include "engine/core/watchdog.h"
#include "engine/render/edge_builder.h"
#include "engine/render/fill.h"
#include "engine/render/raster.h"
#include "support/fake_host.h"
#include "support/raster_scene.h"

struct RasterObject {
    ShapeEdge* edges = nullptr;
    FillInstance* fills = nullptr;     // by nextInObject
    FillInstance* clipLink = nullptr;  // null, FILL_CLIP_CHAIN_END or a clip layer
};

struct RasterKit {
    FakeHost host;
    Player* p = nullptr;
    RasterContext ctx;
    FrameBufferDesc fb;
    std::vector<uint32_t> px;
    std::vector<RasterObject> objects;
    int width, height;

    RasterKit(int w, int h, uint32_t block = 1200000) : width(w), height(h)
    {
        p = host.CreatePlayer(block);
        Raster_Init(&ctx, p, p->hostContext->heap);
        px.assign((size_t)w * h, 0);
        FrameBuffer_Init(&fb, p, px.data(), 32, w, h);
    }
    ~RasterKit()
    {
        Clear();
        Raster_Destroy(&ctx, 0);
    }

    Stage* stage() { return &p->stage; }

    FillInstance* NewFill()
    {
        FillInstance* f = (FillInstance*)Pool_Alloc(&stage()->fillPool);
        memset(f, 0, sizeof(*f));
        Fill_Init(f, &ctx);
        return f;
    }
    // Straight colour 0xAARRGGBB.
    FillInstance* Solid(uint32_t argb)
    {
        FillInstance* f = NewFill();
        Fill_SetSolidColour(f, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24);
        return f;
    }
    FillInstance* Clip()
    {
        FillInstance* f = (FillInstance*)Pool_Alloc(&stage()->fillPool);
        memset(f, 0, sizeof(*f));
        Fill_InitClipLayer(f, &ctx);
        return f;
    }

    // A new object owning the given fills (style indexes in list order).
    RasterObject& Object(std::vector<FillInstance*> fills, FillInstance* clipLink = nullptr)
    {
        objects.push_back(RasterObject());
        RasterObject& o = objects.back();
        o.clipLink = clipLink;
        for (size_t i = fills.size(); i-- > 0;) {
            fills[i]->depth = (int32_t)(i + 1);
            fills[i]->nextInObject = o.fills;
            o.fills = fills[i];
        }
        return o;
    }

    // Adds a path's pieces to the last object, scaled to raster units.
    void Path(const ScenePath& path, int scale, FillInstance* fill0, FillInstance* fill1, uint8_t rule,
              uint8_t largeCoords = 0)
    {
        RasterObject& o = objects.back();
        EdgeBuilder b;
        b.stage = stage();
        b.fill0 = fill0;
        b.fill1 = fill1;
        b.edgeList = &o.edges;
        b.largeCoords = largeCoords;
        b.rule = rule;
        for (const SceneQuad& q : path) {
            Point p0 = {Scene_Unit(q.p0.x, scale), Scene_Unit(q.p0.y, scale)};
            Point p1 = {Scene_Unit(q.p1.x, scale), Scene_Unit(q.p1.y, scale)};
            if (q.isLine) {
                EdgeBuilder_AddLine(&b, &p0, &p1);
            } else {
                Point c = {Scene_Unit(q.c.x, scale), Scene_Unit(q.c.y, scale)};
                CurveSegment s;
                Curve_SetQuad(&p0, &c, &p1, &s);
                EdgeBuilder_AddCurve(&b, &s);
            }
        }
    }

    // Sets the target and clip (device pixels, null: the whole buffer),
    // builds the fills and adds every object, ready for Raster_Render.
    void Begin(const Rect* clip, int aa, bool readBack = false)
    {
        Raster_SetTarget(&ctx, &fb, clip, aa);
        Raster_ResetRows(&ctx);
        for (RasterObject& o : objects)
            for (FillInstance* f = o.fills; f; f = f->nextInObject) {
                f->flags &= ~FILL_FLAG_BUILT;
                Fill_Build(f);
            }
        for (RasterObject& o : objects)
            Raster_AddEdges(&ctx, o.edges, o.fills, o.clipLink);
        ctx.readBack = readBack ? 1 : 0;
        Raster_RestartFromTop(&ctx);
    }

    // One pass the way the stage runs it; every stop is resumed at once.
    // Returns the stops.
    int Render(const Rect* clip, int aa, bool readBack = false)
    {
        Begin(clip, aa, readBack);
        int stops = 0;
        while (!Raster_Render(&ctx) && stops < 100000)
            stops++;
        return stops;
    }

    void Clear()
    {
        for (RasterObject& o : objects) {
            EdgeBuilder_FreeEdges(stage(), &o.edges);
            FillInstance* f = o.fills;
            while (f) {
                FillInstance* next = f->nextInObject;
                Fill_Release(f);
                Pool_Free(&stage()->fillPool, f);
                f = next;
            }
            o.fills = nullptr;
        }
        objects.clear();
        Raster_FreeActiveEdges(&ctx);
    }

    uint32_t At(int x, int y) const { return px[(size_t)y * width + x]; }
    void FillBuffer(uint32_t v) { std::fill(px.begin(), px.end(), v); }
};

// Channel i (0 blue, 1 green, 2 red, 3 alpha) of a 0xAARRGGBB word.
inline int Channel(uint32_t v, int i) { return (int)((v >> (8 * i)) & 0xFF); }

// The system's formulas, written out on their own for the expectations.
inline uint32_t Ref_Premultiply(uint32_t argb)
{
    uint32_t a = argb >> 24;
    if (a == 0)
        return 0;
    if (a == 255)
        return argb;
    uint32_t out = a << 24;
    for (int i = 0; i < 3; i++)
        out |= ((((argb >> (8 * i)) & 0xFF) * (a + 1)) >> 8) << (8 * i);
    return out;
}
inline uint32_t Ref_Over(uint32_t src, uint32_t dst)
{
    uint32_t a = src >> 24;
    uint32_t out = 0;
    for (int i = 0; i < 4; i++) {
        uint32_t s = (src >> (8 * i)) & 0xFF, d = (dst >> (8 * i)) & 0xFF;
        out |= ((s + ((d * (256 - a)) >> 8)) & 0xFF) << (8 * i);
    }
    return out;
}
