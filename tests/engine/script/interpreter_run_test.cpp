// Slicing, clips destroyed by their own lists, corrupt action streams,
// Call nesting and "Event@" labels.
#include "interpreter_kit.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/host_context.h"
#include "engine/core/player_error.h"
#include "engine/core/player_levels.h"
#include "engine/core/watchdog.h"
#include "engine/swf/movie.h"
#include "engine/swf/sprite.h"
#include "engine/script/action_ctx.h"
#include "engine/script/interpreter.h"

namespace {

// while (i < n) i = i + 1, under SetTarget target (empty: none), with
// "kept" left on the stack across the loop and stored as m afterwards.
SwfActions CountingLoop(int n, const std::string& target)
{
    A list;
    if (!target.empty())
        list.SetTarget(target);
    // The first SetVariable takes only "i" and 0, the top two values. "m" and "kept" stay beneath
    // them until the SetVariable after the loop.
    list.Push({"m", "kept", "i", 0}).Op(A::ActSetVariable);
    size_t top = list.Here();
    // Less followed by Not turns "go on while i < n" into a branch that leaves the loop: at i = n
    // Less gives false, Not gives true, and the If jumps.
    list.Push({"i"}).Op(A::ActGetVariable).Push({n}).Op(A::ActLess).Op(A::ActNot);
    // The branch is written with distance 0 first; its offset is kept so that PatchBranch can fill
    // in the distance once the end of the loop is known.
    size_t exitBranch = list.Here();
    list.If(0);
    // The first "i" is the name to write and waits on the stack while the second is replaced by
    // its value and incremented. Each pass therefore leaves the stack as deep as it found it.
    list.Push({"i", "i"}).Op(A::ActGetVariable).Op(A::ActIncrement).Op(A::ActSetVariable);
    size_t back = list.Here();
    list.Jump(0);
    list.PatchBranch(back, top);
    list.PatchBranch(exitBranch, list.Here());
    // Takes the "m" and "kept" pushed before the loop. Had a pass or a yield left a value behind
    // or taken one away, something else would be stored here.
    list.Op(A::ActSetVariable);
    return list;
}

SwfBuilder::Place Named(uint16_t depth, uint16_t id, const char* name)
{
    SwfBuilder::Place place;
    place.depth = depth;
    place.id = id;
    place.name = std::string(name);
    return place;
}

// With the clock moving 1 ms per read, 100000 passes do not fit into one slice. A wrong resume
// point would show as another count than 100000, a disturbed stack as a missing "kept".
TEST(InterpreterSlices, LongLoopYieldsAndEndsExactly)
{
    InterpKit kit;
    SwfBuilder m = SwfBuilder::Movie(4);
    m.DefineSprite(1, 1, SwfBuilder().ShowFrame().End());
    m.PlaceObject2(Named(1, 1, "c"));
    m.DoAction(CountingLoop(100000, "c").Op(A::ActStop)).ShowFrame().End();
    ASSERT_TRUE(kit.Load(m.Finish()));
    FakeClock_SetMsPerRead(1);
    std::vector<uint16_t> statuses;
    // m is written only after the loop, so its appearance marks the end of the list. The bound of
    // 20 steps keeps a list that never ends from hanging the test.
    for (int i = 0; i < 20 && kit.Var("/c:m") != "kept"; ++i)
        statuses.push_back(kit.Step());
    // Must hold before statuses[0] is read, and proves that the list took more than one step.
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(PLAYER_STEP_YIELDED, statuses[0]);
    EXPECT_EQ("100000", kit.Var("/c:i"));
    EXPECT_EQ("kept", kit.Var("/c:m"));
    // The target has to survive the yields too: after a resume on the root, i would turn up here
    // instead of in c.
    EXPECT_EQ("(none)", kit.Var("i"));
    EXPECT_EQ(0, kit.p->valueCount);
    EXPECT_TRUE(kit.host.Errors().empty());
}

TEST(InterpreterSlices, EndlessLoopIsStuckInItsSixthSlice)
{
    InterpKit kit;
    SwfBuilder m = SwfBuilder::Movie(4);
    // A jump record is five bytes: the code, two of length and two of distance. The distance
    // counts from the end of the record, so -5 lands on the jump itself.
    m.DoAction(A().Jump(-5)).ShowFrame();
    m.DoAction(A().Push({"after", 1}).Op(A::ActSetVariable)).ShowFrame().End();
    ASSERT_TRUE(kit.Load(m.Finish()));
    FakeClock_SetMsPerRead(1);
    int slices = 0;
    while (kit.ErrorCount(PLAYER_ERR_SCRIPT_STUCK) == 0 && slices < 20) {
        uint16_t status = kit.Step();
        slices++;
        // The status is checked only for slices that did not raise the error: the first five must
        // yield, and the sixth is judged by its error alone.
        if (kit.ErrorCount(PLAYER_ERR_SCRIPT_STUCK) == 0) {
            EXPECT_EQ(PLAYER_STEP_YIELDED, status) << slices;
        }
    }
    EXPECT_EQ(6, slices);
    // Further steps must neither raise the error again nor reach the second frame, whose list
    // would set "after".
    for (int i = 0; i < 5; ++i)
        kit.Step();
    EXPECT_EQ(1u, kit.ErrorCount(PLAYER_ERR_SCRIPT_STUCK));
    EXPECT_EQ("(none)", kit.Var("after"));
    EXPECT_TRUE(kit.p->stuck);
}

// A nonzero abortWord ends the step before the first assignment takes effect. The list is not
// lost: with the word cleared, the next step runs it and sets both variables.
TEST(InterpreterSlices, AbortWordStopsAndTheListResumesNextStep)
{
    InterpKit kit;
    ASSERT_TRUE(kit.Load(OneFrame(A().Push({"a", 1}).Op(A::ActSetVariable).Push({"b", 2}).Op(A::ActSetVariable))));
    kit.p->abortWord = 1;
    uint16_t status = kit.Step();
    EXPECT_EQ(PLAYER_STEP_ABORTED, status);
    EXPECT_EQ("(none)", kit.Var("a"));
    kit.p->abortWord = 0;
    kit.Step();
    EXPECT_EQ("1", kit.Var("a"));
    EXPECT_EQ("2", kit.Var("b"));
    EXPECT_TRUE(kit.host.Errors().empty());
}

// A Push whose last string is read by the GetVariable after it: a slice
// ending between the two (the Push is the 501st action, the clock far on
// at the check) leaves the name on the stack for the next step; both ways
// read the same variable, by plain name, in another case, by path or none.
TEST(InterpreterSlices, NameReadAfterItsPushSurvivesAYieldBetweenThem)
{
    // The last name does not exist. Reading it gives empty text, which is still stored, so r
    // exists and the loop below ends in that case as well.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {{"x", "7"}, {"X", "7"}, {"/:x", "7"}, {"none", ""}};
    for (const auto& c : cases) {
        for (bool yield : {false, true}) {
            InterpKit kit;
            A list;
            list.Push({"x", 7}).Op(A::ActSetVariable);
            // Two actions set x, and 249 push and pop pairs add 498 more, which makes 500. The
            // Push of "r" and the name is then the 501st. Each pair leaves the stack empty, so the
            // filler does not change the count read into waiting.
            for (int i = 0; yield && i < 249; ++i)
                list.Push({1}).Op(A::ActPop);
            list.Push({"r", c.name}).Op(A::ActGetVariable).Op(A::ActSetVariable);
            ASSERT_TRUE(kit.Load(OneFrame(list)));
            // Set after Load so that it is the script's run that sees the clock leap by 2000 ms at
            // each read.
            FakeClock_SetMsPerRead(2000);
            std::vector<uint16_t> statuses;
            int32_t waiting = -1;  // values on the stack after the first step
            for (int i = 0; i < 5 && kit.Var("r") == "(none)"; ++i) {
                statuses.push_back(kit.Step());
                if (i == 0)
                    waiting = kit.p->valueCount;
            }
            FakeClock_SetMsPerRead(0);
            ASSERT_FALSE(statuses.empty());
            // With a yield both "r" and the name are still on the stack after the first step;
            // without one the list has already consumed them.
            EXPECT_EQ(yield ? 2 : 0, waiting) << c.name;
            EXPECT_EQ(yield ? 2u : 1u, statuses.size()) << c.name;
            EXPECT_EQ(yield, statuses[0] == PLAYER_STEP_YIELDED) << c.name;
            EXPECT_EQ(c.expected, kit.Var("r")) << c.name << " " << yield;
            EXPECT_EQ(0, kit.p->valueCount) << c.name;
            EXPECT_TRUE(kit.host.Errors().empty());
        }
    }
}

// --- clips destroyed by their own lists ---

TEST(InterpreterClips, DuplicateRemovingItselfStopsItsList)
{
    // The clip c and its copy d run the same list. RemoveSprite of the empty path means the clip
    // itself: c, placed by the timeline at depth 1, stays and goes on to set x, while d, cloned at
    // 16384, is gone and its list must not go on.
    InterpKit kit;
    SwfBuilder m = SwfBuilder::Movie(4);
    SwfBuilder sprite;
    sprite.DoAction(A().Push({""}).Op(A::ActRemoveSprite).Push({"x", 1}).Op(A::ActSetVariable)).ShowFrame().End();
    m.DefineSprite(1, 1, sprite);
    m.PlaceObject2(Named(1, 1, "c"));
    m.DoAction(A().Push({"c", "d", 16384}).Op(A::ActCloneSprite).Op(A::ActStop)).ShowFrame().End();
    ASSERT_TRUE(kit.Load(m.Finish()));
    kit.Step();
    kit.Step();
    EXPECT_EQ("1", kit.Var("/c:x"));
    EXPECT_EQ("(none)", kit.Var("/d:x"));
    EXPECT_FALSE(kit.p->dead);
}

// c exists from the root's second frame on. Its list targets the parent and sends it back to the
// first frame, where c is not placed, so the clip is removed while its own list is running.
TEST(InterpreterClips, ParentGoingBackRemovesTheRunningChild)
{
    InterpKit kit;
    SwfBuilder m = SwfBuilder::Movie(4);
    SwfBuilder sprite;
    sprite.DoAction(A().SetTarget("..").Op(A::ActPreviousFrame).Push({"x", 1}).Op(A::ActSetVariable))
        .ShowFrame()
        .End();
    m.DefineSprite(1, 1, sprite);
    m.ShowFrame();
    m.PlaceObject2(Named(1, 1, "c"));
    m.ShowFrame().End();
    ASSERT_TRUE(kit.Load(m.Finish()));
    for (int i = 0; i < 3; ++i)
        kit.Step();
    // The target was "..", so an assignment made after the removal would have landed on the root,
    // which is where this looks.
    EXPECT_EQ("(none)", kit.Var("x"));
    EXPECT_FALSE(kit.p->dead);
}

// --- corrupt action streams: exactly sized, used in place ---

struct CorruptCase {
    const char* name;
    // Placed last in the movie with nothing behind it, so a read past the body also leaves the
    // buffer.
    SwfBytes tail;  // the last DoAction's body, at the very end of the data
};

TEST(InterpreterCorrupt, StreamsEndingBadlyRaiseError3)
{
    // Lengths and distances are little-endian: 0xFF, 0x7F claims 32767 bytes where one is left. In
    // the two push cases the record is 3 bytes long, so the string's terminator, or half of the
    // four-byte number, lies outside the record though still inside the data. The last jump goes
    // 32768 bytes back, to before the start of this small movie.
    const CorruptCase cases[] = {
        {"length past the end", {0x96, 0xFF, 0x7F, 0}},
        {"code >= 0x80 last", {0x96}},
        {"goto of length 0 at the end", {0x81, 0, 0}},
        {"set target without terminator", {0x8B, 3, 0, 'a', 'b', 'c'}},
        {"get url without terminator", {0x83, 4, 0, 'a', 0, 'b', 'c'}},
        {"push item past its record", {0x96, 3, 0, 0, 'a', 'b', 0}},
        {"push number past its record", {0x96, 3, 0, 1, 0, 0, 0, 0, 0}},
        {"jump past the end", {0x99, 2, 0, 0x10, 0}},
        {"jump to -1", {0x99, 2, 0, 0x00, 0x80}},
    };
    for (const CorruptCase& c : cases) {
        InterpKit kit;
        SwfBuilder m = SwfBuilder::Movie(4);
        // A complete first frame comes before the bad tag, so the movie loads and the error arises
        // while stepping.
        m.ShowFrame();
        m.Tag(SwfBuilder::TagDoAction, c.tail);
        // No End tag is added, since its bytes would follow the tail and give an overlong read
        // something to land on.
        SwfBytes bytes = m.Finish();
        ASSERT_TRUE(kit.Load(bytes, 0)) << c.name;
        for (int i = 0; i < 3 && !kit.p->dead; ++i)
            kit.Step();
        // The error is to be reported once, not again for each level of parsing that gives up, and
        // the player is dead afterwards.
        EXPECT_EQ(1u, kit.ErrorCount(PLAYER_ERR_CORRUPT_SWF)) << c.name;
        EXPECT_TRUE(kit.p->dead) << c.name;
    }
}

// --- Call ---

TEST(InterpreterCall, FrameWithoutActionsGoesOn)
{
    InterpKit kit;
    SwfBuilder m = SwfBuilder::Movie(4);
    // Frames are counted from 1 here, so "2" is the frame after this one, which has no DoAction.
    // Stop keeps the root on this frame. Calling a frame without actions must return to the list,
    // or "after" would stay unset.
    m.DoAction(A().Op(A::ActStop).Push({"2"}).Record(A::ActCall, SwfBytes{}).Push({"after", 1}).Op(A::ActSetVariable)).ShowFrame();
    m.ShowFrame().End();
    ASSERT_TRUE(kit.Load(m.Finish()));
    kit.Step();
    EXPECT_EQ("1", kit.Var("after"));
}

TEST(InterpreterCall, CalledFrameRunsAndTheCallerKeepsItsTarget)
{
    InterpKit kit;
    SwfBuilder m = SwfBuilder::Movie(4);
    m.DefineSprite(1, 1, SwfBuilder().ShowFrame().End());
    m.PlaceObject2(Named(1, 1, "c"));
    // The path "/:2" names a frame of the root, although the caller's target is c. The called list
    // therefore sets z on the root, and once it returns y must still go to c.
    m.DoAction(A().Op(A::ActStop).SetTarget("/c").Push({"/:2"}).Record(A::ActCall, SwfBytes{}).Push({"y", 2}).Op(A::ActSetVariable))
        .ShowFrame();
    m.DoAction(A().Push({"z", 3}).Op(A::ActSetVariable)).ShowFrame().End();
    ASSERT_TRUE(kit.Load(m.Finish()));
    kit.Step();
    EXPECT_EQ("3", kit.Var("z"));
    EXPECT_EQ("2", kit.Var("/c:y"));
}

TEST(InterpreterCall, SelfCallStopsWithError6AndFreesItsContexts)
{
    InterpKit kit;
    SwfBuilder m = SwfBuilder::Movie(4);
    // The third frame calls itself. The first two each enter that cycle from outside, which gives
    // two separate runs of the same error, one per step.
    m.DoAction(A().Push({"3"}).Record(A::ActCall, SwfBytes{})).ShowFrame();
    m.DoAction(A().Push({"3"}).Record(A::ActCall, SwfBytes{}).Op(A::ActStop)).ShowFrame();
    m.DoAction(A().Push({"3"}).Record(A::ActCall, SwfBytes{})).ShowFrame().End();
    ASSERT_TRUE(kit.Load(m.Finish()));
    kit.Step();
    EXPECT_EQ(1u, kit.ErrorCount(PLAYER_ERR_INFINITE_LOOP));
    // The first step has already made whatever allocations stay. If the second run through the
    // same nesting left a context behind, the figure would be higher after it.
    uint32_t used = Player_GetUsedMemory(kit.p);
    kit.Step();
    EXPECT_EQ(2u, kit.ErrorCount(PLAYER_ERR_INFINITE_LOOP));
    EXPECT_EQ(used, Player_GetUsedMemory(kit.p));
    EXPECT_EQ(nullptr, Action_CurrentContext(kit.p));
    EXPECT_FALSE(kit.p->stuck);
}

// --- labels ---

SwfBytes LabelMovie(const char* label, const SwfActions& actions)
{
    SwfBuilder m = SwfBuilder::Movie(4);
    // Stopping in the first frame keeps playback from reaching the labelled one, so its actions
    // run only when the event itself starts them.
    m.DoAction(A().Op(A::ActStop)).ShowFrame();
    m.FrameLabel(label).DoAction(actions).ShowFrame().End();
    return m.Finish();
}

TEST(InterpreterLabels, StartUpRunsOnTheFirstStep)
{
    InterpKit kit(0x50);
    ASSERT_TRUE(kit.Load(LabelMovie("Event@StartUp", A().Push({"up", 1}).Op(A::ActSetVariable))));
    kit.Step();
    EXPECT_EQ("1", kit.Var("up"));
    // The event runs the actions of the second frame without moving the root there.
    EXPECT_EQ(0, kit.p->root.sprite.currentFrame);
}

TEST(InterpreterLabels, SendEventRunsALongLabelFully)
{
    InterpKit kit(0x10);
    A list;
    // Four actions per round make 1600, enough to pass several points where a stepped list could
    // yield. n does not exist at first; its empty value counts as 0, so 400 rounds give 400.
    for (int i = 0; i < 400; ++i)
        list.Push({"n", "n"}).Op(A::ActGetVariable).Op(A::ActIncrement).Op(A::ActSetVariable);
    ASSERT_TRUE(kit.Load(LabelMovie("Event@Big", list)));
    kit.Step();
    // Long after the last step, with a clock that moves.
    FakeClock_AdvanceMs(60000);
    FakeClock_SetMsPerRead(5);
    // The label is found in spite of its different case. The whole list has to finish inside this
    // one call, since no step follows that could resume it.
    EXPECT_EQ(1, Player_SendEvent(kit.p, "event@big"));
    EXPECT_EQ("400", kit.Var("n"));
    // Without a matching label nothing runs and the result is 0.
    EXPECT_EQ(0, Player_SendEvent(kit.p, "Other"));
    EXPECT_FALSE(kit.p->stuck);
    EXPECT_EQ(nullptr, Action_CurrentContext(kit.p));
}

TEST(InterpreterLabels, QuitInsideShutDownEnds)
{
    InterpKit kit(0x50);
    kit.host.Answer(0xEC, 1);
    A list;
    // The 1 on top is the count of arguments and "quit" is the one argument. "r" stays beneath as
    // the name for the result.
    list.Push({"r", "quit", 1}).Op(A::ActFsCommand2).Op(A::ActSetVariable);
    ASSERT_TRUE(kit.Load(LabelMovie("Event@ShutDown", list)));
    kit.Step();
    // The label's list runs during this call, so its quit arrives while the player is already
    // being destroyed. It must reach the host once and not start a second shutdown.
    kit.host.DestroyPlayer();
    EXPECT_EQ(1u, kit.host.CountCalls(0xEC));
}

}  // namespace

namespace {

// A level fed with movie data (the first length bytes, all of it by
// default; copy false uses it in place) and sent to its first frame: its
// actions wait on the stage queue.
MovieInstance* FeedLevel(Player* p, int32_t n, const SwfBytes& swf, size_t length = SIZE_MAX, bool copy = true)
{
    MovieInstance* level = Player_GetOrCreateLevel(p, n, false);
    // The default SIZE_MAX is cut to the data's real size, so callers name a length only for a
    // partial load.
    length = std::min(length, swf.size());
    // With copy false the level reads straight from swf, so the caller must keep those bytes alive
    // until the level is unloaded.
    if (!level || !Movie_ReceiveData(level, (uint8_t*)swf.data(), (int32_t)length, false, copy))
        return nullptr;
    // This only queues the frame's actions. They run when the caller invokes Action_RunQueue,
    // which lets a test change things in between.
    Sprite_GotoFrame(&level->sprite, 0, false);
    return level;
}

TEST(InterpreterClips, LevelRemovingItselfStopsItsList)
{
    InterpKit kit;
    ASSERT_TRUE(kit.Load(OneFrame(A().Op(A::ActStop))));
    kit.Step();
    // The level removes itself by the empty path, as the cloned clip does above; the assignment
    // behind it must not run.
    SwfBytes swf = OneFrame(A().Push({""}).Op(A::ActRemoveSprite).Push({"/:x", 1}).Op(A::ActSetVariable));
    ASSERT_NE(nullptr, FeedLevel(kit.p, 16384, swf));
    // Makes sure the list really was waiting, as otherwise the missing x below would prove
    // nothing.
    EXPECT_EQ(1u, ActionQueue_Count(&kit.p->stage.actionQueue));
    EXPECT_TRUE(Action_RunQueue(kit.p, false, true));
    EXPECT_EQ(nullptr, Player_FindLevel(kit.p->root.nextLevel, 16384));
    EXPECT_EQ("(none)", kit.Var("x"));
    EXPECT_FALSE(kit.p->dead);
}

// Strings a list leaves on the stack are the stack's own: they outlive the
// movie they came from (its bytes overwritten and freed here), also when
// the stack grows while they are pushed.
TEST(InterpreterClips, StringsLeftOnTheStackOutliveTheirMovie)
{
    InterpKit kit;
    SwfBuilder root = SwfBuilder::Movie(4);
    root.DoAction(A().Op(A::ActStop)).ShowFrame();
    // Each round pushes one value and takes one name that it did not push itself. Run after the
    // level's list, the 40 rounds use up the 40 names left on the stack, from k39 down to k0.
    A setAll;
    for (int i = 0; i < 40; ++i)
        setAll.Push({"v"}).Op(A::ActSetVariable);
    root.DoAction(setAll).ShowFrame().End();
    ASSERT_TRUE(kit.Load(root.Finish()));
    kit.Step();

    SwfBuilder names;
    // Each item is a type byte 0 followed by a terminated string. All 40 go into one Push record,
    // so the stack grows in the middle of a single action.
    for (int i = 0; i < 40; ++i)
        names.U8(0).String("k" + std::to_string(i));
    SwfBytes swf = OneFrame(A().Record(A::ActPush, names));
    MovieInstance* level = FeedLevel(kit.p, 3, swf, SIZE_MAX, false);
    ASSERT_NE(nullptr, level);
    ASSERT_TRUE(Action_RunQueue(kit.p, false, true));
    ASSERT_EQ(40, kit.p->valueCount);
    // The order matters: the level uses swf in place, so it is unloaded before the bytes are
    // overwritten. The swap then frees the storage, which clear() would keep.
    Movie_Unload(level);
    std::fill(swf.begin(), swf.end(), 0xEE);
    SwfBytes().swap(swf);

    // Queues the root's second frame directly; the root itself stays stopped in its first.
    ASSERT_TRUE(Action_QueueFrameActions(kit.p, &kit.p->root.sprite, 1));
    ASSERT_TRUE(Action_RunQueue(kit.p, false, true));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ("v", kit.Var(("k" + std::to_string(i)).c_str())) << i;
    EXPECT_EQ(0, kit.p->valueCount);
    EXPECT_FALSE(kit.p->dead);
}

// A loop that replaces the clip it writes to on every pass: the variables
// its names found on one pass's clip are not the next pass's (the log
// reads each pass's clip by path).
TEST(InterpreterClips, NamesAreFoundAgainAfterTheirClipIsReplaced)
{
    InterpKit kit;
    SwfBuilder m = SwfBuilder::Movie(4);
    m.DefineSprite(1, 1, SwfBuilder().ShowFrame().End());
    m.PlaceObject2(Named(1, 1, "c"));
    A list;
    // The upper pair is stored first: i = 0, then log = "".
    list.Push({"log", "", "i", 0}).Op(A::ActSetVariable).Op(A::ActSetVariable);
    size_t top = list.Here();
    list.Push({"i"}).Op(A::ActGetVariable).Push({3}).Op(A::ActLess).Op(A::ActNot);
    size_t exitBranch = list.Here();
    list.If(0);
    list.Push({"c", "d", 16384}).Op(A::ActCloneSprite).SetTarget("/d");
    // Copies the root's counter into the new clip's x and from there into y. A name still tied to
    // the clip of the pass before would read or write a variable that went away with it.
    list.Push({"x", "/:i"}).Op(A::ActGetVariable).Op(A::ActSetVariable);
    list.Push({"y", "x"}).Op(A::ActGetVariable).Op(A::ActSetVariable);
    // The lower "/:log" is the destination and the upper one is read. Passes 0, 1 and 2 make the
    // log "0", "01" and "012".
    list.Push({"/:log", "/:log"}).Op(A::ActGetVariable).Push({"/d:y"}).Op(A::ActGetVariable);
    list.Op(A::ActStringAdd).Op(A::ActSetVariable);
    // The target goes back to the root before d is removed; the counter behind it is the root's
    // own.
    list.SetTarget("").Push({"d"}).Op(A::ActRemoveSprite);
    list.Push({"i", "i"}).Op(A::ActGetVariable).Op(A::ActIncrement).Op(A::ActSetVariable);
    size_t back = list.Here();
    list.Jump(0);
    list.PatchBranch(back, top);
    list.PatchBranch(exitBranch, list.Here());
    list.Op(A::ActStop);
    m.DoAction(list).ShowFrame().End();
    ASSERT_TRUE(kit.Load(m.Finish()));
    kit.Step();
    EXPECT_EQ("012", kit.Var("log"));
    EXPECT_EQ("(none)", kit.Var("/d:x"));
    EXPECT_EQ(0, kit.p->valueCount);
    EXPECT_TRUE(kit.host.Errors().empty());
}

// Two clips of one sprite run the same action bytes in one run: each
// list's names are its own clip's.
TEST(InterpreterClips, ClipsOfOneSpriteKeepTheirOwnVariables)
{
    InterpKit kit;
    SwfBuilder m = SwfBuilder::Movie(4);
    SwfBuilder sprite;
    A copy;
    // The bytes of this list are shared by a and b. Were a name's variable remembered by its place
    // in the bytes alone, b's run would write to a, and /b:m would not exist.
    copy.Push({"n", 5}).Op(A::ActSetVariable).Push({"m", "n"}).Op(A::ActGetVariable).Op(A::ActSetVariable);
    sprite.DoAction(copy).ShowFrame().End();
    m.DefineSprite(1, 1, sprite);
    m.PlaceObject2(Named(1, 1, "a")).PlaceObject2(Named(2, 1, "b"));
    m.ShowFrame().End();
    ASSERT_TRUE(kit.Load(m.Finish()));
    kit.Step();
    EXPECT_EQ("5", kit.Var("/a:m"));
    EXPECT_EQ("5", kit.Var("/b:m"));
}

// WaitForFrame of a frame not yet loaded steps over the next actions
// (a branch among them) and goes on after them; of a loaded one it skips
// nothing.
TEST(InterpreterClips, WaitForFrameStepsOverTheActionsAfterIt)
{
    const struct {
        bool partial;
        const char* expected;  // a, b, c
    } cases[] = {{false, "1 (none) 3"}, {true, "(none) 2 3"}};
    for (const auto& c : cases) {
        InterpKit kit;
        ASSERT_TRUE(kit.Load(OneFrame(A().Op(A::ActStop))));
        kit.Step();
        A list;
        // Waits for frame 9 and skips 3 actions if it is not loaded: the Push and SetVariable of
        // a, and the Jump. Then b and c are set. With the frame loaded a is set, the Jump passes
        // over b, and c follows.
        list.WaitForFrame(9, 3).Push({"a", 1}).Op(A::ActSetVariable);
        size_t jump = list.Here();
        list.Jump(0).Push({"b", 2}).Op(A::ActSetVariable);
        list.PatchBranch(jump, list.Here());
        list.Push({"c", 3}).Op(A::ActSetVariable);
        SwfBuilder m = SwfBuilder::Movie(4);
        m.DoAction(list).ShowFrame();
        // With the frame above this makes ten, so index 9 is the last and is absent from the
        // partial load.
        for (int i = 0; i < 9; ++i)
            m.ShowFrame();
        SwfBytes swf = m.End().Finish();
        // Up to the first frame's end and a byte of the next, as a load
        // stream delivers it.
        kit.p->hostContext->strictTags = 0;
        // Nine ShowFrame tags and the End tag behind the first frame take two bytes each, 20 in
        // all. Leaving out 19 keeps the first byte of the second frame.
        MovieInstance* level = FeedLevel(kit.p, 3, swf, c.partial ? swf.size() - 19 : SIZE_MAX);
        ASSERT_NE(nullptr, level);
        // The count has to be up to date before the queue runs, as WaitForFrame decides by it.
        Movie_CountLoadedFrames(level);
        kit.p->hostContext->strictTags = 1;
        ASSERT_TRUE(Action_RunQueue(kit.p, false, true));
        std::string got = kit.Var("_level3/:a") + " " + kit.Var("_level3/:b") + " " + kit.Var("_level3/:c");
        EXPECT_EQ(c.expected, got) << c.partial;
        EXPECT_EQ(0, kit.p->valueCount);
    }
}

TEST(InterpreterClips, LevelReloadedWhileItsActionsWait)
{
    InterpKit kit;
    ASSERT_TRUE(kit.Load(OneFrame(A().Op(A::ActStop))));
    kit.Step();
    SwfBytes first = OneFrame(A().Push({"_level0/:old", 1}).Op(A::ActSetVariable));
    MovieInstance* level = FeedLevel(kit.p, 3, first);
    ASSERT_NE(nullptr, level);
    // The first movie's list is still queued when its bytes go away and others take their place in
    // the same level. Running the queue must not execute it, neither from the old bytes nor at its
    // old offset in the new ones.
    Movie_Unload(level);
    SwfBytes second = OneFrame(A().Push({"_level0/:new", 1}).Op(A::ActSetVariable));
    ASSERT_TRUE(Movie_ReceiveData(level, second.data(), (int32_t)second.size(), false, true));
    EXPECT_TRUE(Action_RunQueue(kit.p, false, true));
    EXPECT_EQ("(none)", kit.Var("old"));
    EXPECT_FALSE(kit.p->dead);
}

}  // namespace

namespace {

TEST(InterpreterSlices, PlayerDestroyedWhileAScriptWaits)
{
    InterpKit kit;
    ASSERT_TRUE(kit.Load(OneFrame(A().Jump(-5))));
    FakeClock_SetMsPerRead(1);
    // After the yield a context is still current, so DestroyPlayer has to dispose of a list that
    // is halfway through.
    EXPECT_EQ(PLAYER_STEP_YIELDED, kit.Step());
    EXPECT_NE(nullptr, Action_CurrentContext(kit.p));
    kit.host.DestroyPlayer();
}

}  // namespace
