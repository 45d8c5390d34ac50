// Keys through the player API: on(keyPress) handlers in tab order, Enter on
// the focused button or field, navigation split around a yielding roll-out,
// and the focus rectangle drawn around the focused button.
#include "focus_kit.h"

#include "engine/core/event_queue.h"
#include "engine/core/player_error.h"
#include "engine/input/button.h"
#include "engine/input/edit_text.h"
#include "engine/input/key_input.h"

using namespace focuskit;

namespace {

const uint32_t kWhite = 0xFFFFFFFFu;
const uint32_t kRed = 0xFFFF0000u;
const uint32_t kYellow = 0xFFFFFF00u;

// Three buttons in a row; the first two answer '5', the third code 3, the
// first also key 1.
SwfBytes KeyPressMovie()
{
    return GridMovie(200, 100, {{10, 10, 40, 40}, {60, 10, 40, 40}, {110, 10, 40, 40}},
                     {{{KeyCond('5'), "x"}, {KeyCond(KEY_LEFT), "l"}}, {{KeyCond('5'), "y"}}, {{KeyCond(3), "t"}}});
}

// Focus gained, lost, press and release letters on two buttons.
SwfBytes TwoButtons()
{
    return GridMovie(200, 100, {{20, 20, 40, 40}, {120, 20, 40, 40}},
                     {{{kCondOverIn, "o"}, {kCondOverOut, "-"}, {kCondPress, "d"}, {kCondRelease, "u"}},
                      {{kCondOverIn, "O"}}});
}

}  // namespace

TEST(KeyInput, KeyPressRunsTheFirstHandlerInTabOrderOnly)
{
    Rig rig;
    ASSERT_TRUE(rig.Load(KeyPressMovie()));
    EXPECT_EQ(1, rig.Press('5'));
    EXPECT_EQ("x", rig.Log());
    // A handled key reaches neither the focused object nor navigation.
    EXPECT_EQ(FOCUS_MODE_NORMAL, rig.F()->mode);
    EXPECT_EQ(nullptr, rig.Focused());
    // Code 3 is refused down, press and up without the extended host.
    EXPECT_EQ(0, rig.Press(3));
    EXPECT_EQ(3u, rig.ErrorCount(PLAYER_ERR_INVALID_KEY));
    EXPECT_EQ("x", rig.Log());
}

TEST(KeyInput, HandlerSearchByKeyAndMode)
{
    struct Case {
        uint32_t flags;
        int32_t code;
        const char* log;
    } cases[] = {
        {0x10, 3, "t"},              // extended host: code 3 reaches its handler
        {0x00, KEY_LEFT, ""},        // two-way: left never looks for handlers
        {0x01, KEY_LEFT, "l"},       // four-way: it does, before navigation
        {0x00, KEY_TAB, ""},         // tab never does
        {0x00, '7', ""},             // no handler for the key
    };
    for (const Case& c : cases) {
        Rig rig(c.flags);
        ASSERT_TRUE(rig.Load(KeyPressMovie()));
        KeyRecord key = {};
        ASSERT_TRUE(Key_AcceptCode(&key, c.code, PLAYER_KEY_PRESS, 1, rig.p));
        Key_PostPress(rig.Nav(), &key);
        EXPECT_EQ(c.log, rig.Log()) << c.flags << " " << c.code;
        EXPECT_EQ(nullptr, rig.p->pendingEvents);
    }
}

TEST(KeyInput, EnterWithoutAFocusedButtonChangesNothing)
{
    Rig rig;
    ASSERT_TRUE(rig.Load(TwoButtons(), 200, 100));
    DisplayNode* first = rig.At(1);
    ASSERT_NE(nullptr, first);
    // Before any navigation key: normal mode, no object gets keys.
    EXPECT_EQ(1, rig.Press(KEY_ENTER));
    EXPECT_EQ("", rig.Log());
    EXPECT_EQ(BUTTON_UP, first->buttonState);
    EXPECT_EQ(FOCUS_MODE_NORMAL, rig.F()->mode);
    // In navigation mode with nothing focused.
    Focus_SetMode(rig.F(), FOCUS_MODE_NAVIGATION, false);
    EXPECT_EQ(1, rig.Key(KEY_ENTER, PLAYER_KEY_PRESS));
    EXPECT_EQ(1, rig.Key(KEY_ENTER, PLAYER_KEY_UP));
    EXPECT_EQ("", rig.Log());
    EXPECT_EQ(BUTTON_UP, first->buttonState);
    EXPECT_EQ(nullptr, rig.Focused());
    EXPECT_TRUE(rig.host.Errors().empty());
}

TEST(KeyInput, EnterPressesAndReleasesTheFocusedButton)
{
    Rig rig;
    ASSERT_TRUE(rig.Load(TwoButtons(), 200, 100));
    EXPECT_EQ(1, rig.Press(KEY_TAB));
    DisplayNode* b = rig.At(1);
    ASSERT_EQ(b, rig.Focused());
    EXPECT_EQ("o", rig.Log());
    EXPECT_EQ(BUTTON_OVER, b->buttonState);
    ASSERT_NE(nullptr, b->firstChild->nextSibling);  // the over shape came

    EXPECT_EQ(1, rig.Key(KEY_ENTER, PLAYER_KEY_DOWN));
    EXPECT_EQ("o", rig.Log());
    EXPECT_EQ(1, rig.Key(KEY_ENTER, PLAYER_KEY_PRESS));
    EXPECT_EQ("od", rig.Log());
    EXPECT_EQ(BUTTON_DOWN, b->buttonState);
    EXPECT_EQ(FOCUS_STATE_DOWN, rig.F()->focusState);
    EXPECT_EQ(1, rig.Key(KEY_ENTER, PLAYER_KEY_UP));
    EXPECT_EQ("odu", rig.Log());
    EXPECT_EQ(BUTTON_OVER, b->buttonState);
    EXPECT_EQ(b, rig.Focused());

    // A whole stroke, then the focus moves on: the old button rolls out
    // before the new one rolls over.
    EXPECT_EQ(1, rig.Press(KEY_ENTER));
    EXPECT_EQ("odudu", rig.Log());
    EXPECT_EQ(1, rig.Press(KEY_TAB));
    EXPECT_EQ("odudu-O", rig.Log());
    EXPECT_EQ(rig.At(2), rig.Focused());
    EXPECT_EQ(BUTTON_UP, b->buttonState);
    EXPECT_EQ(nullptr, b->firstChild->nextSibling);
    EXPECT_TRUE(rig.host.Errors().empty());
}

TEST(KeyInput, EnterOnAFocusedFieldAsksTheHostForText)
{
    // Frame 1 makes the field numeric through fscommand2.
    B m = B::Movie(4, {0, 4000, 0, 2000}, 0x0C00, 2);
    B field;
    field.U16(50).PutRect({0, 2000, 0, 400});
    field.U16(EDIT_HAS_TEXT).String("v").String("hello");
    m.Tag(B::TagDefineEditText, field);
    B::Place at;
    at.depth = 1;
    at.id = 50;
    m.PlaceObject2(at).ShowFrame();
    A numeric;
    numeric.Push({"r", "Numeric", "v", "setinputtexttype", 3}).Op(A::ActFsCommand2).Op(A::ActSetVariable);
    m.DoAction(numeric.Op(A::ActStop)).ShowFrame().End();
    Rig rig;
    ASSERT_TRUE(rig.Load(m.Finish(), 200, 100));
    rig.Step();
    EXPECT_EQ("1", rig.Var("r"));
    EXPECT_EQ(1, rig.Press(KEY_TAB));
    DisplayNode* node = rig.At(1);
    ASSERT_NE(nullptr, node);
    ASSERT_EQ(node, rig.Focused());
    EXPECT_EQ(FOCUS_STATE_EDITING, rig.F()->focusState);
    rig.host.ClearCalls();
    // Arrows are left to navigation; other keys reach the field, Enter asks.
    EXPECT_EQ(1, rig.Press('5'));
    EXPECT_EQ(0u, rig.host.CountCalls(0x70));
    EXPECT_EQ(1, rig.Press(KEY_ENTER));
    std::vector<FakeHostCall> asks = rig.host.CallsTo(0x70);
    ASSERT_EQ(1u, asks.size());
    EXPECT_EQ("hello", std::string(asks[0].Str(0), asks[0].args[1]));
    EXPECT_EQ(0x04u, asks[0].args[3]);  // numeric input
    EXPECT_EQ(node->editText, rig.p->inputField);
    EXPECT_EQ(node, rig.Focused());
}

TEST(KeyInput, AYieldingRollOutQueuesThePressAndTheNextStepCompletesIt)
{
    // The first button's roll-out counts far enough to yield, then logs.
    A slow = CountThen(100000, Append("z"));
    B m = B::Movie(4, {0, 4000, 0, 2000}, 0x0C00, 1);
    m.DefineRectShape(99, {0, 20, 0, 20}, {0, 0, 255});
    m.DefineRectShape(100, {0, 800, 0, 800}, {255, 0, 0});
    m.Tag(B::TagDefineButton2, Button2(200, {{0x0F, 100, 1}, {0x06, 99, 2}},
                                       {{kCondOverIn, Append("a")}, {kCondOverOut, slow}}));
    m.Tag(B::TagDefineButton2, LetterButton(201, 100, 99, {{kCondOverIn, "b"}}));
    m.PlaceObject2(PlaceAt(1, 200, 400, 400)).PlaceObject2(PlaceAt(2, 201, 2400, 400));
    m.DoAction(A().Op(A::ActStop)).ShowFrame().End();

    Rig rig;
    ASSERT_TRUE(rig.Load(m.Finish(), 200, 100));
    EXPECT_EQ(1, rig.Press(KEY_TAB));
    EXPECT_EQ("a", rig.Log());
    FakeClock_SetMsPerRead(1);
    // Down, press (cut short: continues later), up.
    EXPECT_EQ(KEY_CONTINUES, rig.Press(KEY_TAB));
    EXPECT_EQ("a", rig.Log());
    EXPECT_EQ(nullptr, rig.Focused());
    EXPECT_EQ(BUTTON_UP, rig.At(2)->buttonState);
    ASSERT_NE(nullptr, rig.p->pendingEvents);
    EXPECT_EQ(INPUT_EVENT_KEY_PRESS, rig.p->pendingEvents->type);
    EXPECT_EQ(3, rig.p->pendingEvents->id);
    for (int i = 0; i < 20 && rig.Focused() == nullptr; ++i)
        rig.Step();
    EXPECT_EQ("azb", rig.Log());
    EXPECT_EQ(rig.At(2), rig.Focused());
    EXPECT_EQ(nullptr, rig.p->pendingEvents);
    EXPECT_TRUE(rig.host.Errors().empty());
}

TEST(KeyInput, TheFocusRectangleIsDrawnAroundTheFocusedButton)
{
    Rig rig;
    ASSERT_TRUE(rig.Load(GridMovie(100, 100, {{20, 20, 40, 40}}), 100, 100));
    EXPECT_EQ(kRed, rig.Pixel(40, 40));
    EXPECT_EQ(kRed, rig.Pixel(21, 40));
    EXPECT_EQ(1, rig.Press(KEY_TAB));
    rig.Step();
    // Three-pixel bars inside the hit bounds, yellow.
    for (int32_t x : {20, 21, 22})
        EXPECT_EQ(kYellow, rig.Pixel(x, 40)) << x;
    EXPECT_EQ(kYellow, rig.Pixel(40, 21));
    EXPECT_EQ(kYellow, rig.Pixel(58, 40));
    EXPECT_EQ(kYellow, rig.Pixel(40, 58));
    EXPECT_EQ(kRed, rig.Pixel(40, 40));
    EXPECT_EQ(kRed, rig.Pixel(24, 40));
    EXPECT_EQ(kWhite, rig.Pixel(10, 40));

    // Hidden by _focusrect, the rectangle goes at the next redraw.
    rig.p->driverHooks->focusShowRect(rig.p, false);
    rig.Step();
    EXPECT_EQ(kRed, rig.Pixel(21, 40));
    EXPECT_EQ(0, rig.p->driverHooks->focusRectShown(rig.p));
}
