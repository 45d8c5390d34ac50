// Allocation failures at every point of a movie's life: for each movie of a
// small corpus, load it, step 5 frames with a frame buffer, and destroy the
// player, first with the n-th host allocation failing (for every n until a
// run never reaches n), then with heap growth refused and the engine's own
// block shrunk 8 bytes at a time until the run needs no more. Every run must
// end cleanly: only "Out of memory" reported, heap invariants holding, the
// player destroyable, and no host memory left behind.
#include <gtest/gtest.h>

#include <stdio.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/heap_walker.h"
#include "engine/core/host_context.h"
#include "engine/core/player.h"
#include "engine/core/player_error.h"
#include "support/fake_host.h"
#include "support/image_fixtures.h"
#include "support/swf_builder.h"

namespace {

struct CorpusMovie {
    std::string name;
    SwfBytes bytes;
};

SwfBytes ReadSample() {
    SwfBytes bytes;
    if (FILE* f = fopen(VANTREL_SAMPLES_DIR "/sample.swf", "rb")) {
        int c;
        while ((c = fgetc(f)) != EOF)
            bytes.push_back((uint8_t)c);
        fclose(f);
    }
    return bytes;
}

std::vector<CorpusMovie> Corpus() {
    using B = SwfBuilder;
    std::vector<CorpusMovie> out;
    out.push_back({"sample", ReadSample()});
    {
        // Shapes: solid, gradient and outlined, a mask, a colour transform.
        B m = B::Movie(4, {0, 2400, 0, 3200}, 12 << 8, 3);
        m.SetBackgroundColor({10, 20, 30, 255});
        B shape;
        shape.ShapeStyles({B::FillStyle::Solid({200, 10, 10, 255}),
                           B::FillStyle::Gradient(0x12, B::Matrix{0x1000, 0, 0, 0x1000, 800, 800},
                                                  {{0, {255, 255, 0, 255}}, {255, {0, 0, 255, 128}}})},
                          {{60, {0, 0, 0, 255}}}, true);
        B::StyleChange sc;
        sc.moveX = 100;
        sc.moveY = 100;
        sc.fill0 = 1;
        sc.fill1 = 2;
        sc.line = 1;
        shape.StyleChangeRecord(sc);
        shape.CurvedEdge(700, -300, 700, 300).StraightEdge(0, 1400).CurvedEdge(-700, 300, -700, -300);
        shape.StraightEdge(0, -1400).EndShape();
        m.DefineShape(1, {0, 1600, 0, 1800}, shape, B::TagDefineShape3);
        m.DefineRectShape(2, {0, 1200, 0, 1200}, {0, 200, 0, 255});
        B::Place mask;
        mask.depth = 1;
        mask.id = 2;
        mask.clipDepth = 2;
        m.PlaceObject2(mask);
        B::Place body;
        body.depth = 2;
        body.id = 1;
        body.cxform = B::Cxform{128, 256, 256, 200, 0, 0, 30, 0};
        m.PlaceObject2(body);
        m.ShowFrame();
        body.id.reset();
        body.move = true;
        body.matrix = B::Matrix::Translate(300, 200);
        m.PlaceObject2(body).ShowFrame();
        m.RemoveObject2(1).ShowFrame().End();
        out.push_back({"shapes", m.Finish()});
    }
    {
        // Bitmaps: a JPEG and a lossless bitmap as fills.
        B m = B::Movie(4, {0, 2400, 0, 3200}, 12 << 8, 2);
        // An empty tables stream, then the image.
        m.Tag(B::TagDefineBitsJpeg2, B().U16(1).Raw(SwfBytes{0xFF, 0xD8, 0xFF, 0xD9}).Raw(MakeJpeg({32, 24})), true);
        SwfBytes argb(LosslessRowBytes(5, 8) * 8, 0x7F);
        m.Tag(B::TagDefineBitsLossless2, MakeLosslessBody(2, 5, 8, 8, {}, 4, argb), true);
        for (uint16_t id = 1; id <= 2; ++id) {
            B shape;
            shape.ShapeStyles({B::FillStyle::Bitmap(id == 1 ? 0x41 : 0x40, id, B::Matrix{0x140000, 0, 0, 0x140000, 0, 0})},
                              {}, true);
            B::StyleChange sc;
            sc.moveX = 0;
            sc.moveY = 0;
            sc.fill1 = 1;
            shape.StyleChangeRecord(sc);
            shape.StraightEdge(1000, 0).StraightEdge(0, 1000).StraightEdge(-1000, 0).StraightEdge(0, -1000).EndShape();
            m.DefineShape((uint16_t)(10 + id), {0, 1000, 0, 1000}, shape, B::TagDefineShape3);
            m.PlaceObject((uint16_t)(10 + id), id, B::Matrix::Translate(id * 1100 - 1100, 0));
        }
        m.ShowFrame().ShowFrame().End();
        out.push_back({"bitmaps", m.Finish()});
    }
    {
        // Script: variables, a clip, a duplicate and a goto loop.
        B inner;
        inner.DefineRectShape(3, {0, 400, 0, 400}, {0, 0, 255, 255});
        inner.PlaceObject(3, 1).ShowFrame().ShowFrame().End();
        B m = B::Movie(4, {0, 2400, 0, 3200}, 12 << 8, 3);
        m.DefineSprite(2, 2, inner);
        B::Place p;
        p.depth = 1;
        p.id = 2;
        p.name = "clip";
        m.PlaceObject2(p);
        m.FrameLabel("top");
        m.DoAction(SwfActions().Push({"/clip:n", 1}).Op(SwfActions::ActSetVariable).Push({"s", "abc"})
                       .Op(SwfActions::ActSetVariable).Push({"/clip", "copy", 5}).Op(SwfActions::ActCloneSprite));
        m.ShowFrame().ShowFrame();
        m.DoAction(SwfActions().Push({"copy"}).Op(SwfActions::ActRemoveSprite).GotoLabel("top"));
        m.ShowFrame().End();
        out.push_back({"script", m.Finish()});
    }
    {
        // Text: a bordered device-font field whose variable a script sets,
        // and a field drawn from DefineFont2 outlines, wrapped and scrolled.
        B glyph;
        glyph.ShapeBits(1, 0);
        B::StyleChange sc;
        sc.moveX = 0;
        sc.moveY = -800;
        sc.fill1 = 1;
        glyph.StyleChangeRecord(sc);
        glyph.StraightEdge(500, 0).CurvedEdge(100, 400, -100, 400).StraightEdge(-500, 0).StraightEdge(0, -800);
        glyph.EndShape();
        B::Font2 font;
        font.id = 1;
        font.name = "Outline";
        font.ascent = 800;
        font.descent = 200;
        for (uint16_t code : {' ', 'a', 'b'})
            font.glyphs.push_back({code, 600, glyph.bytes()});
        B m = B::Movie(4, {0, 2400, 0, 3200}, 12 << 8, 3);
        m.DefineFont2(font);
        B device;
        device.U16(2).PutRect({100, 2300, 100, 1200}).U16(0x0800 | 0x0040 | 0x0080).String("x").String("one two");
        m.Tag(B::TagDefineEditText, device);
        B outline;
        outline.U16(3).PutRect({100, 2300, 1400, 2000}).U16(0x0100 | 0x0800 | 0x0040 | 0x0080 | 0x0001);
        outline.U16(1).U16(300).String("y").String("ab ba ab ba\nba ab\nab");
        m.Tag(B::TagDefineEditText, outline);
        B::Place p;
        p.depth = 1;
        p.id = 2;
        m.PlaceObject2(p);
        p.depth = 2;
        p.id = 3;
        m.PlaceObject2(p).ShowFrame();
        m.DoAction(SwfActions().Push({"x", "three four five six"}).Op(SwfActions::ActSetVariable)
                       .Push({"y:scroll", 2}).Op(SwfActions::ActSetVariable));
        m.ShowFrame();
        m.DoAction(SwfActions().Push({"y", "b a b a b a b a b a"}).Op(SwfActions::ActSetVariable));
        m.ShowFrame().End();
        out.push_back({"text", m.Finish()});
    }
    return out;
}

struct RunResult {
    bool reachedLimit = false;  // the n-th host allocation was asked for
    std::vector<int32_t> errors;
};

// One life of the movie in a block filled so that only budget bytes of it are
// left: with growth, every further need goes to the host, whose allocation
// number failAt (1-based, 0: none) fails; without, the engine runs out.
RunResult RunOnce(const SwfBytes& movie, uint32_t failAt, int32_t budget, bool growth) {
    RunResult result;
    FakeHost host;
    uint32_t hostCalls = 0;
    host.OnCall(0x04, [&](FakeHost& h, const FakeHostCall& c) -> uint32_t {
        if (++hostCalls == failAt) {
            result.reachedLimit = true;
            return 0;
        }
        return h.DefaultCall(c);
    });
    if (!growth)
        host.Answer(0xB0, 0);
    Player* p = host.CreatePlayer();
    EXPECT_NE(nullptr, p);
    if (!p)
        return result;
    EngineHeap* heap = p->hostContext->heap;
    std::set<const void*> kept = {(const uint8_t*)p - HEAP_OBJECT_HEADER_SIZE,
                                  (const uint8_t*)p->hostContext - HEAP_OBJECT_HEADER_SIZE};
    std::vector<uint32_t> pixels(120 * 160, 0xFFFFFFFFu);
    Player_SetFrameBuffer(p, pixels.data(), 120, 160);
    // Growth is asked of the host only once a movie is loading, so the
    // fillers take the block alone.
    void* reserve = budget ? Heap_AllocChunk(heap, (uint32_t)budget) : nullptr;
    for (uint32_t size = 1u << 20; size > 0; size >>= 1) {
        while (void* filler = Heap_AllocChunk(heap, size))
            kept.insert(filler);
    }
    Heap_Free(heap, reserve);
    Player_Load(p, movie.data(), (uint32_t)movie.size(), 0, 1);
    for (int i = 0; i < 5 && !p->dead; ++i)
        Player_Step(p, 1);
    Player_InvalidateRect(p, nullptr);
    Player_Step(p, 0);
    result.errors = host.Errors();
    EXPECT_EQ("", HeapWalk_Check(heap).error);
    host.DestroyPlayer();
    EXPECT_EQ(0u, host.LiveHostBlocks()) << "host memory left behind";
    if (!growth) {
        // The block is all the heap had, so it can still be walked: only the
        // fillers and the two objects destroy leaves to the caller remain.
        HeapWalkResult after = HeapWalk_Check(heap);
        EXPECT_EQ("", after.error);
        for (const auto& chunk : after.inUse)
            EXPECT_TRUE(kept.count(chunk.first)) << "left over: " << chunk.second << " bytes";
    }
    return result;
}

// A bitmap decode that runs out of memory (after its purge and retry)
// reports the bitmap's own error 11 rather than 1.
bool OnlyOutOfMemory(const std::vector<int32_t>& errors, bool bitmapErrors = true) {
    for (int32_t e : errors) {
        if (e != PLAYER_ERR_OUT_OF_MEMORY && !(bitmapErrors && e == PLAYER_ERR_BAD_JPEG))
            return false;
    }
    return true;
}

TEST(AllocationSweep, EveryHostAllocationFailingInTurn) {
    for (const CorpusMovie& movie : Corpus()) {
        SCOPED_TRACE(movie.name);
        ASSERT_FALSE(movie.bytes.empty());
        RunResult clean = RunOnce(movie.bytes, 0, 0, true);
        ASSERT_TRUE(OnlyOutOfMemory(clean.errors, false)) << "the movie itself raises errors";
        for (uint32_t n = 1; n < 100000; ++n) {
            SCOPED_TRACE(n);
            RunResult r = RunOnce(movie.bytes, n, 0, true);
            EXPECT_TRUE(OnlyOutOfMemory(r.errors));
            if (HasFailure() || !r.reachedLimit)
                break;
        }
        if (HasFailure())
            return;
    }
}

TEST(AllocationSweep, EngineBlockShrunkWithGrowthRefused) {
    for (const CorpusMovie& movie : Corpus()) {
        SCOPED_TRACE(movie.name);
        int32_t budget = 0;
        int failures = 0;
        for (; budget < 409600; budget += 8) {
            SCOPED_TRACE(budget);
            RunResult r = RunOnce(movie.bytes, 0, budget, false);
            EXPECT_TRUE(OnlyOutOfMemory(r.errors));
            if (HasFailure())
                return;
            if (r.errors.empty())
                break;
            failures++;
        }
        EXPECT_LT(budget, 409600) << "never ran without running out of memory";
        EXPECT_GT(failures, 0);
    }
}

}  // namespace
