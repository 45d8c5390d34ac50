// Load requests against a fake host that answers slot 0x78: what the host is
// handed, ids, the limit of four, refusals and their purge, data in pieces
// into a level, failures, closing when the target or the player goes, and
// variables loads that succeed or fail.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine/core/driver_test_kit.h"
#include "engine/core/heap_walker.h"
#include "engine/core/load_stream.h"
#include "engine/core/player_levels.h"
#include "engine/net/load_request.h"
#include "engine/script/variables.h"
#include "engine/swf/display.h"
#include "engine/swf/movie.h"
#include "engine/swf/stage.h"

namespace {

struct Opened {
    uint32_t id;
    std::string url;
    std::string data;
    HostEventRecord event;
};

// A player on the fake host whose slot 0x78 accepts (or refuses) and logs.
struct NetKit : DriverKit {
    std::vector<Opened> opened;
    uint32_t answer = 1;

    NetKit()
    {
        host.OnCall(0x78, [this](FakeHost&, const FakeHostCall& c) {
            const HostUrlRequest* r = (const HostUrlRequest*)c.Ptr(1);
            Opened o;
            o.id = c.args[0];
            o.url.assign(r->url, r->urlLength);
            if (r->data)
                o.data.assign(r->data, (size_t)r->dataLength);
            o.event = *r->event;
            opened.push_back(o);
            return answer;
        });
        EXPECT_TRUE(Load(MovingSquareMovie(3)));
        Step();
    }

    LoadRequestList* List() { return p->hostContext->loadStreamList; }

    LoadRequest* OpenLevel(const char* url, int32_t level, int32_t flags = 0, const char* data = nullptr)
    {
        ScriptValue target;
        ScriptValue_Init(&target);
        ScriptValue_SetInt(&target, level);
        HostEventRecord event = {7, HOST_EVENT_KEY_PRESS, '5'};
        return Player_OpenLoadStream(p, url, &event, &target, data, flags, nullptr);
    }

    uint16_t Data(LoadRequest* r, const uint8_t* bytes, size_t n)
    {
        return Player_OnLoadData(p, (uint32_t)r->node.id, bytes, (uint32_t)n);
    }
    uint16_t Text(LoadRequest* r, const char* text) { return Data(r, (const uint8_t*)text, strlen(text)); }
    uint16_t Done(LoadRequest* r, uint16_t status) { return Player_OnLoadDone(p, (uint32_t)r->node.id, status); }

    std::vector<uint32_t> Closed()
    {
        std::vector<uint32_t> ids;
        for (const FakeHostCall& c : host.CallsTo(0x7C))
            ids.push_back(c.args[0]);
        return ids;
    }
};

std::string Variable(Sprite* clip, const char* name)
{
    VarEntry* e = ScriptObject_FindVariable(&clip->variables, name);
    if (!e)
        return "<none>";
    return e->value.type == SCRIPT_STRING ? e->value.payload.string : "<not a string>";
}

TEST(LoadRequest, HostRecordIdsLimitAndRefusals)
{
    NetKit kit;
    std::vector<int32_t> ids;
    for (int i = 0; i < 4; ++i) {
        LoadRequest* r = kit.OpenLevel("http://h:8080/a.swf", 1 + i, 0, i == 0 ? "a=1" : nullptr);
        ASSERT_NE(nullptr, r);
        EXPECT_FALSE(r->node.closed);
        ids.push_back(r->node.id);
    }
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), ids);
    ASSERT_EQ(4u, kit.opened.size());
    EXPECT_EQ(1u, kit.opened[0].id);
    EXPECT_EQ("http://h:8080/a.swf", kit.opened[0].url);
    EXPECT_EQ("a=1", kit.opened[0].data);
    EXPECT_EQ(7, kit.opened[0].event.serial);
    EXPECT_EQ(HOST_EVENT_KEY_PRESS, kit.opened[0].event.type);
    EXPECT_EQ('5', kit.opened[0].event.key);
    EXPECT_EQ("", kit.opened[1].data);

    // A fifth transfer starts nothing, not even a host call.
    EXPECT_EQ(nullptr, kit.OpenLevel("http://h/e.swf", 9));
    EXPECT_EQ(4u, kit.host.CountCalls(0x78));

    // Failed ones go at the next frame end; ids keep counting.
    for (int32_t id : ids)
        EXPECT_EQ(1, Player_OnLoadDone(kit.p, (uint32_t)id, 404));
    EXPECT_EQ(4, LoadRequest_Count(kit.List()));
    kit.Step();
    EXPECT_EQ(0, LoadRequest_Count(kit.List()));

    // A refusal (low byte 0) is closed at once, kept until the frame end.
    kit.answer = 0x100;
    LoadRequest* refused = kit.OpenLevel("http://h/r.swf", 1);
    ASSERT_NE(nullptr, refused);
    EXPECT_EQ(5, refused->node.id);
    EXPECT_TRUE(refused->node.closed);
    EXPECT_EQ(0, kit.Text(refused, "FWS"));
    EXPECT_EQ(1, LoadRequest_Count(kit.List()));
    kit.Step();
    EXPECT_EQ(0, LoadRequest_Count(kit.List()));

    // An empty URL is not offered to the host at all.
    kit.answer = 1;
    LoadRequest* empty = kit.OpenLevel("", 1, LOAD_REQUEST_VARIABLES);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(6, empty->node.id);
    EXPECT_TRUE(empty->node.closed);
    EXPECT_EQ(5u, kit.host.CountCalls(0x78));
    EXPECT_EQ(7, kit.OpenLevel("b.swf", 1)->node.id);
    EXPECT_TRUE(kit.Closed().empty());
}

// The header is completed from two chunks; the level plays the movie and
// takes the request's URL as its own.
TEST(LoadRequest, FiveBytesThenTheRestLoadLevelOne)
{
    NetKit kit;
    LoadRequest* r = kit.OpenLevel("http://h/one.swf", 1);
    ASSERT_NE(nullptr, r);
    int32_t id = r->node.id;
    SwfBytes swf = MovingSquareMovie(2);
    EXPECT_EQ(1, kit.Data(r, swf.data(), 5));
    MovieInstance* level = Player_FindLevel(&kit.p->root, 1);
    ASSERT_NE(nullptr, level);
    EXPECT_EQ(5, level->headerCount);
    EXPECT_EQ(-1, level->declaredLength);
    EXPECT_EQ(1, kit.Data(r, swf.data() + 5, swf.size() - 5));
    EXPECT_EQ(1, kit.Done(r, 200));
    ASSERT_EQ((int32_t)swf.size(), level->sprite.dataLength);
    EXPECT_EQ(0, memcmp(Movie_Data(level), swf.data(), swf.size()));
    EXPECT_STREQ("http://h/one.swf", Url_Text(&level->url));
    EXPECT_EQ(std::vector<int>{}, kit.host.Errors());

    kit.Step();
    EXPECT_EQ(0, LoadRequest_Count(kit.List()));
    EXPECT_GE(level->sprite.currentFrame, 0);
    EXPECT_EQ(MOVIE_ALL_FRAMES_LOADED, level->loadedFrames);
    // The request is gone: its id is unknown now.
    EXPECT_EQ(0, Player_OnLoadData(kit.p, (uint32_t)id, swf.data(), 4));
    EXPECT_EQ(0, Player_OnLoadDone(kit.p, (uint32_t)id, 200));
    EXPECT_TRUE(kit.Closed().empty());
}

// A failure status fails the stream; data after it is refused, also while
// the failure still waits in the queue of a busy player.
TEST(LoadRequest, FailureStatusRefusesLaterData)
{
    NetKit kit;
    SwfBytes swf = MovingSquareMovie(2);
    LoadRequest* r = kit.OpenLevel("http://h/f.swf", 2);
    EXPECT_EQ(1, kit.Data(r, swf.data(), 10));
    EXPECT_EQ(1, kit.Done(r, 500));
    EXPECT_TRUE(r->node.closed);
    EXPECT_EQ(0, kit.Data(r, swf.data() + 10, 10));
    EXPECT_EQ(0, kit.Done(r, 200));

    LoadRequest* busy = kit.OpenLevel("http://h/g.swf", 3);
    kit.p->scriptsPending = 1;
    EXPECT_EQ(1, kit.Data(busy, swf.data(), 10));
    EXPECT_EQ(1, kit.Done(busy, 404));
    EXPECT_EQ(1, busy->node.pending);
    EXPECT_EQ(0, kit.Data(busy, swf.data() + 10, 10));  // closed: dropped and refused
    kit.Step();  // the queued events run, the hold is released, both go
    EXPECT_EQ(0, LoadRequest_Count(kit.List()));
    EXPECT_TRUE(kit.Closed().empty());
    EXPECT_EQ(std::vector<int>{}, kit.host.Errors());
}

// Unloading the movie a request delivers to closes that request through the
// host once; destroying the player closes the rest, each once.
TEST(LoadRequest, TargetOrPlayerGoingClosesEachOpenRequestOnce)
{
    NetKit kit;
    SwfBytes swf = MovingSquareMovie(2);
    LoadRequest* one = kit.OpenLevel("http://h/1.swf", 1);
    int32_t oneId = one->node.id;
    EXPECT_EQ(1, kit.Data(one, swf.data(), 12));
    Player_RemoveLevel(kit.p, 1);
    EXPECT_EQ(std::vector<uint32_t>{(uint32_t)oneId}, kit.Closed());
    EXPECT_EQ(0, kit.Data(one, swf.data() + 12, 4));

    LoadRequest* two = kit.OpenLevel("http://h/2.swf", 2);
    LoadRequest* three = kit.OpenLevel("http://h/3.swf", 3);
    EXPECT_EQ(1, kit.Data(three, swf.data(), 30));
    LoadRequest* done = kit.OpenLevel("http://h/4.swf", 4);
    EXPECT_EQ(1, kit.Data(done, swf.data(), swf.size()));
    EXPECT_EQ(1, kit.Done(done, 200));
    uint32_t twoId = (uint32_t)two->node.id, threeId = (uint32_t)three->node.id;
    kit.host.ClearCalls();
    kit.host.DestroyPlayer();
    std::vector<uint32_t> closed;
    for (const FakeHostCall& c : kit.host.calls)
        if (c.slot == 0x7C)
            closed.push_back(c.args[0]);
    std::sort(closed.begin(), closed.end());
    EXPECT_EQ((std::vector<uint32_t>{twoId, threeId}), closed);
}

// A variables load delivers its form to the target; twenty that fail after
// some data, at once or from the queue, leave the heap as it was.
TEST(LoadRequest, VariablesLoadsAndTwentyFailures)
{
    NetKit kit;
    kit.Step();
    EngineHeap* heap = kit.p->hostContext->heap;
    HeapWalkResult before = HeapWalk_Check(heap);
    ASSERT_EQ("", before.error);
    for (int i = 0; i < 20; ++i) {
        LoadRequest* r = kit.OpenLevel("http://h/v.txt", 0, LOAD_REQUEST_VARIABLES);
        ASSERT_NE(nullptr, r);
        kit.p->scriptsPending = (uint8_t)(i & 1);
        EXPECT_EQ(1, kit.Text(r, "a=1&b=t"));
        EXPECT_EQ(1, kit.Done(r, 404));
        kit.Step();
        EXPECT_EQ(0, LoadRequest_Count(kit.List()));
    }
    EXPECT_EQ("<none>", Variable(&kit.p->root.sprite, "a"));
    HeapWalkResult after = HeapWalk_Check(heap);
    ASSERT_EQ("", after.error);
    EXPECT_EQ(before.inUse, after.inUse);

    LoadRequest* ok = kit.OpenLevel("http://h/v.txt?q=1", 0, LOAD_REQUEST_VARIABLES);
    EXPECT_EQ(1, kit.Text(ok, "a=1&b="));
    EXPECT_EQ(1, kit.Text(ok, "two+words"));
    EXPECT_EQ(1, kit.Done(ok, 200));
    EXPECT_EQ("1", Variable(&kit.p->root.sprite, "a"));
    EXPECT_EQ("two words", Variable(&kit.p->root.sprite, "b"));
    kit.Step();
    EXPECT_EQ(0, LoadRequest_Count(kit.List()));
    EXPECT_TRUE(kit.Closed().empty());

    // Closed by its player halfway: the host hears of it, the collector goes.
    before = HeapWalk_Check(heap);
    LoadRequest* half = kit.OpenLevel("http://h/w.txt", 0, LOAD_REQUEST_VARIABLES);
    int32_t halfId = half->node.id;
    EXPECT_EQ(1, kit.Text(half, "c=3"));
    LoadRequest_CloseForPlayer(kit.List(), kit.p);
    EXPECT_EQ(std::vector<uint32_t>{(uint32_t)halfId}, kit.Closed());
    EXPECT_EQ(0, LoadRequest_Count(kit.List()));
    EXPECT_EQ(before.inUse, HeapWalk_Check(heap).inUse);
    EXPECT_EQ("<none>", Variable(&kit.p->root.sprite, "c"));
}

// A loadMovie into a clip, queued as a getURL action queues it: the clip is
// emptied at once, the loaded movie takes its place and name, and the clip
// hears "_movieClipLoaded".
TEST(LoadRequest, MovieIntoAClipThroughTheUrlQueue)
{
    NetKit kit;
    SwfBuilder inner;
    inner.ShowFrame().End();
    SwfBuilder movie = SwfBuilder::Movie(4, {0, 3520, 0, 4160}, 0x0A00, 1);
    movie.DefineSprite(5, 1, inner);
    SwfBuilder::Place place;
    place.depth = 3;
    place.id = 5;
    place.name = "box";
    movie.PlaceObject2(place).ShowFrame().End();
    DriverKit& base = kit;
    base.host.DestroyPlayer();
    base.p = kit.host.CreatePlayer();
    base.p->driverHooks = &kit.hooks;
    ASSERT_TRUE(kit.Load(movie.Finish()));
    kit.Step();

    ASSERT_TRUE(kit.QueueUrl("http://h/in.swf", "/box", 0x40));
    kit.Step();
    ASSERT_EQ(1u, kit.opened.size());
    DisplayNode* node = Stage_FindDepth(kit.p->root.sprite.node, 3, nullptr);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ((uint16_t)0xFFFC, node->character->id);  // the empty placeholder

    LoadRequest* r = LoadRequest_FindForPlayer(kit.p, (int32_t)kit.opened[0].id);
    ASSERT_NE(nullptr, r);
    SwfBytes loaded = MovingSquareMovie(2);
    EXPECT_EQ(1, kit.Data(r, loaded.data(), loaded.size()));
    EXPECT_EQ(1, kit.Done(r, 200));
    node = Stage_FindDepth(kit.p->root.sprite.node, 3, nullptr);
    ASSERT_NE(nullptr, node);
    ASSERT_EQ(CHAR_LOADED_MOVIE, node->character->type);
    EXPECT_STREQ("box", node->name);
    MovieInstance* in = (MovieInstance*)node->object;
    EXPECT_EQ("true", Variable(&in->sprite, "_movieClipLoaded"));
    EXPECT_STREQ("http://h/in.swf", Url_Text(&in->url));
    kit.Step();
    EXPECT_EQ(0, LoadRequest_Count(kit.List()));
}

// A host that delivers the whole transfer inside its open call: the level
// is loaded before the open returns, and the request is over.
TEST(LoadRequest, HostDeliveringInsideItsOpenCall)
{
    NetKit kit;
    SwfBytes swf = MovingSquareMovie(2);
    std::vector<uint16_t> answers;
    kit.host.OnCall(0x78, [&](FakeHost&, const FakeHostCall& c) {
        answers.push_back(Player_OnLoadData(c.player, c.args[0], swf.data(), 7));
        answers.push_back(Player_OnLoadData(c.player, c.args[0], swf.data() + 7, (uint32_t)swf.size() - 7));
        answers.push_back(Player_OnLoadDone(c.player, c.args[0], 200));
        return 1u;
    });
    ASSERT_TRUE(kit.QueueUrl("file:///C|/m.swf", "_level2"));
    kit.Step();
    EXPECT_EQ((std::vector<uint16_t>{1, 1, 1}), answers);
    MovieInstance* level = Player_FindLevel(&kit.p->root, 2);
    ASSERT_NE(nullptr, level);
    EXPECT_EQ((int32_t)swf.size(), level->sprite.dataLength);
    EXPECT_STREQ("file:///C|/m.swf", Url_Text(&level->url));
    EXPECT_EQ("C:\\m.swf", std::string(level->url.path.data));
    kit.Step();
    EXPECT_EQ(0, LoadRequest_Count(kit.List()));
    EXPECT_GE(level->sprite.currentFrame, 0);
    EXPECT_TRUE(kit.Closed().empty());
}

}  // namespace
