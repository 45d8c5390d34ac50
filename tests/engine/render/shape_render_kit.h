// A player over a small frame buffer that draws hand-built movies, for the
// shape, mask and gradient pixel tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/player.h"
#include "engine/player_api.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace shapes {

const uint32_t kWhite = 0xFFFFFFFFu;

using SB = SwfBuilder;

// Twips of a pixel coordinate.
inline int32_t Px(int32_t v) { return v * 20; }

// A closed polygon of one fill (fill1 when side1, else fill0) as shape
// records, the pen starting at the first point.
inline void Polygon(SwfBuilder& s, const std::vector<std::pair<int32_t, int32_t>>& pts, uint32_t fill,
                    bool side1 = true, std::optional<uint32_t> line = std::nullopt)
{
    SB::StyleChange sc;
    sc.moveX = pts[0].first;
    sc.moveY = pts[0].second;
    if (side1)
        sc.fill1 = fill;
    else
        sc.fill0 = fill;
    sc.line = line;
    s.StyleChangeRecord(sc);
    for (size_t i = 1; i <= pts.size(); ++i) {
        auto a = pts[i - 1], b = pts[i % pts.size()];
        s.StraightEdge(b.first - a.first, b.second - a.second);
    }
}

// Shape data of one solid rectangle (pixels), optionally RGBA.
inline SwfBuilder RectData(int32_t x0, int32_t y0, int32_t x1, int32_t y1, SB::Color c, bool alpha = false)
{
    SwfBuilder s;
    s.ShapeStyles({SB::FillStyle::Solid(c)}, {}, alpha);
    Polygon(s, {{Px(x0), Px(y0)}, {Px(x1), Px(y0)}, {Px(x1), Px(y1)}, {Px(x0), Px(y1)}}, 1);
    s.EndShape();
    return s;
}

inline SB::Rect Bounds(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return {Px(x0), Px(x1), Px(y0), Px(y1)}; }

struct ShapeRig {
    FakeHost host;
    Player* p = nullptr;
    int32_t w, h;
    std::vector<uint32_t> pixels;
    std::unique_ptr<uint8_t[]> movie;  // exactly its size
    size_t movieSize = 0;

    ShapeRig(int32_t width = 40, int32_t height = 40) : w(width), h(height)
    {
        p = host.CreatePlayer();
        pixels.assign((size_t)w * h, 0x12345678u);
        EXPECT_EQ(1, Player_SetFrameBuffer(p, pixels.data(), (uint16_t)w, (uint16_t)h));
    }
    // A movie of the rig's size with body's tags; quality 0 low, 1 high.
    SwfBuilder Movie(uint16_t frames = 1) { return SwfBuilder::Movie(4, {0, Px(w), 0, Px(h)}, 0x0C00, frames); }
    bool Load(SwfBuilder& m, int16_t quality)
    {
        SwfBytes b = m.Finish();
        movieSize = b.size();
        movie.reset(new uint8_t[movieSize]);
        memcpy(movie.get(), b.data(), movieSize);
        Player_SetQuality(p, quality);
        return Player_Load(p, movie.get(), (uint32_t)movieSize, 0, 0) == 1;
    }
    uint16_t Step() { return Player_Step(p, 1); }
    uint32_t At(int32_t x, int32_t y) const { return pixels[(size_t)y * w + x]; }
    bool Errors() const { return !host.Errors().empty(); }
};

}  // namespace shapes
