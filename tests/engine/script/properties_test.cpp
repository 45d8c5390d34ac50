// Clip properties: round trips through the matrix and colour transform,
// the bounds properties, renaming, and the indexes that read as undefined.
#include <gtest/gtest.h>

#include <math.h>

#include <string>

#include "engine/core/player_error.h"
#include "engine/script/conversions.h"
#include "engine/script/properties.h"
#include "engine/script/str.h"
#include "engine/swf/fixed.h"
#include "engine/swf/trig.h"
#include "tests/engine/script/script_test_kit.h"

namespace {

// Clip "box" (sprite 4) shows a 200 x 100 pixel rectangle at (0, 0).
SwfBytes BoxMovie()
{
    // The sprite's own timeline is one frame that places character 1, so box has something to
    // measure. The shape itself is defined later in the outer movie, ahead of the sprite.
    SwfBuilder inner;
    SwfBuilder::Place shape;
    shape.depth = 1;
    shape.id = 1;
    inner.PlaceObject2(shape).ShowFrame().End();
    SwfBuilder movie = SwfBuilder::Movie(4, {0, 3520, 0, 4160}, 0x0C00, 1);
    // Rectangles list xmin, xmax, ymin, ymax in twips, 20 to the pixel: 4000 / 20 = 200 pixels
    // wide and 2000 / 20 = 100 high. The bounds test depends on these numbers.
    movie.DefineRectShape(1, {0, 4000, 0, 2000}, {255, 0, 0});
    movie.DefineSprite(4, 1, inner);
    SwfBuilder::Place box;
    box.depth = 1;
    box.id = 4;
    box.name = "box";
    movie.PlaceObject2(box).ShowFrame().End();
    return movie.Finish();
}

// Every test gets a new fixture and so a new player. box points into that player and is valid only
// while kit lives.
struct PropFixture : ::testing::Test {
    ScriptKit kit;
    Sprite* box = nullptr;
    int detached = 0;

    void SetUp() override
    {
        ASSERT_TRUE(kit.Load(BoxMovie()));
        box = kit.Child(nullptr, "box");
        ASSERT_NE(nullptr, box);
        // The hook is a plain function pointer, so its lambda can't capture the fixture. A static
        // pointer reaches the counter instead, and is set again here because each test has its own
        // fixture object. The player already points at kit.hooks, so a hook replaced after loading
        // still takes effect.
        static int* detachedCount;
        detachedCount = &detached;
        kit.hooks.focusNotifyDetached = [](Player*, DisplayNode*) { (*detachedCount)++; };
    }

    // Reads a property that must come back as a number. The number is 32.32 fixed point, which
    // DoubleOf divides by 2^32, and it is copied out before the value is reset.
    double Get(int32_t index)
    {
        ScriptValue v;
        ScriptValue_Init(&v);
        EXPECT_TRUE(Prop_Get(kit.p, box, index, &v));
        EXPECT_EQ(SCRIPT_NUMBER, v.type);
        double d = DoubleOf(v.payload.number);
        ScriptValue_Reset(&v);
        return d;
    }
    // Takes the numeric path into the setter. Tests that need a string go through
    // Prop_SetFromValue instead.
    void Set(int32_t index, double value)
    {
        Num n = NumOf(value);
        Prop_Set(kit.p, box, index, &n);
    }
    // Gives the live matrix, so a test can check the raw 16.16 entries or write them without going
    // through a property.
    Matrix& M() { return box->node->matrix; }
};

TEST_F(PropFixture, PositionsAreWholeTwips)
{
    // 10.52 pixels are 210.4 twips. The matrix holds 210, which reads back as 210 / 20 = 10.5, so
    // the property does not return the exact number it was given.
    Set(PROP_X, 10.52);
    EXPECT_EQ(210, M().tx);
    EXPECT_DOUBLE_EQ(10.5, Get(PROP_X));
    Set(PROP_Y, -3);
    EXPECT_EQ(-60, M().ty);
    EXPECT_DOUBLE_EQ(-3, Get(PROP_Y));
    EXPECT_TRUE(box->node->flags & NODE_SCRIPT_TRANSFORMED);
    // A value that is no number converts strictly: -infinity, the Part's
    // result for _x = "abc".
    ScriptValue text;
    ScriptValue_Init(&text);
    ScriptValue_SetString(&text, kit.Heap(), (char*)"abc", true);
    // The player asks for this mode through a hook that reads the flag at the time of the call, so
    // it has to be set before the property is written.
    kit.swf4 = true;
    Prop_SetFromValue(kit.p, box, PROP_X, &text);
    // The lowest int32 stands in for -infinity, which no twip count can hold.
    EXPECT_EQ((int32_t)0x80000000, M().tx);
    ScriptValue_Reset(&text);
}

TEST_F(PropFixture, AlphaIsAClampedMultiplier)
{
    EXPECT_DOUBLE_EQ(100, Get(PROP_ALPHA));
    // Alpha is a percentage stored with 256 as one: 50 * 256 / 100 = 128. Any multiplier other
    // than 256 needs CXFORM_HAS_MUL.
    Set(PROP_ALPHA, 50);
    EXPECT_EQ(128, box->node->cxform.pairs[CXFORM_ALPHA].mul);
    EXPECT_EQ(CXFORM_HAS_MUL, box->node->cxform.flags);
    EXPECT_DOUBLE_EQ(50, Get(PROP_ALPHA));
    // 20000 percent would be 51200, beyond a signed 16-bit multiplier, so it stops at 32767. The
    // negative case stops at -32768 in the same way instead of wrapping.
    Set(PROP_ALPHA, 20000);
    EXPECT_EQ(32767, box->node->cxform.pairs[CXFORM_ALPHA].mul);
    Set(PROP_ALPHA, -20000);
    EXPECT_EQ(-32768, box->node->cxform.pairs[CXFORM_ALPHA].mul);
    Set(PROP_ALPHA, 100);
    EXPECT_EQ(256, box->node->cxform.pairs[CXFORM_ALPHA].mul);
    EXPECT_EQ(0, box->node->cxform.flags) << "back to the identity";
}

TEST_F(PropFixture, ScalesKeepTheirColumnsAngle)
{
    Set(PROP_XSCALE, 100);
    EXPECT_EQ(0x10000, M().a) << "within 16 units nothing changes";
    Set(PROP_ROTATION, 30);
    // The angle is taken from the matrix, not from the property, so the later checks don't depend
    // on the rotation getter. The result is in degrees with 16 fraction bits, hence the division
    // by 65536.
    int32_t angle = Fixed_Atan2Deg(M().b, M().a, 16, 16);
    EXPECT_NEAR(30.0, angle / 65536.0, 0.01);
    Set(PROP_XSCALE, 50);
    // The x scale is the length of the column (a, b). At 30 degrees neither entry alone is 0.5,
    // only their hypotenuse is.
    EXPECT_NEAR(0.5, hypot(M().a, M().b) / 65536.0, 0.001);
    // The tolerance of 8 units is about 0.0001 degree, which leaves room only for rounding in the
    // two entries.
    EXPECT_NEAR(angle, Fixed_Atan2Deg(M().b, M().a, 16, 16), 8);
    EXPECT_NEAR(50, Get(PROP_XSCALE), 0.01);
    // The getter has to give the same scale in both interpreter modes.
    kit.swf4 = true;
    EXPECT_NEAR(50, Get(PROP_XSCALE), 0.01);
    kit.swf4 = false;
    Set(PROP_YSCALE, 200);
    // The y scale is the length of the other column, (c, d), so 200 percent gives 2.0.
    EXPECT_NEAR(2.0, hypot(M().c, M().d) / 65536.0, 0.001);
    // A zero scale keeps the smallest column, so the matrix stays usable.
    Set(PROP_XSCALE, 0);
    EXPECT_LE(abs(M().a) + abs(M().b), 2);
    // The OR is zero only if both entries are. One surviving unit is enough to pass.
    EXPECT_NE(0, M().a | M().b);
}

TEST_F(PropFixture, RotationKeepsASkew)
{
    M().c = 0x8000;  // x leans into y by half a unit
    // Skew is the angle of the y column less that of the x column. Here it is atan2(-0.5, 1) - 0,
    // about -26.57 degrees. After the turn the columns stand near 63.43 and 90 degrees, and the
    // difference is the same.
    int32_t skew = Fixed_Atan2Deg(-M().c, M().d, 16, 16) - Fixed_Atan2Deg(M().b, M().a, 16, 16);
    Set(PROP_ROTATION, 90);
    EXPECT_NEAR(90.0, Get(PROP_ROTATION), 0.01);
    int32_t after = Fixed_Atan2Deg(-M().c, M().d, 16, 16) - Fixed_Atan2Deg(M().b, M().a, 16, 16);
    EXPECT_NEAR(skew / 65536.0, after / 65536.0, 0.05);
    // The y column starts at about 73271 units, or 1.118 in 16.16. The turn may change its
    // direction but not this length, give or take 64 units of rounding.
    EXPECT_NEAR(hypot(0x8000, 0x10000), hypot(M().c, M().d), 64.0) << "the column keeps its length";
}

TEST_F(PropFixture, BoundsFollowTheClipsMatrix)
{
    EXPECT_DOUBLE_EQ(200, Get(PROP_WIDTH));
    EXPECT_DOUBLE_EQ(100, Get(PROP_HEIGHT));
    Set(PROP_XSCALE, 50);
    EXPECT_DOUBLE_EQ(100, Get(PROP_WIDTH));
    // The turn swaps the sides of the scaled box. Both are 100 by now, 200 * 0.5 and 100, so width
    // and height should each stay at 100 apart from rounding in the rotated entries.
    Set(PROP_ROTATION, 90);
    EXPECT_NEAR(100, Get(PROP_WIDTH), 0.1);
    EXPECT_NEAR(100, Get(PROP_HEIGHT), 0.1);
}

TEST_F(PropFixture, VisibilityFramesAndIdentity)
{
    Set(PROP_VISIBLE, 0);
    EXPECT_FALSE(box->node->flags & NODE_VISIBLE);
    // Hiding a clip sends the focus notice once. The second write of 0 finds the flag already
    // clear and must not send it again.
    EXPECT_EQ(1, detached);
    Set(PROP_VISIBLE, 0);
    EXPECT_EQ(1, detached) << "no change, no notice";
    Set(PROP_VISIBLE, 1);
    EXPECT_TRUE(box->node->flags & NODE_VISIBLE);
    EXPECT_DOUBLE_EQ(1, Get(PROP_CURRENTFRAME));
    EXPECT_DOUBLE_EQ(1, Get(PROP_TOTALFRAMES));
    EXPECT_DOUBLE_EQ(1, Get(PROP_FRAMESLOADED));
    Set(PROP_CURRENTFRAME, 7);  // read-only
    EXPECT_DOUBLE_EQ(1, Get(PROP_CURRENTFRAME));
    // The fraction is dropped, not rounded: 12.7 is stored as 12.
    Set(PROP_SOUNDBUFTIME, 12.7);
    EXPECT_EQ(12, kit.p->soundBufferTime);
    Set(PROP_HIGHQUALITY, 0);
    EXPECT_EQ(0, kit.p->quality);
    // Level 2 sets both quality and bestQuality to 1, and the property then reads as 1 and not as
    // the 2 that was written.
    Set(PROP_HIGHQUALITY, 2);
    EXPECT_EQ(1, kit.p->quality);
    EXPECT_EQ(1, kit.p->bestQuality);
    EXPECT_DOUBLE_EQ(1, Get(PROP_HIGHQUALITY));

    ScriptValue v;
    ScriptValue_Init(&v);
    ASSERT_TRUE(Prop_Get(kit.p, box, PROP_TARGET, &v));
    EXPECT_EQ("/box", ScriptKit::Text(v));
    ASSERT_TRUE(Prop_Get(kit.p, box, PROP_NAME, &v));
    EXPECT_EQ("box", ScriptKit::Text(v));
    ASSERT_TRUE(Prop_Get(kit.p, box, PROP_URL, &v));
    EXPECT_EQ("", ScriptKit::Text(v));
    for (int32_t index : {-1, 14, 19, 1000}) {
        // A number is put in first, so the check for undefined shows that Prop_Get overwrites the
        // value even when it returns false.
        ScriptValue_SetInt(&v, 5);
        EXPECT_FALSE(Prop_Get(kit.p, box, index, &v)) << index;
        EXPECT_EQ(SCRIPT_UNDEFINED, v.type);
        Prop_SetFromValue(kit.p, box, index, &v);  // ignored
    }
    // This has to come before the calls with a null clip, because those do report an error. Up to
    // here a bad index must have been silent.
    EXPECT_TRUE(kit.host.Errors().empty());
    EXPECT_FALSE(Prop_Get(kit.p, nullptr, PROP_X, &v));
    Prop_SetFromValue(kit.p, nullptr, PROP_X, &v);
    // Error 5 is reported once per call into the player.
    EXPECT_EQ(std::vector<int32_t>{PLAYER_ERR_SCRIPT_PROCESSING}, kit.host.Errors());
    ScriptValue_Reset(&v);
}

TEST_F(PropFixture, RenamingRebuildsCachedPaths)
{
    VarEntry* x = ScriptObject_SetVariableString(&box->variables, "x", "1", false);
    ASSERT_NE(nullptr, x);
    EXPECT_STREQ("_level0/box:x", x->value.path);
    // Asking for the slash path before the rename gives the clip a path to cache. Without it the
    // later check of cachedSlashPath could pass with nothing ever cached.
    EXPECT_EQ("/box", OwnedText(Path_GetClipPath(kit.p, box, '/')));
    // The hook can't capture, so it writes to a static. A static outlives the test, so it is
    // cleared by hand before use.
    static Sprite* forgotten;
    forgotten = nullptr;
    kit.hooks.forgetContextClip = [](Player*, Sprite* clip) { forgotten = clip; };
    ScriptValue name;
    ScriptValue_Init(&name);
    ScriptValue_SetString(&name, kit.Heap(), (char*)"crate", true);
    Prop_SetFromValue(kit.p, box, PROP_NAME, &name);
    ScriptValue_Reset(&name);
    EXPECT_EQ(box, forgotten);
    EXPECT_STREQ("crate", box->node->name);
    // The rename only drops the cached path and leaves the entry without one. The next write to
    // the variable builds it again.
    EXPECT_EQ(nullptr, x->value.path);
    EXPECT_EQ(nullptr, box->node->cachedSlashPath);
    // The name differs in case but finds the same entry, so x itself gets the new path. That path
    // keeps the entry's own spelling, "x".
    ScriptObject_SetVariableString(&box->variables, "X", "2", false);
    EXPECT_STREQ("_level0/crate:x", x->value.path);
    EXPECT_EQ(box, Path_ResolveClip(kit.p, nullptr, "/crate"));
}

}  // namespace

namespace {

// While a movie streams in, _framesloaded counts its complete frames.
TEST(FramesLoaded, CountsCompleteFramesWhileStreaming)
{
    ScriptKit kit;
    SwfBuilder prefix = SwfBuilder::Movie(4, {0, 3520, 0, 4160}, 0x0C00, 3);
    prefix.ShowFrame();
    // The size at this point is the offset where the first frame ends. It is noted before the
    // other two frames are added, and is used below to split the finished bytes.
    size_t firstFrameEnd = prefix.size();
    SwfBytes swf = prefix.ShowFrame().ShowFrame().End().Finish();
    MovieInstance* level = Player_GetOrCreateLevel(kit.p, 7, false);
    ASSERT_NE(nullptr, level);
    kit.p->hostContext->strictTags = 0;  // stream-fed data arrives in pieces
    // The extra byte cuts into the second ShowFrame tag, which takes two bytes. A frame whose end
    // tag is only partly here must not count, so the result stays at 1.
    ASSERT_TRUE(Movie_ReceiveData(level, swf.data(), (int32_t)firstFrameEnd + 1, false, true));
    ScriptValue v;
    ScriptValue_Init(&v);
    ASSERT_TRUE(Prop_Get(kit.p, &level->sprite, PROP_FRAMESLOADED, &v));
    EXPECT_DOUBLE_EQ(1, DoubleOf(v.payload.number));
    // The second piece starts at the byte where the first one stopped, so the two add up to the
    // whole movie with no gap or overlap.
    ASSERT_TRUE(Movie_ReceiveData(level, swf.data() + firstFrameEnd + 1,
                                  (int32_t)(swf.size() - firstFrameEnd - 1), false, true));
    ASSERT_TRUE(Prop_Get(kit.p, &level->sprite, PROP_FRAMESLOADED, &v));
    EXPECT_DOUBLE_EQ(3, DoubleOf(v.payload.number));
    ScriptValue_Reset(&v);
    kit.p->hostContext->strictTags = 1;
}

}  // namespace
