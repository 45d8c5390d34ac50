// A morph rebuilt at a new ratio every frame beside building the equivalent
// plain shape: 200 edges (half of them curves), a linear gradient fill and
// a 3-pixel line, at quality high. Only the edge build is timed (the
// node's edges freed and built again); both builds run in the same
// iteration and each keeps its best of 5 rounds; the counters are
// microseconds per build and the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "core/player.h"
#include "player_api.h"
#include "render/display_render.h"
#include "render/object_edges.h"
#include "render/raster.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"
#include "swf/character.h"
#include "swf/display.h"
#include "swf/stage.h"

namespace {

using SB = SwfBuilder;
// Width and height are in pixels; shape coordinates are in twentieths of one. A round times
// kBuilds builds of each kind as one stretch, which keeps the clock's own cost out of the figure.
const int kWidth = 240, kHeight = 320, kEdges = 200, kRounds = 5, kBuilds = 200;

// Places kEdges points at equal angles around (2400, 3200), the middle of the 240 x 320 stage. The
// radius swings seven times per turn: 1800 with a wobble of 0.1 runs from 1620 to 1980. The first
// point is not repeated at the end.
std::vector<std::pair<int32_t, int32_t>> Ring(double radius, double wobble)
{
    std::vector<std::pair<int32_t, int32_t>> pts;
    for (int k = 0; k < kEdges; ++k) {
        double a = 2 * M_PI * k / kEdges;
        double r = radius * (1 + wobble * sin(7 * a));
        pts.push_back({2400 + (int32_t)(r * cos(a)), 3200 + (int32_t)(r * sin(a))});
    }
    return pts;
}

// Index bits, then one closed ring: even edges straight, odd ones curves
// through a control point pushed outwards.
SwfBuilder Edges(const std::vector<std::pair<int32_t, int32_t>>& pts, int fillBits, int lineBits, bool styles)
{
    SwfBuilder e;
    e.ShapeBits(fillBits, lineBits);
    SB::StyleChange sc;
    sc.moveX = pts[0].first;
    sc.moveY = pts[0].second;
    // Only an outline that selects styles sets these; the morph's end outline passes false and
    // supplies geometry alone.
    if (styles) {
        sc.fill1 = 1;
        sc.line = 1;
    }
    e.StyleChangeRecord(sc);
    for (int k = 0; k < kEdges; ++k) {
        // The index wraps, so edge 199 ends on point 0 and closes the ring. Deltas come from
        // absolute points, so rounding does not add up along the way.
        auto a = pts[k], b = pts[(k + 1) % kEdges];
        if (k & 1) {
            // The control point is the chord's midpoint moved away from the centre by a twentieth
            // of its offset: a midpoint x of 4200 gives 4200 + 1800 / 20 = 4290.
            int32_t mx = (a.first + b.first) / 2, my = (a.second + b.second) / 2;
            int32_t cx = mx + (mx - 2400) / 20, cy = my + (my - 3200) / 20;
            // The first pair runs from the start to the control point, the second from there to
            // the end, so together they span a to b.
            e.CurvedEdge(cx - a.first, cy - a.second, b.first - cx, b.second - cy);
        } else {
            e.StraightEdge(b.first - a.first, b.second - a.second);
        }
    }
    e.EndShape();
    return e;
}

// Builds one frame holding the morph as character 1 and the plain shape as character 2. The shape
// reuses the morph's start outline, start gradient matrix and line width, which keeps the two
// builds comparable.
SwfBytes Movie()
{
    SB m = SB::Movie(4, {0, kWidth * 20, 0, kHeight * 20}, 0x0C00, 1);
    auto start = Ring(1800, 0.1), end = Ring(1500, 0.2);
    SB::Matrix g0{0x4000, 0, 0, 0x4000, 2400, 3200}, g1{0x3000, 0x800, -0x800, 0x3000, 2600, 3000};
    SB::MorphFill f;
    f.type = 0x10;
    f.startMatrix = g0;
    f.endMatrix = g1;
    // Each stop gives its position and colour at the start, then at the end: the first moves from
    // 0 to 30 while red turns to blue.
    f.stops = {{0, {255, 0, 0, 255}, 30, {0, 0, 255, 255}}, {255, {0, 255, 0, 255}, 200, {255, 255, 0, 255}}};
    SB::MorphLine l;
    // 60 twentieths make the 3-pixel line.
    l.startWidth = l.endWidth = 60;
    l.start = {0, 0, 0, 255};
    l.end = {80, 0, 0, 255};
    SB::Rect bounds = {0, kWidth * 20, 0, kHeight * 20};
    // Both outlines choose line or curve by the parity of the edge number, so their edges pair up
    // one to one, kind for kind.
    m.DefineMorphShape(1, bounds, bounds, {f}, {l}, Edges(start, 1, 1, true), Edges(end, 0, 0, false));
    SB s;
    s.ShapeStyles({SB::FillStyle::Gradient(0x10, g0, {{0, {255, 0, 0}}, {255, {0, 255, 0}}})}, {{60, {0, 0, 0}}},
                  true);
    // ShapeStyles wrote the index bits; the records follow without them.
    SB recs = Edges(start, 1, 1, true);
    // The two index widths take four bits each, exactly one byte, so the records after it can be
    // copied as whole bytes.
    s.Raw(recs.bytes().data() + 1, recs.bytes().size() - 1);
    m.DefineShape(2, bounds, s, SB::TagDefineShape3);
    SB::Place a;
    a.depth = 1;
    a.id = 1;
    a.ratio = 0;
    m.PlaceObject2(a);
    SB::Place b;
    b.depth = 2;
    b.id = 2;
    m.PlaceObject2(b);
    m.ShowFrame().End();
    return m.Finish();
}

// Returns the first node in tree order whose character has this type, or null. Nodes without a
// character are passed over. One match is enough because the movie places one character of each
// kind.
DisplayNode* FindNode(Player* p, uint8_t type)
{
    DisplayNode* top = &p->stage.rootNode;
    for (DisplayNode* n = top; n; n = Display_NextInTree(n, top))
        if (n->character && n->character->type == type)
            return n;
    return nullptr;
}

double Us(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::micro>(b - a).count();
}

void BM_MorphBuildVsShapeBuild(benchmark::State& state)
{
    SwfBytes movie = Movie();
    FakeHost host;
    Player* p = host.CreatePlayer();
    std::vector<uint32_t> fb((size_t)kWidth * kHeight);
    Player_SetFrameBuffer(p, fb.data(), kWidth, kHeight);
    Player_SetQuality(p, 1);
    if (Player_Load(p, movie.data(), (uint32_t)movie.size(), 0, 1) != 1) {
        state.SkipWithError("the movie did not load");
        return;
    }
    // The nodes looked up below come from playing the frame's place tags, so the step has to
    // precede the search.
    Player_Step(p, 1);
    DisplayNode* morph = FindNode(p, CHAR_MORPH_SHAPE);
    DisplayNode* shape = FindNode(p, CHAR_SHAPE);
    if (!morph || !shape || !host.Errors().empty()) {
        state.SkipWithError("the scene did not play");
        return;
    }
    Rect clip = {0, kWidth, 0, kHeight};
    Raster_SetTarget(&p->stage.raster, p->stage.frameBuffer, &clip, 2);
    RenderTransform tr;
    Matrix_Identity(&tr.matrix);
    // A 16.16 scale from twentieths of a pixel to half pixels: 65536 * 2 / 20 gives 6553, about
    // 0.1. The 2 is the same one passed to Raster_SetTarget, so the two should change together.
    tr.matrix.a = tr.matrix.d = 0x10000 * 2 / 20;
    Cxform_SetIdentity(&tr.cxform);
    uint16_t ratio = 0;
    // Frees the node's edges and builds them again, so the release is timed too. For the morph the
    // ratio steps by 331 and wraps at 16 bits; as 331 is odd, no value returns before 65536
    // builds.
    auto build = [&](DisplayNode* n, bool newRatio) {
        Render_FreeEdges(n);
        if (newRatio)
            n->ratio = ratio += 331;
        return Render_BuildObjectEdges(n, &tr) && n->cachedEdges;
    };
    // One untimed build of each node checks that both work, because the timed loops do not test
    // the results.
    if (!build(morph, true) || !build(shape, false)) {
        state.SkipWithError("a build failed");
        return;
    }
    double bestMorph = 1e9, bestShape = 1e9;
    for (auto _ : state) {
        // Morph and shape take turns within a round, so a slow spell of the machine is likely to
        // touch both. Keeping the lowest average drops disturbed rounds.
        for (int round = 0; round < kRounds; ++round) {
            auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kBuilds; ++i)
                benchmark::DoNotOptimize(build(morph, true));
            auto t1 = std::chrono::steady_clock::now();
            for (int i = 0; i < kBuilds; ++i)
                benchmark::DoNotOptimize(build(shape, false));
            auto t2 = std::chrono::steady_clock::now();
            bestMorph = std::min(bestMorph, Us(t0, t1) / kBuilds);
            bestShape = std::min(bestShape, Us(t1, t2) / kBuilds);
        }
    }
    state.counters["morph_us"] = bestMorph;
    state.counters["shape_us"] = bestShape;
    // Above 1, the morph is the dearer build.
    state.counters["ratio"] = bestMorph / bestShape;
    if (!host.Errors().empty())
        state.SkipWithError("the builds raised an error");
}
// One iteration is enough, as the rounds repeat the work themselves. The library's own time covers
// all 2000 builds together; the counters carry the result.
BENCHMARK(BM_MorphBuildVsShapeBuild)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
