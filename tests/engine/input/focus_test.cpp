// The focus manager: the focused object followed through timeline
// rebuilds and re-created nodes, validation against the stage clip, _visible
// hiding the focus, and the tab list over deep trees.
#include "focus_kit.h"

#include "engine/core/player_error.h"
#include "engine/input/button.h"
#include "engine/input/edit_text.h"
#include "engine/swf/character.h"

using namespace focuskit;

namespace {

// The root loops over two frames: frame 0 places the button at depth 1,
// frame 1 moves it, so that the loop's rebuild makes a new node (a moved
// button is not kept).
SwfBytes LoopingButton()
{
    B m = B::Movie(4, {0, 4000, 0, 2000}, 0x0C00, 2);
    m.DefineRectShape(99, {0, 20, 0, 20}, {0, 0, 255});
    m.DefineRectShape(100, {0, 800, 0, 800}, {255, 0, 0});
    m.Tag(B::TagDefineButton2, LetterButton(200, 100, 99, {{kCondOverIn, "o"}, {kCondOverOut, "-"}}));
    m.PlaceObject2(PlaceAt(1, 200, 400, 400)).ShowFrame();
    B::Place move;
    move.depth = 1;
    move.move = true;
    move.matrix = B::Matrix::Translate(600, 400);
    m.PlaceObject2(move).ShowFrame().End();
    return m.Finish();
}

// Frame 1 re-creates the field at depth 1 within the frame, with variable
// "v" again or with another one.
SwfBytes RecreatedField(bool sameVariable)
{
    B m = B::Movie(4, {0, 4000, 0, 2000}, 0x0C00, 2);
    for (uint16_t id : {50, 51}) {
        B field;
        field.U16(id).PutRect({0, 2000, 0, 400});
        field.U16(0).String(id == 50 || sameVariable ? "v" : "w");
        m.Tag(B::TagDefineEditText, field);
    }
    B::Place at;
    at.depth = 1;
    at.id = 50;
    m.PlaceObject2(at).ShowFrame();
    at.id = 51;
    m.RemoveObject2(1).PlaceObject2(at).DoAction(A().Op(A::ActStop)).ShowFrame().End();
    return m.Finish();
}

}  // namespace

TEST(Focus, ALoopingTimelineRecreatesTheFocusedButtonInItsState)
{
    Rig rig;
    ASSERT_TRUE(rig.Load(LoopingButton(), 200, 100));
    EXPECT_EQ(1, rig.Press(KEY_TAB));
    DisplayNode* first = rig.Focused();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("o", rig.Log());
    rig.Step();  // the key's redraw
    rig.Step();  // frame 1 moves it
    EXPECT_EQ(first, rig.Focused());
    EXPECT_EQ(600, first->matrix.tx);
    rig.Step();  // the loop back to frame 0 rebuilds the root
    DisplayNode* again = rig.Focused();
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(again, rig.At(1));
    EXPECT_EQ(400, again->matrix.tx);
    // Placed straight in its focus state, with the over characters, and
    // without running its transitions again.
    EXPECT_EQ(BUTTON_OVER, again->buttonState);
    ASSERT_NE(nullptr, again->firstChild);
    ASSERT_NE(nullptr, again->firstChild->nextSibling);
    EXPECT_EQ(99, again->firstChild->nextSibling->character->id);
    EXPECT_EQ("o", rig.Log());
    EXPECT_EQ(1, Tracker_Count(rig.F()));
    EXPECT_TRUE(rig.host.Errors().empty());
}

TEST(Focus, AFieldRecreatedInOneFrameRebindsOnlyWithItsVariable)
{
    for (bool same : {false, true}) {
        Rig rig;
        ASSERT_TRUE(rig.Load(RecreatedField(same), 200, 100));
        EXPECT_EQ(1, rig.Press(KEY_TAB));
        ASSERT_EQ(rig.At(1), rig.Focused());
        EXPECT_EQ(50, rig.Focused()->character->id);
        rig.Step();  // the key's redraw
        rig.Step();
        DisplayNode* now = rig.At(1);
        ASSERT_NE(nullptr, now);
        EXPECT_EQ(51, now->character->id);
        if (same) {
            EXPECT_EQ(now, rig.Focused());
            EXPECT_EQ(FOCUS_STATE_EDITING, now->buttonState);
        } else {
            EXPECT_EQ(nullptr, rig.Focused());
        }
    }
}

TEST(Focus, ValidationDropsAButtonOutsideTheClipUnlessItIsHeldDown)
{
    for (bool held : {false, true}) {
        B m = B::Movie(4, {0, 4000, 0, 2000}, 0x0C00, 2);
        m.DefineRectShape(99, {0, 20, 0, 20}, {0, 0, 255});
        m.DefineRectShape(100, {0, 800, 0, 800}, {255, 0, 0});
        m.Tag(B::TagDefineButton2, LetterButton(200, 100, 99, {{kCondOverIn, "o"}, {kCondOverOut, "-"}}));
        m.PlaceObject2(PlaceAt(1, 200, 400, 400)).ShowFrame();
        B::Place away;
        away.depth = 1;
        away.move = true;
        away.matrix = B::Matrix::Translate(40000, 400);
        m.PlaceObject2(away).DoAction(A().Op(A::ActStop)).ShowFrame().End();
        Rig rig;
        ASSERT_TRUE(rig.Load(m.Finish(), 200, 100));
        EXPECT_EQ(1, rig.Press(KEY_TAB));
        if (held) {
            EXPECT_EQ(1, rig.Key(KEY_ENTER, PLAYER_KEY_PRESS));
        }
        rig.Step();  // the keys' redraw
        rig.Step();  // moved off the stage
        rig.Step();  // validated
        if (held) {
            EXPECT_EQ(rig.At(1), rig.Focused());
            EXPECT_EQ(BUTTON_DOWN, rig.At(1)->buttonState);
            EXPECT_EQ("o", rig.Log());
        } else {
            EXPECT_EQ(nullptr, rig.Focused());
            EXPECT_EQ(BUTTON_UP, rig.At(1)->buttonState);
            EXPECT_EQ("o-", rig.Log());
        }
    }
}

TEST(Focus, HidingTheClipOfTheFocusedButtonRollsItOut)
{
    // Clip "c" holds the button; frame 1 hides the clip.
    B m = B::Movie(4, {0, 4000, 0, 2000}, 0x0C00, 2);
    m.DefineRectShape(99, {0, 20, 0, 20}, {0, 0, 255});
    m.DefineRectShape(100, {0, 800, 0, 800}, {255, 0, 0});
    std::vector<Condition> conds = {{kCondOverIn, A().SetTarget("/").Raw(Append("o").records())},
                                    {kCondOverOut, A().SetTarget("/").Raw(Append("-").records())}};
    m.Tag(B::TagDefineButton2, Button2(200, {{0x0F, 100, 1}, {0x06, 99, 2}}, conds));
    m.DefineSprite(300, 1, B().PlaceObject2(PlaceAt(1, 200, 0, 0)).ShowFrame().End());
    B::Place clip = PlaceAt(1, 300, 400, 400);
    clip.name = std::string("c");
    m.PlaceObject2(clip).ShowFrame();
    m.DoAction(A().Push({"c", 7, 0}).Op(A::ActSetProperty).Op(A::ActStop)).ShowFrame().End();
    Rig rig;
    ASSERT_TRUE(rig.Load(m.Finish(), 200, 100));
    EXPECT_EQ(1, rig.Press(KEY_TAB));
    DisplayNode* button = rig.Focused();
    ASSERT_NE(nullptr, button);
    EXPECT_EQ("o", rig.Log());
    rig.Step();  // the key's redraw
    rig.Step();
    EXPECT_EQ(0u, rig.At(1)->flags & NODE_VISIBLE);
    EXPECT_EQ(nullptr, rig.Focused());
    EXPECT_EQ(BUTTON_UP, button->buttonState);
    EXPECT_EQ("o-", rig.Log());
    EXPECT_TRUE(Rect_IsEmpty(&rig.F()->focusRect));
}

TEST(Focus, TheTabListOfADeepTreeIsCutAtSixteenPendingNodes)
{
    // Clip k holds clip k + 1 at depth 1 and button k at depth 2, so each
    // level leaves its button pending while the walk goes deeper. No frame
    // buffer: the tree is deeper than the render walk goes.
    const int kLevels = 20;
    B m = B::Movie(4, {0, 4000, 0, 2000}, 0x0C00, 1);
    m.DefineRectShape(100, {0, 200, 0, 200}, {255, 0, 0});
    for (int k = 0; k < kLevels; ++k)
        m.Tag(B::TagDefineButton2, LetterButton((uint16_t)(200 + k), 100, 100, {}));
    for (int k = kLevels - 1; k >= 0; --k) {
        B tags;
        if (k + 1 < kLevels)
            tags.PlaceObject2(PlaceAt(1, (uint16_t)(301 + k), 0, 0));
        tags.PlaceObject2(PlaceAt(2, (uint16_t)(200 + k), 0, 0)).ShowFrame().End();
        m.DefineSprite((uint16_t)(300 + k), 1, tags);
    }
    m.PlaceObject2(PlaceAt(1, 300, 0, 0)).ShowFrame().End();
    Rig rig;
    ASSERT_TRUE(rig.Load(m.Finish()));
    FocusList* list = Focus_BuildTabList(rig.F());
    std::vector<int> order;
    for (int32_t i = 0; i < list->count; ++i) {
        DisplayNode* n = FocusList_Item(list, i)->node;
        order.push_back(n->character->id - 200);
        EXPECT_EQ(1, n->tabMark);
    }
    // Each clip entered leaves its button waiting on the stack: once the
    // buttons of levels 0..15 fill it, clip 16's children are not entered,
    // and the list comes back deepest first.
    std::vector<int> expected;
    for (int k = 15; k >= 0; --k)
        expected.push_back(k);
    EXPECT_EQ(expected, order);
    EXPECT_TRUE(rig.host.Errors().empty());
    Focus_ClearTabList(rig.F());
    EXPECT_EQ(0, rig.At(1)->firstChild->nextSibling->tabMark);
}
