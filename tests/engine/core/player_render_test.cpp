// Rendering through the player API on the fake host: a movie's background
// fills the frame buffer on the first step and the update rect says so; an
// unchanged frame draws nothing; the host's colour redraws; a host frame
// buffer is locked and unlocked once per rasterised rect and a refused lock
// keeps the dirty region; invalidation, the extra clip and the update rect;
// the display rect under a smaller frame buffer; the view changes and the
// coordinate conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/player.h"
#include "engine/core/player_frame_buffer.h"
#include "engine/player_api.h"
#include "engine/swf/fixed.h"
#include "engine/swf/trig.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace {

const uint32_t kUntouched = 0x12345678u;

// A two-frame movie of w x h pixels with a background colour tag.
SwfBytes BackgroundMovie(int32_t w, int32_t h, uint16_t frames = 2)
{
    SwfBuilder m = SwfBuilder::Movie(4, {0, w * 20, 0, h * 20}, 0x0C00, frames);
    m.SetBackgroundColor({0x20, 0x40, 0x80, 0xFF});
    for (uint16_t f = 0; f < frames; ++f)
        m.ShowFrame();
    m.End();
    return m.Finish();
}

std::string Str(const PlayerRect& r)
{
    return "(" + std::to_string(r.xmin) + "," + std::to_string(r.xmax) + "," + std::to_string(r.ymin) + "," +
           std::to_string(r.ymax) + ")";
}

struct Rig {
    FakeHost host;
    Player* p = nullptr;
    SwfBytes movie;
    std::vector<uint32_t> pixels;
    int32_t w, h;

    // hostBuffer: the frame buffer is the host's, fetched through slot 0x0C.
    Rig(int32_t width, int32_t height, bool hostBuffer = false) : w(width), h(height)
    {
        p = host.CreatePlayer();
        pixels.assign((size_t)w * h, kUntouched);
        if (hostBuffer)
            AnswerLocks();
        EXPECT_EQ(1, Player_SetFrameBuffer(p, hostBuffer ? nullptr : pixels.data(), (uint16_t)w, (uint16_t)h));
        movie = BackgroundMovie(w, h);
        EXPECT_EQ(1, Player_Load(p, movie.data(), (uint32_t)movie.size(), 0, 1));
    }
    void AnswerLocks()
    {
        host.Answer(0x0C, (uint32_t)(uintptr_t)pixels.data());
    }
    uint16_t Step() { return Player_Step(p, 1); }
    PlayerRect Update()
    {
        PlayerRect r;
        Player_GetUpdateRect(p, &r);
        return r;
    }
    size_t Count(uint32_t value) const
    {
        size_t n = 0;
        for (uint32_t v : pixels)
            n += v == value;
        return n;
    }
    bool Inside(const PlayerRect& r, uint32_t in, uint32_t out) const
    {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                bool inside = x >= r.xmin && x < r.xmax && y >= r.ymin && y < r.ymax;
                if (pixels[(size_t)y * w + x] != (inside ? in : out))
                    return false;
            }
        return true;
    }
};

const uint32_t kMovieBackground = 0xFF204080u;

TEST(PlayerRender, TheMoviesBackgroundFillsTheBufferOnTheFirstStep)
{
    Rig rig(40, 30);
    EXPECT_EQ(PLAYER_STEP_REDRAW, rig.Step());
    EXPECT_EQ(rig.pixels.size(), rig.Count(kMovieBackground));
    EXPECT_EQ("(0,40,0,30)", Str(rig.Update()));
    // Caller pixels are never asked of or given back to the host.
    EXPECT_EQ(0u, rig.host.CountCalls(0x0C));
    EXPECT_EQ(0u, rig.host.CountCalls(0x10));

    // Nothing changed: nothing is drawn.
    std::fill(rig.pixels.begin(), rig.pixels.end(), kUntouched);
    EXPECT_EQ(PLAYER_STEP_IDLE, rig.Step());
    EXPECT_EQ(rig.pixels.size(), rig.Count(kUntouched));
    EXPECT_EQ("(0,0,0,0)", Str(rig.Update()));

    // The host's colour wins over the movie's and redraws everything.
    Player_SetBackgroundColor(rig.p, 10, 300, -4);
    EXPECT_EQ(PLAYER_STEP_REDRAW, rig.Step());
    EXPECT_EQ(rig.pixels.size(), rig.Count(0xFF0AFF00u));
    EXPECT_EQ("(0,40,0,30)", Str(rig.Update()));
}

TEST(PlayerRender, AtLowQualityTheBackgroundIsTheSame)
{
    Rig rig(33, 17);
    Player_SetQuality(rig.p, 0);
    EXPECT_EQ(PLAYER_STEP_REDRAW, rig.Step());
    EXPECT_EQ(rig.pixels.size(), rig.Count(kMovieBackground));
    EXPECT_EQ("(0,33,0,17)", Str(rig.Update()));
}

TEST(PlayerRender, AHostBufferIsLockedOncePerRasterisedRect)
{
    Rig rig(40, 30, true);
    EXPECT_EQ(PLAYER_STEP_REDRAW, rig.Step());
    EXPECT_EQ(rig.pixels.size(), rig.Count(kMovieBackground));
    ASSERT_EQ(1u, rig.host.CountCalls(0x0C));
    ASSERT_EQ(1u, rig.host.CountCalls(0x10));
    EXPECT_EQ((uint32_t)(uintptr_t)rig.pixels.data(), rig.host.CallsTo(0x10)[0].args[0]);
    EXPECT_EQ(0, rig.p->frameBuffer->lockCount);
    EXPECT_EQ(nullptr, rig.p->frameBuffer->pixels);

    // Two rects far apart are rasterised one after the other.
    rig.host.ClearCalls();
    PlayerRect a = {0, 5, 0, 5}, b = {30, 40, 20, 30};
    Player_InvalidateRect(rig.p, &a);
    Player_InvalidateRect(rig.p, &b);
    EXPECT_EQ(PLAYER_STEP_REDRAW, rig.Step());
    EXPECT_EQ(2u, rig.host.CountCalls(0x0C));
    EXPECT_EQ(2u, rig.host.CountCalls(0x10));
    EXPECT_EQ("(0,40,0,30)", Str(rig.Update()));
}

TEST(PlayerRender, ARefusedLockKeepsTheDirtyRegion)
{
    Rig rig(40, 30, true);
    rig.host.Fail(0x0C);
    rig.Step();
    EXPECT_EQ(rig.pixels.size(), rig.Count(kUntouched));
    EXPECT_EQ("(0,0,0,0)", Str(rig.Update()));
    EXPECT_GT(rig.p->stage.dirtyCount, 0);
    EXPECT_EQ(0, rig.p->stage.renderPhase);
    EXPECT_EQ(0, rig.p->stage.backgroundFillInUse);
    EXPECT_EQ(0, rig.p->frameBuffer->lockCount);

    rig.AnswerLocks();
    EXPECT_EQ(PLAYER_STEP_REDRAW, rig.Step());
    EXPECT_EQ(rig.pixels.size(), rig.Count(kMovieBackground));
    EXPECT_EQ("(0,40,0,30)", Str(rig.Update()));
    EXPECT_EQ(0, rig.p->stage.dirtyCount);
}

TEST(PlayerRender, InvalidatedRectsAreDrawnWithinTheExtraClip)
{
    Rig rig(40, 30);
    rig.Step();
    std::fill(rig.pixels.begin(), rig.pixels.end(), kUntouched);
    PlayerRect r = {10, 20, 5, 15};
    Player_InvalidateRect(rig.p, &r);
    EXPECT_EQ(PLAYER_STEP_REDRAW, rig.Step());
    EXPECT_EQ(Str(r), Str(rig.Update()));
    EXPECT_TRUE(rig.Inside(r, kMovieBackground, kUntouched));

    std::fill(rig.pixels.begin(), rig.pixels.end(), kUntouched);
    PlayerRect clip = {0, 15, 0, 10};
    Player_SetClipRect(rig.p, &clip);
    Player_InvalidateRect(rig.p, &r);
    EXPECT_EQ(PLAYER_STEP_REDRAW, rig.Step());
    PlayerRect both = {10, 15, 5, 10};
    EXPECT_EQ(Str(both), Str(rig.Update()));
    EXPECT_TRUE(rig.Inside(both, kMovieBackground, kUntouched));

    // A rect wholly outside the clip draws nothing.
    PlayerRect outside = {20, 30, 20, 30};
    Player_InvalidateRect(rig.p, &outside);
    rig.Step();
    EXPECT_EQ("(0,0,0,0)", Str(rig.Update()));
}

TEST(PlayerRender, ADisplayRectBeyondASmallerBufferIsCutAtBothEnds)
{
    Rig rig(200, 200);
    PlayerRect r = {150, 170, 10, 20};
    ASSERT_EQ(1, Player_SetDisplayRect(rig.p, &r));
    std::vector<uint32_t> small(100 * 100, kUntouched);
    ASSERT_EQ(1, Player_SetFrameBuffer(rig.p, small.data(), 100, 100));
    const Rect& d = rig.p->displayRect;
    EXPECT_EQ(100, d.xmin);
    EXPECT_EQ(100, d.xmax);
    EXPECT_EQ(10, d.ymin);
    EXPECT_EQ(20, d.ymax);
    // The stage holds the new descriptor; nothing lies inside the display.
    EXPECT_EQ(rig.p->frameBuffer, rig.p->stage.frameBuffer);
    rig.Step();
    for (uint32_t v : small)
        ASSERT_EQ(kUntouched, v);
}

// A 100 x 50 pixel movie on a 200 x 100 buffer: two screen pixels a movie
// pixel.
struct ScreenPoint {
    int32_t x, y;
};

ScreenPoint ToScreen(Player* p, int32_t mx, int32_t my)
{
    ScreenPoint s = {0, 0};
    EXPECT_EQ(1, Player_MovieToScreen(p, mx << 16, my << 16, &s.x, &s.y));
    return s;
}

TEST(PlayerView, ConversionsFollowTheViewChanges)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    std::vector<uint32_t> pixels(200 * 100);
    ASSERT_EQ(1, Player_SetFrameBuffer(p, pixels.data(), 200, 100));
    SwfBytes movie = BackgroundMovie(100, 50);
    ASSERT_EQ(1, Player_Load(p, movie.data(), (uint32_t)movie.size(), 0, 1));
    int32_t x = 0, y = 0;
    EXPECT_EQ(0, Player_MovieToScreen(p, 0, 0, &x, &y));  // not started
    Player_Step(p, 1);

    ScreenPoint s = ToScreen(p, 10, 5);
    EXPECT_EQ(20, s.x);
    EXPECT_EQ(10, s.y);
    EXPECT_EQ(1, Player_ScreenToMovie(p, 20, 10, &x, &y));
    EXPECT_NEAR(10 << 16, x, 0x100);
    EXPECT_NEAR(5 << 16, y, 0x100);
    float fx = 0, fy = 0;
    EXPECT_EQ(1, Player_MovieToScreenF(p, 10.0f, 5.0f, &fx, &fy));
    EXPECT_NEAR(20.0, fx, 0.01);
    EXPECT_NEAR(10.0, fy, 0.01);
    EXPECT_EQ(1, Player_ScreenToMovieF(p, 20.0f, 10.0f, &fx, &fy));
    EXPECT_NEAR(10.0, fx, 0.01);
    EXPECT_NEAR(5.0, fy, 0.01);
    // Null outputs are allowed; a point beyond 16.16 reports the overflow.
    EXPECT_EQ(1, Player_MovieToScreen(p, 0, 0, nullptr, nullptr));
    EXPECT_EQ(0, Player_MovieToScreen(p, 30000 << 16, 0, &x, &y));

    // A pan moves the screen by whole pixels and redraws everything.
    p->stage.dirtyCount = 0;
    EXPECT_EQ(1, Player_PanBy(p, 5 << 16, -(3 << 16)));
    s = ToScreen(p, 10, 5);
    EXPECT_EQ(25, s.x);
    EXPECT_EQ(7, s.y);
    EXPECT_EQ(1, p->stage.dirtyCount);
    Player_ResetView(p);
    s = ToScreen(p, 10, 5);
    EXPECT_EQ(20, s.x);
    EXPECT_EQ(10, s.y);

    // Scaling about the centre keeps the centre in place.
    EXPECT_EQ(1, Player_ScaleBy(p, 2 << 16, 100 << 16, 50 << 16));
    s = ToScreen(p, 50, 25);
    EXPECT_EQ(100, s.x);
    EXPECT_EQ(50, s.y);
    s = ToScreen(p, 10, 5);
    EXPECT_EQ(-60, s.x);
    EXPECT_EQ(-30, s.y);
    Player_ResetView(p);

    // A quarter turn about the centre.
    EXPECT_EQ(1, Player_RotateBy(p, 90 << 16, 100 << 16, 50 << 16));
    s = ToScreen(p, 10, 5);
    EXPECT_NEAR(140, s.x, 1);
    EXPECT_NEAR(-30, s.y, 1);
    Player_ResetView(p);
    const Matrix& base = p->stage.baseMatrix;
    EXPECT_EQ(FIXED_ONE, base.a);
    EXPECT_EQ(0, base.b);
    EXPECT_EQ(0, base.tx);

    // Scaled and turned twice: one scale on both axes, from the total turn.
    EXPECT_EQ(1, Player_ScaleBy(p, 2 << 16, 0, 0));
    EXPECT_EQ(1, Player_RotateBy(p, 30 << 16, 0, 0));
    EXPECT_EQ(1, Player_RotateBy(p, 30 << 16, 0, 0));
    int32_t cs = Fixed_CosDeg(60 << 16, 16, 16), sn = Fixed_SinDeg(60 << 16, 16, 16);
    EXPECT_EQ(Fixed_MulRound(2 << 16, cs), base.a);
    EXPECT_EQ(Fixed_MulRound(2 << 16, sn), base.b);
    EXPECT_EQ(Fixed_MulRound(2 << 16, -sn), base.c);
    EXPECT_EQ(Fixed_MulRound(2 << 16, cs), base.d);
    Player_ResetView(p);
    EXPECT_EQ(FIXED_ONE, p->userScale);
    EXPECT_EQ(0, p->viewRotation);
}

}  // namespace
