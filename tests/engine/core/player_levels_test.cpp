// The level chain (order, lookup, reuse, removal), the root reset a load into
// level 0 makes, movies that take a clip's place, the variables loader, and
// each of their allocations failing in turn.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/driver_test_kit.h"
#include "engine/core/heap_walker.h"
#include "engine/core/player_levels.h"
#include "engine/swf/display.h"
#include "engine/swf/movie.h"
#include "engine/swf/placement.h"
#include "engine/swf/sprite.h"
#include "engine/swf/stage.h"

namespace {

// The tests drive the level calls on a player and read its structures back through small helpers:
// Chain follows nextLevel from the embedded root, ShownLevels reads the stage's top nodes, and
// SpriteCount and OnSpriteList walk the sprite list. A level can be in the chain without being
// shown, since it gets a node when a movie's first frame is reached, so the two lists are checked
// apart. LoadLevel and ClipMovie supply the content. The last test repeats three operations on a
// nearly full heap to show that a failed allocation leaves nothing behind.
std::vector<int> Chain(Player* p)
{
    std::vector<int> out;
    for (MovieInstance* m = &p->root; m; m = m->nextLevel)
        out.push_back(m->sprite.depth);
    return out;
}

// Depths of the nodes directly under the stage's root: the shown levels.
std::vector<int> ShownLevels(Player* p)
{
    std::vector<int> out;
    for (DisplayNode* n = p->stage.rootNode.firstChild; n; n = n->nextSibling)
        out.push_back(n->depth);
    return out;
}

int SpriteCount(Player* p)
{
    int n = 0;
    for (Sprite* s = p->stage.spriteList; s; s = s->nextSprite)
        n++;
    return n;
}

bool OnSpriteList(Player* p, const Sprite* sprite)
{
    for (Sprite* s = p->stage.spriteList; s; s = s->nextSprite)
        if (s == sprite)
            return true;
    return false;
}

// Gives a level a movie and shows its first frame.
void LoadLevel(MovieInstance* level, const SwfBytes& swf)
{
    // A failed ASSERT here returns from this helper but not from the test that called it, so
    // callers check the shown levels or the nodes themselves.
    ASSERT_TRUE(Movie_ReceiveData(level, (uint8_t*)swf.data(), (int32_t)swf.size(), false, true));
    ASSERT_EQ(SPRITE_RUN_REACHED, Sprite_GotoFrame(&level->sprite, 0, false));
}

// A root movie with one clip at depth 3 (a sprite showing a square), placed
// with every field a replacement must carry over.
SwfBytes ClipMovie()
{
    SwfBuilder inner;
    SwfBuilder::Place square;
    // Character 1 is defined by the outer movie, which writes the shape ahead of the sprite that
    // uses it.
    square.depth = 1;
    square.id = 1;
    inner.PlaceObject2(square).ShowFrame().End();
    SwfBuilder movie = SwfBuilder::Movie(4, {0, 3520, 0, 4160}, 0x0A00, 1);
    movie.DefineRectShape(1, {0, 200, 0, 200}, {255, 0, 0});
    movie.DefineSprite(5, 1, inner);
    SwfBuilder::Place clip;
    clip.depth = 3;
    clip.id = 5;
    clip.matrix = SwfBuilder::Matrix::Translate(100, 40);
    SwfBuilder::Cxform half;
    // 128 is half of the 256 that stands for a factor of one, so the transform is not the identity
    // and a replacement that lost it would be noticed.
    half.multR = 128;
    clip.cxform = half;
    clip.ratio = 7;
    clip.name = "box";
    clip.clipDepth = 6;
    movie.PlaceObject2(clip).ShowFrame().End();
    return movie.Finish();
}

DisplayNode* NodeAt(Player* p, int32_t depth)
{
    // The root has no node until its first frame has been shown, so a lookup before that gives
    // null instead of searching.
    DisplayNode* root = p->root.sprite.node;
    return root ? Stage_FindDepth(root, depth, nullptr) : nullptr;
}

TEST(LevelChain, NewestLevelFollowsTheRootAndEachIsFoundByNumber)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    EXPECT_EQ(0u, p->hostContext->randomState.state) << "the random generator starts unseeded";
    MovieInstance* five = Player_GetOrCreateLevel(p, 5, false);
    MovieInstance* two = Player_GetOrCreateLevel(p, 2, false);
    ASSERT_NE(nullptr, five);
    ASSERT_NE(nullptr, two);
    // Level 2 was made after 5 yet stands before it: a new level is linked in directly behind the
    // root.
    EXPECT_EQ((std::vector<int>{0, 2, 5}), Chain(p));

    const struct {
        int32_t n;
        MovieInstance* level;
    } lookups[] = {{0, &p->root}, {2, two}, {5, five}, {3, nullptr}, {5 + 65536, five}};
    for (const auto& c : lookups) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(c.level, Player_FindLevel(&p->root, c.n));
    }
    for (MovieInstance* level : {two, five}) {
        EXPECT_EQ(p, level->player);
        EXPECT_EQ(p, level->sprite.cursor.player) << "its own cursor raises errors on the player";
        EXPECT_EQ(&p->stage, level->sprite.stage);
        EXPECT_TRUE(OnSpriteList(p, &level->sprite));
    }
    // A level number that only agrees in its stored 16 bits is the same level.
    EXPECT_EQ(five, Player_GetOrCreateLevel(p, 5 + 65536, true));
    EXPECT_EQ((std::vector<int>{0, 2, 5}), Chain(p));

    LoadLevel(five, MovingSquareMovie(1));
    // Level 2 is still in the chain but has no movie, so it has no node to show.
    EXPECT_EQ(std::vector<int>{5}, ShownLevels(p));
    EXPECT_TRUE(host.Errors().empty());
    host.DestroyPlayer();
}

// Reusing a level that holds a movie: unloaded unless kept; the root is
// reset instead, which takes every other level with it.
TEST(LevelChain, ReusingALevelUnloadsItUnlessKept)
{
    // The expectations are separate columns because unloading a numbered level and resetting the
    // root differ: both drop the movie, but the reset alone sets starting and rootState.
    const struct {
        const char* name;
        int32_t n;
        bool keep;
        bool unloaded;
        bool rootReset;
    } cases[] = {
        {"level kept", 3, true, false, false},
        {"level reloaded", 3, false, true, false},
        {"root kept", 0, true, false, false},
        {"root reloaded", 0, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverKit kit;
        ASSERT_TRUE(kit.Load(MovingSquareMovie(2)));
        // The root needs a step to get its node; without it the check for {0, 3} below would find
        // level 3 alone.
        kit.Step();
        MovieInstance* three = Player_GetOrCreateLevel(kit.p, 3, false);
        ASSERT_NE(nullptr, three);
        LoadLevel(three, MovingSquareMovie(1));
        ASSERT_EQ((std::vector<int>{0, 3}), ShownLevels(kit.p));

        MovieInstance* level = Player_GetOrCreateLevel(kit.p, c.n, c.keep);
        ASSERT_EQ(c.n == 0 ? &kit.p->root : three, level);
        // An unloaded movie shows in two places: its data pointer is null and its declared length
        // is negative.
        EXPECT_EQ(c.unloaded, Movie_Data(level) == nullptr);
        EXPECT_EQ(c.unloaded, level->declaredLength < 0);
        EXPECT_EQ(c.rootReset, kit.p->starting == 1);
        EXPECT_EQ(c.rootReset ? 1 : 0, kit.p->rootState);
        // A reloaded level 3 loses its node, leaving {0} shown, yet stays in the chain as {0, 3}
        // to take the new movie. A reloaded root empties the display and cuts the chain to {0}.
        std::vector<int> shown = c.rootReset ? std::vector<int>{} : c.unloaded ? std::vector<int>{0} : std::vector<int>{0, 3};
        EXPECT_EQ(shown, ShownLevels(kit.p));
        EXPECT_EQ(c.rootReset ? std::vector<int>{0} : (std::vector<int>{0, 3}), Chain(kit.p));
    }

    // A root that holds nothing is not reset.
    FakeHost host;
    Player* p = host.CreatePlayer();
    EXPECT_EQ(&p->root, Player_GetOrCreateLevel(p, 0, false));
    EXPECT_EQ(0, p->starting);
    EXPECT_EQ(0, p->rootState);
    host.DestroyPlayer();
}

// Loading into level 0 over a running root clears the player at once, even
// a dead one; the frame driver then switches the new movie in.
TEST(LevelChain, LoadingIntoLevelZeroResetsTheRootAtOnce)
{
    DriverKit kit;
    // Static so that the lambda can count without capturing; it is zeroed by hand because it keeps
    // its value when the test runs again in one process.
    static int focusResets;
    focusResets = 0;
    kit.hooks.focusReset = [](Player*) { focusResets++; };
    Player* p = kit.p;
    ASSERT_TRUE(kit.Load(MovingSquareMovie(2)));
    ASSERT_EQ(PLAYER_STEP_REDRAW, kit.Step());
    ASSERT_EQ(1, p->clockRunning);
    for (int32_t n : {2, 4}) {
        MovieInstance* level = Player_GetOrCreateLevel(p, n, false);
        ASSERT_NE(nullptr, level);
        LoadLevel(level, MovingSquareMovie(1));
    }
    ASSERT_EQ((std::vector<int>{0, 2, 4}), ShownLevels(p));
    // Puts an entry in so that the count of zero below proves a clearing and not a cache that was
    // empty from the start.
    ASSERT_TRUE(StrHash_Put(&p->frameLabelCache, "Event@Key1", (void*)1));
    Player_RaiseError(p, PLAYER_ERR_CORRUPT_SWF);
    ASSERT_EQ(1, p->dead);

    EXPECT_EQ(&p->root, Player_GetOrCreateLevel(p, 0, false));
    EXPECT_EQ(std::vector<int>{0}, Chain(p));
    EXPECT_EQ(std::vector<int>{}, ShownLevels(p));
    // Counts the sprites of levels 2 and 4 as gone too: had either stayed on the list after its
    // level was freed, a later walk would touch freed memory.
    EXPECT_EQ(1, SpriteCount(p)) << "only the root's timeline is left";
    EXPECT_EQ(nullptr, Movie_Data(&p->root));
    EXPECT_EQ(0, p->root.sprite.frameCount);
    EXPECT_EQ(0, p->dead);
    EXPECT_EQ(1, p->starting);
    EXPECT_EQ(0, p->started);
    EXPECT_EQ(PLAYER_ROOT_STATE_RESET, p->rootState);
    EXPECT_EQ(0, p->clockRunning) << "the sounds were stopped";
    EXPECT_EQ(0, p->frameLabelCache.count);
    EXPECT_EQ(1, focusResets);

    // Nothing to show until the new movie's first frame is there.
    EXPECT_EQ(PLAYER_STEP_IDLE, kit.Step());
    SwfBytes next = MovingSquareMovie(3);
    // The new bytes go into the same embedded root instance, whose address stays valid across the
    // reset; the step after that sets started and shows level 0 again.
    ASSERT_TRUE(Movie_ReceiveData(&p->root, next.data(), (int32_t)next.size(), false, true));
    EXPECT_EQ(PLAYER_STEP_REDRAW, kit.Step());
    EXPECT_EQ(1, p->started);
    EXPECT_EQ(std::vector<int>{0}, ShownLevels(p));
    EXPECT_TRUE(kit.host.Errors() == std::vector<int32_t>{PLAYER_ERR_CORRUPT_SWF});
}

TEST(LevelChain, RemovingALevel)
{
    // Level 2 never receives a movie, so it is absent from the shown column throughout. Removing
    // the missing level 7 must leave both lists as they were.
    const struct {
        const char* name;
        int32_t n;
        std::vector<int> chain;
        std::vector<int> shown;
        bool rootReset;
    } cases[] = {
        {"a shown level", 5, {0, 2}, {0}, false},
        {"a level never shown", 2, {0, 5}, {0, 5}, false},
        {"a missing level", 7, {0, 2, 5}, {0, 5}, false},
        {"the root", 0, {0}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverKit kit;
        ASSERT_TRUE(kit.Load(MovingSquareMovie(2)));
        kit.Step();
        MovieInstance* five = Player_GetOrCreateLevel(kit.p, 5, false);
        ASSERT_NE(nullptr, Player_GetOrCreateLevel(kit.p, 2, false));
        LoadLevel(five, MovingSquareMovie(1));
        int sprites = SpriteCount(kit.p);

        Player_RemoveLevel(kit.p, c.n);
        EXPECT_EQ(c.chain, Chain(kit.p));
        EXPECT_EQ(c.shown, ShownLevels(kit.p));
        EXPECT_EQ(c.rootReset, kit.p->starting == 1);
        // The start is three chain entries, so 3 minus the expected chain length is the number of
        // timelines that must go. Removing the root leaves {0}, which takes away two: the root's
        // own timeline stays because it is part of the player.
        EXPECT_EQ(sprites - (int)(3 - c.chain.size()), SpriteCount(kit.p));
        EXPECT_EQ(0, kit.p->rootState) << "only a load into level 0 waits for a new root";
    }

    // unloadMovie of a level from a script reaches the same removal.
    DriverKit kit;
    ASSERT_TRUE(kit.Load(MovingSquareMovie(2)));
    ASSERT_NE(nullptr, Player_GetOrCreateLevel(kit.p, 2, false));
    // The request is queued from inside the script run, and the level is gone by the time the same
    // step returns.
    kit.runActions = [&](Player* p) {
        p->urlRequestsThisRun = 0;
        EXPECT_TRUE(kit.QueueUrl("", "_level2"));
        return true;
    };
    kit.Step();
    EXPECT_EQ(std::vector<int>{0}, Chain(kit.p));
}

TEST(MovieInTarget, TakesTheClipsPlace)
{
    DriverKit kit;
    Player* p = kit.p;
    ASSERT_TRUE(kit.Load(ClipMovie()));
    kit.Step();
    DisplayNode* old = NodeAt(p, 3);
    ASSERT_NE(nullptr, old);
    ASSERT_EQ(CHAR_SPRITE, old->character->type);
    // Taken by value before the replacement, because the old node and its character must not be
    // read once the clip is gone.
    const Matrix matrix = old->matrix;
    const Cxform cxform = old->cxform;
    const Rect bounds = old->character->bounds;
    ASSERT_NE(0u, cxform.flags);
    ASSERT_EQ(6, old->clipDepth);
    // The flag is set by hand so that the check below can tell whether the new node inherits it.
    old->flags |= NODE_SCRIPT_TRANSFORMED;
    int sprites = SpriteCount(p);

    // The cast relies on the character type checked above: a sprite node's object is its Sprite.
    MovieInstance* movie = Player_NewMovieInTarget(p, (Sprite*)old->object);
    ASSERT_NE(nullptr, movie);
    DisplayNode* node = NodeAt(p, 3);
    ASSERT_NE(nullptr, node);
    EXPECT_TRUE(node->nextSibling == nullptr || node->nextSibling->depth != 3) << "the old clip is gone";
    ASSERT_NE(nullptr, node->character);
    EXPECT_EQ(CHAR_LOADED_MOVIE, node->character->type);
    EXPECT_EQ(CHAR_ID_LOADED_MOVIE, (int16_t)node->character->id);
    EXPECT_EQ(0, node->character->tagCode);
    EXPECT_EQ(movie, node->character->movie);
    EXPECT_EQ(0, memcmp(&bounds, &node->character->bounds, sizeof(bounds)));
    EXPECT_EQ(movie, node->object);
    // Node and movie point at each other; with one side missing, either the display or the
    // timeline would lose its partner.
    EXPECT_EQ(node, movie->sprite.node);
    EXPECT_STREQ("box", node->name);
    EXPECT_TRUE(Placement_MatrixEqual(&matrix, &node->matrix));
    EXPECT_TRUE(Placement_CxformEqual(&cxform, &node->cxform));
    EXPECT_EQ(7, node->ratio);
    EXPECT_EQ(6, node->clipDepth);
    EXPECT_EQ(NODE_SCRIPT_TRANSFORMED, node->flags & NODE_SCRIPT_TRANSFORMED);
    EXPECT_EQ(p, movie->player);
    EXPECT_EQ(std::vector<int>{0}, Chain(p)) << "not a level";
    // The count is unchanged because one timeline leaves with the clip and one arrives with the
    // movie.
    EXPECT_EQ(sprites, SpriteCount(p));
    EXPECT_TRUE(OnSpriteList(p, &movie->sprite));
    // The placement record is needed just during the call, so the arena must be back at zero
    // afterwards.
    EXPECT_EQ(0, p->placementArena.used);

    // The loaded movie's frames appear under the node that replaced the clip.
    LoadLevel(movie, MovingSquareMovie(1));
    ASSERT_NE(nullptr, node->firstChild);
    EXPECT_EQ(1, node->firstChild->depth);

    // No target, or one that is not on the stage: nothing.
    MovieInstance* unshown = Player_GetOrCreateLevel(p, 4, false);
    ASSERT_NE(nullptr, unshown);
    EXPECT_EQ(nullptr, Player_NewMovieInTarget(p, nullptr));
    EXPECT_EQ(nullptr, Player_NewMovieInTarget(p, &unshown->sprite));
    EXPECT_TRUE(kit.host.Errors().empty());
}

TEST(MovieInTarget, AFullPlacementArenaIsError2)
{
    // The two rows sit on either side of the limit: one byte short of a record fails, exactly one
    // record fits.
    const struct {
        int32_t room;
        bool placed;
    } cases[] = {{PLACEMENT_RECORD_SIZE - 1, false}, {PLACEMENT_RECORD_SIZE, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        DriverKit kit;
        ASSERT_TRUE(kit.Load(ClipMovie()));
        kit.Step();
        DisplayNode* old = NodeAt(kit.p, 3);
        ASSERT_NE(nullptr, old);
        Arena* arena = &kit.p->placementArena;
        int32_t used = arena->capacity - c.room;
        // Fakes a nearly full arena by moving its fill mark, so that exactly c.room bytes remain.
        // The call must put the mark back at this value whether or not the record fitted.
        arena->used = used;

        MovieInstance* movie = Player_NewMovieInTarget(kit.p, (Sprite*)old->object);
        EXPECT_EQ(c.placed, movie != nullptr);
        EXPECT_EQ(used, arena->used);
        if (c.placed) {
            EXPECT_TRUE(kit.host.Errors().empty());
        } else {
            EXPECT_EQ(std::vector<int32_t>{PLAYER_ERR_STACK_LIMIT}, kit.host.Errors());
            EXPECT_EQ(1, kit.p->dead);
            EXPECT_EQ(old, NodeAt(kit.p, 3)) << "the clip stays";
        }
        arena->used = 0;
    }
}

TEST(VariablesLoader, OwnsACopyOfItsTarget)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    char path[] = "_root/form";
    char clip[] = "/form";
    ScriptValue text, number;
    ScriptValue_Init(&text);
    text.type = SCRIPT_STRING;
    text.path = path;
    text.payload.string = clip;
    ScriptValue_Init(&number);
    number.type = SCRIPT_NUMBER;
    number.payload.words[1] = 3;
    for (const ScriptValue* target : {&text, &number}) {
        SCOPED_TRACE(target->type);
        // The loader belongs to the caller: it joins neither the level chain nor the sprite list,
        // so a walk over either will not find it.
        MovieInstance* loader = Player_NewVariablesLoader(p, target);
        ASSERT_NE(nullptr, loader);
        EXPECT_EQ(p, loader->player);
        EXPECT_EQ(nullptr, loader->nextLevel);
        EXPECT_EQ(std::vector<int>{0}, Chain(p));
        EXPECT_FALSE(OnSpriteList(p, &loader->sprite));
        const ScriptValue& copy = loader->loadTarget;
        EXPECT_EQ(target->type, copy.type);
        // A string target must be copied to new addresses with equal text. The number has no path,
        // which covers a copy that must keep a null path null.
        if (target->path) {
            EXPECT_NE(target->path, copy.path);
            EXPECT_STREQ(target->path, copy.path);
        } else {
            EXPECT_EQ(nullptr, copy.path);
        }
        if (target->type == SCRIPT_STRING) {
            EXPECT_NE(target->payload.string, copy.payload.string);
            EXPECT_STREQ(clip, copy.payload.string);
        } else {
            EXPECT_EQ(target->payload.words[1], copy.payload.words[1]);
        }
        // It collects text, and a finished load takes it and its copy away.
        uint8_t form[] = "a=1&b=2";
        // The length is 7 and not sizeof(form), which is 8 with the terminator.
        EXPECT_TRUE(Movie_ReceiveData(loader, form, 7, false, true));
        // The reference copy points into the loader, so no check on either may follow this call.
        Movie_FinishLoad(loader, false);
    }
    EXPECT_EQ(nullptr, Player_NewVariablesLoader(p, nullptr));
    // The caller's own text is intact after both loaders are finished, as they held their own
    // copies.
    EXPECT_STREQ("_root/form", path);
    host.DestroyPlayer();
}

// Each operation runs with a free budget that grows by 8 bytes until it
// succeeds: every allocation in it fails in turn. A failure must report
// error 1, leave the heap sound, and free what the operation made, so that
// after the player is destroyed only the test's fillers, the player and its
// host context remain.
TEST(LevelMemory, EachAllocationFailingInTurnIsClean)
{
    // The result of run says whether the object was made, not whether memory sufficed throughout;
    // the loop reads the reported errors for that.
    struct Op {
        const char* name;
        std::function<bool(Player*)> run;
    };
    static char clipPath[] = "/box";
    const Op ops[] = {
        {"new level", [](Player* p) { return Player_GetOrCreateLevel(p, 5, false) != nullptr; }},
        {"movie in a clip",
         [](Player* p) {
             // Looked up on each run, because each budget builds a new player with new nodes.
             DisplayNode* old = NodeAt(p, 3);
             return old && Player_NewMovieInTarget(p, (Sprite*)old->object) != nullptr;
         }},
        {"variables loader",
         [](Player* p) {
             ScriptValue target;
             ScriptValue_Init(&target);
             target.type = SCRIPT_STRING;
             target.path = clipPath;
             target.payload.string = clipPath;
             MovieInstance* loader = Player_NewVariablesLoader(p, &target);
             // The loader is on no list that the player walks, so the operation destroys it here;
             // otherwise its memory would count as left over.
             Movie_Destroy(loader, 1);
             return loader != nullptr;
         }},
    };
    SwfBytes swf = ClipMovie();
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        int failures = 0;
        bool done = false;
        // The upper bound keeps an operation that never succeeds from looping forever; done then
        // stays false and fails the check after the loop.
        for (uint32_t budget = 0; !done && budget < 16384; budget += 8) {
            SCOPED_TRACE(budget);
            FakeHost host;
            host.Answer(0xB0, 0);  // no heap growth: the caller's block is all there is
            Player* p = host.CreatePlayer();
            ASSERT_EQ(1, Player_Load(p, swf.data(), (uint32_t)swf.size(), 0, 1));
            // The first step places the clip at depth 3 while memory is still plentiful; the
            // second operation needs it.
            Player_Step(p, 1);
            ASSERT_NE(nullptr, NodeAt(p, 3));
            EngineHeap* heap = p->hostContext->heap;
            // Reserved before the fillers take the rest, so that freeing it later opens one gap of
            // about the wanted size. A budget of zero reserves nothing.
            void* budgetBlock = budget ? Heap_AllocChunk(heap, budget) : nullptr;
            // The walker reports chunk addresses, while these two pointers lie just behind an
            // object header, so the header size is subtracted to make them comparable.
            std::set<const void*> kept = {(const uint8_t*)p - HEAP_OBJECT_HEADER_SIZE,
                                          (const uint8_t*)p->hostContext - HEAP_OBJECT_HEADER_SIZE};
            // Starts at 1 MiB and halves down to one byte, taking blocks of each size until none
            // fits, so large gaps go first and small remainders later. The fillers are never
            // freed, which is why they are remembered as kept.
            for (uint32_t size = 1u << 20; size > 0; size >>= 1) {
                while (void* filler = Heap_AllocChunk(heap, size))
                    kept.insert(filler);
            }
            // Must come after the filling, or the fillers would swallow the budget as well.
            Heap_Free(heap, budgetBlock);
            host.ClearCalls();

            bool ok = op.run(p);
            std::vector<int32_t> errors = host.Errors();
            if (!ok) {
                failures++;
                EXPECT_EQ(std::vector<int32_t>{PLAYER_ERR_OUT_OF_MEMORY}, errors);
            } else {
                // A member left empty inside a made object still costs the player.
                EXPECT_TRUE(errors.empty() || errors == std::vector<int32_t>{PLAYER_ERR_OUT_OF_MEMORY});
                // An object made with an error reported does not end the loop; the budget grows
                // until a run succeeds without one.
                done = errors.empty();
            }
            EXPECT_EQ(!errors.empty(), p->dead == 1);
            EXPECT_EQ("", HeapWalk_Check(heap).error);

            // The heap pointer was copied out earlier because p cannot be read after this; the
            // heap itself is still there to be walked.
            host.DestroyPlayer();
            HeapWalkResult after = HeapWalk_Check(heap);
            EXPECT_EQ("", after.error);
            for (const auto& chunk : after.inUse)
                EXPECT_TRUE(kept.count(chunk.first)) << "left over: " << chunk.second << " bytes";
            // Stops at the first bad budget, since larger ones would repeat the same failure many
            // times.
            if (HasFailure())
                return;
        }
        EXPECT_TRUE(done);
        // At least one budget must have been too small, or the operation was never tested against
        // a failing allocation.
        EXPECT_GT(failures, 0);
    }
}

}  // namespace
