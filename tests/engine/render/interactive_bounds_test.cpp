// Focus bounds of a button: the union of its hit-test records' character
// bounds through the record's, the node's and the view's matrices; button
// records without their terminating 0 byte are corrupt.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/player.h"
#include "engine/render/display_render.h"
#include "engine/swf/character.h"
#include "engine/swf/display.h"
#include "engine/swf/sprite.h"
#include "shape_render_kit.h"

using namespace shapes;

namespace {

// BUTTONRECORDs: (flags, character, depth, translation in pixels).
SwfBuilder ButtonRecords(const std::vector<std::tuple<uint8_t, uint16_t, int32_t>>& recs, bool terminated)
{
    SwfBuilder b;
    for (auto& r : recs) {
        b.U8(std::get<0>(r)).U16(std::get<1>(r)).U16(1);
        b.PutMatrix(SB::Matrix::Translate(Px(std::get<2>(r)), 0));
        b.PutCxform({}, true);
    }
    if (terminated)
        b.U8(0);
    return b;
}

TEST(InteractiveBounds, UnionOfHitTestRecords)
{
    ShapeRig rig;
    SwfBuilder m = rig.Movie();
    m.DefineShape(1, Bounds(10, 10, 20, 20), RectData(10, 10, 20, 20, {255, 0, 0}));
    m.DefineShape(2, Bounds(0, 0, 5, 5), RectData(0, 0, 5, 5, {0, 255, 0}));
    SwfBuilder body;
    body.U16(3).U8(0).U16(0);
    // Shape 1 as hit area twice (the second moved 10 pixels), shape 2 only
    // as the up state: it does not count.
    body.Raw(ButtonRecords({{0x08, 1, 0}, {0x08, 1, 10}, {0x01, 2, 0}}, true).bytes());
    body.U8(0);  // no actions
    m.Tag(SB::TagDefineButton2, body);
    m.PlaceObject(3, 1, SB::Matrix::Translate(Px(2), Px(3))).ShowFrame().End();
    ASSERT_TRUE(rig.Load(m, 0));
    rig.Step();
    DisplayNode* level = rig.p->root.sprite.node;
    ASSERT_NE(nullptr, level);
    DisplayNode* button = Stage_FindDepth(level, 1, nullptr);
    ASSERT_NE(nullptr, button);
    Rect r;
    Render_InteractiveBounds(button, &r);
    EXPECT_EQ(12, r.xmin);
    EXPECT_EQ(32, r.xmax);
    EXPECT_EQ(13, r.ymin);
    EXPECT_EQ(23, r.ymax);
    EXPECT_TRUE(rig.host.Errors().empty());

    // Other nodes have no focus bounds.
    DisplayNode plain;
    memset(&plain, 0, sizeof(plain));
    plain.stage = &rig.p->stage;
    Render_InteractiveBounds(&plain, &r);
    EXPECT_TRUE(Rect_IsEmpty(&r));
}

TEST(InteractiveBounds, RecordsWithoutTheirEndAreCorrupt)
{
    ShapeRig rig;
    SwfBuilder m = rig.Movie();
    m.DefineShape(1, Bounds(10, 10, 20, 20), RectData(10, 10, 20, 20, {255, 0, 0}));
    m.ShowFrame().End();
    size_t at = m.size();
    m.U16(0);  // the action offset of DefineButton2
    m.Raw(ButtonRecords({{0x08, 1, 0}}, false).bytes());
    ASSERT_TRUE(rig.Load(m, 0));
    rig.Step();
    ASSERT_TRUE(rig.host.Errors().empty());
    CharacterRecord ch;
    memset(&ch, 0, sizeof(ch));
    ch.type = CHAR_BUTTON;
    ch.tagCode = SB::TagDefineButton2;
    ch.movie = &rig.p->root;
    ch.data = rig.movie.get() + at;
    DisplayNode node;
    memset(&node, 0, sizeof(node));
    node.stage = &rig.p->stage;
    node.character = &ch;
    Matrix_Identity(&node.matrix);
    Rect r;
    Render_InteractiveBounds(&node, &r);
    ASSERT_FALSE(rig.host.Errors().empty());
    EXPECT_EQ(3, rig.host.Errors()[0]);
}

}  // namespace
