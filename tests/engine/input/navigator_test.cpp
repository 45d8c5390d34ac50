// Keypad navigation: the four-way choice as a table of layouts, the
// remembered column, reading order in rows and columns with wrap-around,
// the row grouping, the index sort, a target removed by the old object's
// roll-out, and many moves leaving no trace.
#include "focus_kit.h"

#include <algorithm>
#include <random>

#include "engine/input/button.h"
#include "engine/input/key_input.h"
#include "engine/input/navigator_order.h"
#include "engine/swf/character.h"

using namespace focuskit;

namespace {

// The rect index of a list item (placed at depth index + 1), or -1.
int32_t DepthAt(FocusList* list, int32_t index)
{
    return index < 0 ? -1 : FocusList_Item(list, index)->node->depth - 1;
}

KeyRecord Key(int32_t code, bool shift = false)
{
    KeyRecord key = {};
    key.code = code;
    key.reserved = -1;
    key.flags[1] = shift ? 1 : 0;
    return key;
}

}  // namespace

TEST(Navigator, FourWayChoiceByLayout)
{
    struct Case {
        const char* name;
        std::vector<PixelRect> rects;
        int current;  // rect index, or -1: navigation just started
        int key;
        int expected;  // rect index, or -1
    } cases[] = {
        {"top-most first", {{50, 50, 20, 20}, {10, 80, 20, 20}, {80, 40, 20, 20}}, -1, KEY_DOWN, 2},
        {"then left-most", {{50, 40, 20, 20}, {10, 80, 20, 20}, {20, 40, 20, 20}}, -1, KEY_RIGHT, 2},
        {"left: the wider at one centre", {{50, 50, 40, 40}, {30, 50, 80, 40}, {60, 60, 20, 20}}, 0, KEY_LEFT, 1},
        {"right: the narrower", {{50, 50, 40, 40}, {30, 50, 80, 40}, {60, 60, 20, 20}}, 0, KEY_RIGHT, 2},
        {"up: the taller", {{50, 50, 40, 40}, {50, 30, 40, 80}, {50, 60, 40, 20}}, 0, KEY_UP, 1},
        {"down: the shorter", {{50, 50, 40, 40}, {50, 30, 40, 80}, {50, 60, 40, 20}}, 0, KEY_DOWN, 2},
        {"8 x 10 < 100 across: never", {{10, 10, 20, 20}, {20, 110, 20, 20}}, 0, KEY_RIGHT, -1},
        {"along the axis beats the diagonal", {{100, 100, 20, 20}, {150, 100, 20, 20}, {130, 140, 20, 20}}, 0,
         KEY_RIGHT, 1},
        {"overlapping and nearly aligned: plain distance", {{100, 100, 40, 40}, {115, 135, 40, 40}, {100, 145, 40, 10}},
         0, KEY_DOWN, 1},
        {"nothing that way", {{100, 100, 20, 20}, {150, 100, 20, 20}}, 0, KEY_LEFT, -1},
        {"off the stage: not eligible", {{100, 100, 20, 20}, {400, 100, 20, 20}}, 0, KEY_RIGHT, -1},
    };
    for (const Case& c : cases) {
        Rig rig(PLAYER_CORE_FOUR_WAY_KEYS);
        ASSERT_TRUE(rig.Load(GridMovie(300, 300, c.rects), 300, 300)) << c.name;
        FocusManager* f = rig.F();
        Focus_SetMode(f, FOCUS_MODE_NAVIGATION, false);
        FocusList* list = Focus_BuildTabList(f);
        ASSERT_EQ((int32_t)c.rects.size(), list->count) << c.name;
        FocusRef current;
        FocusRef_Set(&current, f, c.current >= 0 ? rig.At(1 + c.current) : nullptr);
        Rect reference = f->focusRect;  // all zeros after the start
        if (c.current >= 0)
            FocusRef_HitBounds(&current, &reference);
        Rect view;
        Focus_GetStageClipRect(f, &view);
        KeyRecord key = Key(c.key);
        int32_t got = Nav_FindCandidate4Way(rig.Nav(), list, &key, &current, &reference, &view);
        EXPECT_EQ(c.expected, DepthAt(list, got)) << c.name;
    }
}

TEST(Navigator, FarApartItemsAreChosenByTrueDistance)
{
    // Without a frame buffer the view is one sub-pixel unit a twip. Right of
    // the reference: A 3 x 2^20 along the axis, B 2^20 along and 2^19
    // across; squared in 32 bits both scores would wrap to 0.
    B m = B::Movie(4, {0, 4000, 0, 2000}, 0x0C00, 1);
    m.DefineRectShape(100, {0, 100, 0, 100}, {255, 0, 0});
    m.Tag(B::TagDefineButton2, LetterButton(200, 100, 100, {}));
    m.PlaceObject2(PlaceAt(1, 200, 0, 0));
    m.PlaceObject2(PlaceAt(2, 200, 3 << 20, 0));
    m.PlaceObject2(PlaceAt(3, 200, 1 << 20, 1 << 19));
    m.DoAction(A().Op(A::ActStop)).ShowFrame().End();
    Rig rig(PLAYER_CORE_FOUR_WAY_KEYS);
    ASSERT_TRUE(rig.Load(m.Finish()));
    FocusManager* f = rig.F();
    Focus_SetMode(f, FOCUS_MODE_NAVIGATION, false);
    FocusList* list = Focus_BuildTabList(f);
    FocusRef current;
    FocusRef_Set(&current, f, rig.At(1));
    Rect reference, far;
    FocusRef_HitBounds(&current, &reference);
    ASSERT_EQ(100, reference.xmax - reference.xmin);
    FocusRef other;
    FocusRef_Set(&other, f, rig.At(2));
    FocusRef_HitBounds(&other, &far);
    ASSERT_EQ(3 << 20, far.xmin - reference.xmin);
    Rect view = {-(1 << 30), 1 << 30, -(1 << 30), 1 << 30};
    KeyRecord key = Key(KEY_RIGHT);
    EXPECT_EQ(3, DepthAt(list, Nav_FindCandidate4Way(rig.Nav(), list, &key, &current, &reference, &view)) + 1);
    // The scores themselves: 64 bits, saturating, weighted by direction.
    Navigator* nav = rig.Nav();
    EXPECT_EQ(2 * ((1LL << 40) + (1LL << 38)), Nav_DirectionalScore(nav, 1 << 20, 1 << 19, false));
    EXPECT_EQ(3 * 2 * (1LL << 40), Nav_DirectionalScore(nav, 1 << 20, 1 << 20, false));
    EXPECT_EQ(NAV_SCORE_EXCLUDED, Nav_DirectionalScore(nav, 10, 100, false));
    EXPECT_EQ(10100, Nav_DirectionalScore(nav, 10, 100, true));
    EXPECT_EQ(NAV_SCORE_MAX, Nav_DirectionalScore(nav, 0xFFFFFFFFLL, 0xFFFFFFFFLL, true));
}

TEST(Navigator, RepeatedMovesDownKeepToTheFirstColumn)
{
    // S, then A below it, then B below A, then C1 under B and C2 under S's
    // column: the third move goes to C2 because the column of S, reached by
    // the first vertical move, is remembered.
    std::vector<PixelRect> rects = {
        {0, 0, 40, 40}, {30, 100, 40, 40}, {50, 200, 40, 40}, {50, 300, 40, 40}, {30, 300, 40, 40}};
    Rig rig(PLAYER_CORE_FOUR_WAY_KEYS);
    ASSERT_TRUE(rig.Load(GridMovie(200, 400, rects), 200, 400));
    std::vector<int32_t> visited;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(1, rig.Press(KEY_DOWN));
        visited.push_back(rig.FocusedDepth());
        rig.Step();
    }
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 5}), visited);
    // A sideways move forgets the column.
    EXPECT_EQ(NAV_AXIS_VERTICAL, rig.Nav()->lastAxis);
    EXPECT_EQ(1, rig.Press(KEY_RIGHT));
    EXPECT_EQ(NAV_AXIS_HORIZONTAL, rig.Nav()->lastAxis);
}

TEST(Navigator, ReadingOrderWrapsBothWays)
{
    // A 3 x 2 grid placed out of order: depth 1 is bottom right, 2 top left,
    // 3 bottom left, 4 top right, 5 top middle, 6 bottom middle.
    std::vector<PixelRect> grid = {{110, 60, 40, 40}, {10, 10, 40, 40}, {10, 60, 40, 40},
                                   {110, 10, 40, 40}, {60, 10, 40, 40}, {60, 60, 40, 40}};
    Rig rig;
    ASSERT_TRUE(rig.Load(GridMovie(200, 200, grid), 200, 200));
    std::vector<int32_t> forward;
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(1, rig.Press(KEY_TAB));
        forward.push_back(rig.FocusedDepth());
    }
    EXPECT_EQ((std::vector<int32_t>{2, 5, 4, 3, 6, 1, 2}), forward);
    // Back tab and up go the other way, wrapping from the first to the last.
    EXPECT_EQ(1, rig.Press(KEY_BACK_TAB));
    EXPECT_EQ(1, rig.FocusedDepth());
    EXPECT_EQ(1, rig.Key(KEY_UP, PLAYER_KEY_PRESS));
    EXPECT_EQ(6, rig.FocusedDepth());
    EXPECT_EQ(1, rig.Key(KEY_DOWN, PLAYER_KEY_PRESS));
    EXPECT_EQ(1, rig.FocusedDepth());
    EXPECT_EQ(1, rig.Key(KEY_DOWN, PLAYER_KEY_PRESS));
    EXPECT_EQ(2, rig.FocusedDepth());
}

TEST(Navigator, RowsAndColumnsOnFourWayKeys)
{
    std::vector<PixelRect> grid = {{110, 60, 40, 40}, {10, 10, 40, 40}, {10, 60, 40, 40},
                                   {110, 10, 40, 40}, {60, 10, 40, 40}, {60, 60, 40, 40}};
    Rig rig(PLAYER_CORE_FOUR_WAY_KEYS | NAV_CORE_TWO_AXIS_ORDER);
    ASSERT_TRUE(rig.Load(GridMovie(200, 200, grid), 200, 200));
    std::vector<int32_t> columns;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(1, rig.Press(KEY_DOWN));
        columns.push_back(rig.FocusedDepth());
    }
    // Down the first column, then on to the top of the next one.
    EXPECT_EQ((std::vector<int32_t>{2, 3, 5}), columns);
    EXPECT_EQ(1, rig.Press(KEY_RIGHT));
    EXPECT_EQ(4, rig.FocusedDepth());
    EXPECT_EQ(1, rig.Press(KEY_LEFT));
    EXPECT_EQ(5, rig.FocusedDepth());
    EXPECT_EQ(1, rig.Press(KEY_UP));
    EXPECT_EQ(3, rig.FocusedDepth());
}

TEST(Navigator, FourWayUpWithNothingFocusedTakesTheColumnOrder)
{
    std::vector<PixelRect> grid = {{10, 10, 40, 40}, {10, 60, 40, 40}, {60, 10, 40, 40}};
    Rig rig(PLAYER_CORE_FOUR_WAY_KEYS);
    ASSERT_TRUE(rig.Load(GridMovie(200, 200, grid), 200, 200));
    // Backward from the start wraps to the last of the column order.
    EXPECT_EQ(1, rig.Press(KEY_UP));
    EXPECT_EQ(3, rig.FocusedDepth());
}

TEST(Navigator, RowGrouping)
{
    // (c0, half) pairs; the rows as lists of input positions in order.
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> records;
        std::vector<std::vector<int>> rows;
    } cases[] = {
        {"top reaches the first centre, centre above its bottom", {{100, 20}, {115, 30}}, {{0, 1}}},
        {"centre below the lowest bottom", {{100, 20}, {125, 30}}, {{0}, {1}}},
        {"top below the first centre", {{100, 20}, {110, 5}}, {{0}, {1}}},
        {"the row's bottom shrinks", {{100, 40}, {110, 15}, {130, 40}}, {{0, 1}, {2}}},
        {"equal centres are one group", {{200, 10}, {100, 10}, {200, 50}, {100, 90}}, {{1, 3}, {0, 2}}},
    };
    for (const Case& c : cases) {
        Rig rig;
        std::vector<NavAxisRecord> rec;
        std::vector<uint16_t> idx;
        for (size_t i = 0; i < c.records.size(); ++i) {
            // c1 orders each row by input position.
            rec.push_back({c.records[i].first, (int32_t)i, c.records[i].second, 0});
            idx.push_back((uint16_t)i);
        }
        NavRow* rows = Nav_BuildRows(rig.Nav(), (int32_t)idx.size(), rec.data(), idx.data());
        std::vector<std::vector<int>> got;
        for (NavRow* r = rows; r; r = r->next) {
            got.emplace_back();
            for (int p = r->first; p <= r->last; ++p)
                got.back().push_back(idx[p]);
        }
        EXPECT_EQ(c.rows, got) << c.name;
        Nav_FreeRows(rig.Nav(), rows);
    }
}

TEST(Navigator, SortIndicesOrdersLikeStdSort)
{
    Rig rig;
    std::mt19937 random(7);
    for (int count : {0, 1, 2, 3, 13, 100, 900, 5000}) {
        std::vector<NavAxisRecord> rec(count);
        for (int i = 0; i < count; ++i)
            rec[i] = {(int32_t)(random() % 30) * 40, (int32_t)(random() % 50), (int32_t)(random() % 3), 0};
        for (NavCompareFn compare : {Nav_CompareCentre, Nav_CompareInRow}) {
            std::vector<uint16_t> ours(count), theirs(count);
            for (int i = 0; i < count; ++i)
                ours[i] = theirs[i] = (uint16_t)i;
            ASSERT_TRUE(Nav_SortIndices(rig.Nav(), count, ours.data(), rec.data(), compare));
            std::sort(theirs.begin(), theirs.end(),
                      [&](uint16_t a, uint16_t b) { return compare(&rec[a], &rec[b]) < 0; });
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(0, compare(&rec[ours[i]], &rec[theirs[i]])) << count << " at " << i;
            std::sort(ours.begin(), ours.end());
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(i, ours[i]);
        }
    }
}

TEST(Navigator, ATargetRemovedByTheRollOutGivesWayToTheNearestObject)
{
    // A's roll-out yields, then goes to frame 1, which removes B, the
    // object the right key chose meanwhile; C lies nearest to where B was.
    B m = B::Movie(4, {0, 4000, 0, 4000}, 0x0C00, 2);
    m.DefineRectShape(99, {0, 20, 0, 20}, {0, 0, 255});
    m.DefineRectShape(100, {0, 800, 0, 800}, {255, 0, 0});
    m.Tag(B::TagDefineButton2,
          Button2(200, {{0x0F, 100, 1}, {0x06, 99, 2}}, {{kCondOverIn, Append("a")}, {kCondOverOut, CountThen(100000, A().GotoFrame(1))}}));
    m.Tag(B::TagDefineButton2, LetterButton(201, 100, 99, {{kCondOverIn, "b"}}));
    m.Tag(B::TagDefineButton2, LetterButton(202, 100, 99, {{kCondOverIn, "c"}}));
    m.PlaceObject2(PlaceAt(1, 200, 200, 200)).PlaceObject2(PlaceAt(2, 201, 1400, 200));
    m.PlaceObject2(PlaceAt(3, 202, 1600, 1200)).DoAction(A().Op(A::ActStop)).ShowFrame();
    m.RemoveObject2(2).DoAction(A().Op(A::ActStop)).ShowFrame().End();
    Rig rig(PLAYER_CORE_FOUR_WAY_KEYS);
    ASSERT_TRUE(rig.Load(m.Finish(), 200, 200));
    EXPECT_EQ(1, rig.Press(KEY_DOWN));
    EXPECT_EQ(1, rig.FocusedDepth());
    FakeClock_SetMsPerRead(1);
    EXPECT_EQ(KEY_CONTINUES, rig.Press(KEY_RIGHT));
    EXPECT_NE(nullptr, rig.At(2));
    for (int i = 0; i < 20 && !rig.Focused(); ++i)
        rig.Step();
    EXPECT_EQ(nullptr, rig.At(2));
    EXPECT_EQ(3, rig.FocusedDepth());
    EXPECT_EQ("ac", rig.Log());
    EXPECT_EQ(1, Tracker_Count(rig.F()));
}

TEST(Navigator, AThousandMovesLeaveTheHeapAndTheTrackerAsTheyWere)
{
    std::vector<PixelRect> grid;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            grid.push_back({10 + 60 * x, 10 + 60 * y, 40, 40});
    for (uint32_t flags : {0u, (uint32_t)PLAYER_CORE_FOUR_WAY_KEYS,
                           (uint32_t)(PLAYER_CORE_FOUR_WAY_KEYS | NAV_CORE_TWO_AXIS_ORDER)}) {
        Rig rig(flags);
        ASSERT_TRUE(rig.Load(GridMovie(200, 200, grid), 200, 200));
        bool fourWay = flags & PLAYER_CORE_FOUR_WAY_KEYS;
        const uint16_t keys[4] = {fourWay ? (uint16_t)KEY_RIGHT : (uint16_t)KEY_TAB, KEY_DOWN,
                                  fourWay ? (uint16_t)KEY_LEFT : (uint16_t)KEY_BACK_TAB, KEY_UP};
        for (int i = 0; i < 8; ++i)
            rig.Key(keys[i % 4], PLAYER_KEY_PRESS);
        EngineHeap* heap = rig.p->hostContext->heap;
        uint32_t before = Heap_GetBytesLeft(heap);
        for (int i = 0; i < 1000; ++i) {
            EXPECT_EQ(1, rig.Key(keys[(i * 7 / 3) % 4], PLAYER_KEY_PRESS));
        }
        EXPECT_NE(nullptr, rig.Focused()) << flags;
        EXPECT_EQ(before, Heap_GetBytesLeft(heap)) << flags;
        EXPECT_EQ(1, Tracker_Count(rig.F())) << flags;
        EXPECT_EQ(nullptr, rig.Nav()->moveTarget.node);
        EXPECT_EQ(nullptr, rig.Nav()->moveTarget.watch);
        EXPECT_TRUE(rig.host.Errors().empty()) << flags;
    }
}
