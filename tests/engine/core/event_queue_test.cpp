// Input that reaches a busy player waits as player events and runs in
// arrival order at the next step: stream data and its end from the host's
// load callbacks, keys from the key stages. A queued end keeps its load
// request alive until it has run. Loads into levels and clips.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "driver_test_kit.h"
#include "engine/core/load_stream.h"
#include "engine/swf/display.h"
#include "engine/swf/movie.h"

namespace {

// A stand-in for the load-request list: requests by id, closed ones found
// while events for them wait, purged once closed, done and unreferenced.
struct FakeRequest {
    int32_t id;
    int32_t pending = 0;
    bool closed = false;
    bool done = false;
    bool started = false;
    bool resolved = false;
    MovieInstance* receiver = nullptr;
};

struct Requests {
    std::vector<FakeRequest*> live;
    static Requests*& Current()
    {
        static Requests* r = nullptr;
        return r;
    }
    static FakeRequest* Of(const LoadRequest* r) { return (FakeRequest*)r; }

    explicit Requests(DriverKit& kit)
    {
        Current() = this;
        DriverHooks& h = kit.hooks;
        h.findRequest = [](Player*, int32_t id) -> LoadRequest* {
            if (!Current())
                return nullptr;
            for (FakeRequest* r : Current()->live) {
                if (r->id == id && (!r->closed || r->pending > 0))
                    return (LoadRequest*)r;
            }
            return nullptr;
        };
        h.requestId = [](const LoadRequest* r) { return Of(r)->id; };
        h.adjustPending = [](LoadRequest* r, int32_t d) {
            Of(r)->pending += d;
            if (Of(r)->pending < 0)
                Of(r)->pending = 0;
        };
        h.requestReceiver = [](LoadRequest* r, bool resolve) -> MovieInstance* {
            FakeRequest* f = Of(r);
            const char* what = !resolve ? "data" : f->resolved ? "end" : "open";
            DriverKit::Current()->log.push_back(std::string(what) + ":" + std::to_string(f->id));
            if (resolve)
                f->resolved = true;
            return f->receiver;
        };
        h.closeRequest = [](LoadRequest* r) { Of(r)->closed = true; };
        h.purgeFinishedRequests = [](Player*) {
            std::vector<FakeRequest*>& v = Current()->live;
            for (size_t i = 0; i < v.size();) {
                if (v[i]->closed && v[i]->done && v[i]->pending == 0)
                    v.erase(v.begin() + (long)i);
                else
                    ++i;
            }
        };
        h.requestReceiveData = [](LoadRequest* r, const uint8_t* data, uint32_t length) {
            FakeRequest* f = Of(r);
            Player* p = DriverKit::Current()->p;
            if (!f->started)
                f->started = Player_OnStreamNew(p, r);
            if (!f->started)
                return false;
            Player_OnStreamData(p, r, (uint8_t*)data, (int32_t)length, false);
            return true;
        };
        h.requestComplete = [](LoadRequest* r, uint16_t status) {
            FakeRequest* f = Of(r);
            Player* p = DriverKit::Current()->p;
            if (f->closed)
                return;
            f->done = f->closed = true;
            if (status == 200)
                Player_OnStreamDone(p, r);
            else
                Player_OnStreamFailed(p, r);
        };
    }
    ~Requests() { Current() = nullptr; }
};

// A movie outside the level chain that collects a stream's data.
struct Receiver {
    MovieInstance movie;
    explicit Receiver(Player* p)
    {
        Movie_Construct(&movie, p->hostContext);
        Movie_SetPlayer(&movie, p);
    }
    ~Receiver() { Movie_Destroy(&movie, 0); }
    std::vector<uint8_t> Bytes() const
    {
        const uint8_t* d = Movie_Data(&movie);
        return d ? std::vector<uint8_t>(d, d + movie.sprite.dataLength) : std::vector<uint8_t>();
    }
};

void QueueKeyWhenBusy(DriverKit& kit)
{
    kit.postKey = [&kit](Player* p, const KeyRecord* record, int32_t type) {
        if (!Player_IsBusyForEvents(p))
            return;
        PlayerEvent* e = Player_NewEvent(p, 0x8000 + (type == PLAYER_KEY_PRESS ? 1 : 0), record->code);
        Player_QueueEvent(p, e);
    };
    kit.runInputEvent = [&kit](Player*, PlayerEvent* e) {
        kit.log.push_back("key:" + std::to_string(e->id));
        return true;
    };
}

TEST(EventQueue, BusyInputRunsInArrivalOrderAtTheNextStep)
{
    DriverKit kit;
    Requests requests(kit);
    QueueKeyWhenBusy(kit);
    Receiver target(kit.p);
    FakeRequest request;
    request.id = 1;
    request.receiver = &target.movie;
    requests.live.push_back(&request);

    ASSERT_TRUE(kit.Load(MovingSquareMovie(3)));
    ASSERT_EQ(PLAYER_STEP_REDRAW, kit.Step());

    SwfBytes loaded = MovingSquareMovie(2);
    const size_t half = 30;
    uint16_t keyInside = 9;
    kit.runActions = [&](Player* p) {
        // A script is running and its host call delivers input.
        p->scriptDepth = 1;
        EXPECT_EQ(1, Player_OnLoadData(p, 1, loaded.data(), (uint32_t)half));
        keyInside = Player_HandleKey(p, '7', PLAYER_KEY_PRESS);
        p->scriptDepth = 0;
        p->scriptsPending = 1;  // and the script yields
        return false;
    };
    EXPECT_EQ(PLAYER_STEP_YIELDED, kit.Step());
    EXPECT_EQ(0, keyInside);  // the call guard refuses a key from inside a call
    EXPECT_TRUE(kit.log.empty());

    // Between steps, while the scripts wait: a key, the rest, the end.
    EXPECT_EQ(1, Player_HandleKey(kit.p, '5', PLAYER_KEY_PRESS));
    EXPECT_EQ(1, Player_OnLoadData(kit.p, 1, loaded.data() + half, (uint32_t)(loaded.size() - half)));
    EXPECT_EQ(1, Player_OnLoadDone(kit.p, 1, 200));
    EXPECT_TRUE(kit.log.empty());
    EXPECT_EQ(1, request.pending);
    kit.hooks.purgeFinishedRequests(kit.p);
    ASSERT_EQ(1u, requests.live.size());  // the queued end holds it

    kit.runActions = nullptr;
    kit.Step();
    EXPECT_EQ((std::vector<std::string>{"open:1", "data:1", "key:53", "data:1", "end:1"}), kit.log);
    EXPECT_EQ(loaded, target.Bytes());
    EXPECT_EQ(0, request.pending);
    EXPECT_TRUE(requests.live.empty());  // purged by the step once its event ran
    EXPECT_EQ(nullptr, kit.p->pendingEvents);
}

TEST(EventQueue, FreePlayerTakesStreamEventsAtOnce)
{
    DriverKit kit;
    Requests requests(kit);
    Receiver target(kit.p);
    FakeRequest request;
    request.id = 2;
    request.receiver = &target.movie;
    requests.live.push_back(&request);
    ASSERT_TRUE(kit.Load(MovingSquareMovie(2)));
    ASSERT_EQ(PLAYER_STEP_REDRAW, kit.Step());

    SwfBytes loaded = MovingSquareMovie(1);
    FakeClock_SetMs(1234);
    EXPECT_EQ(1, Player_OnLoadData(kit.p, 2, loaded.data(), (uint32_t)loaded.size()));
    EXPECT_EQ(1, Player_OnLoadDone(kit.p, 2, 200));
    EXPECT_EQ((std::vector<std::string>{"open:2", "data:2", "end:2"}), kit.log);
    EXPECT_EQ(loaded, target.Bytes());
    EXPECT_EQ(1234u, kit.p->sliceStartTick);
    EXPECT_EQ(nullptr, kit.p->pendingEvents);
    EXPECT_EQ(0, request.pending);
    // Unknown ids are refused.
    EXPECT_EQ(0, Player_OnLoadData(kit.p, 9, loaded.data(), 4));
    EXPECT_EQ(0, Player_OnLoadDone(kit.p, 9, 200));
}

// An event that leaves scripts to run stops the drain; it stays at the head
// and is freed by the next drain, unless its handler asked to run again.
TEST(EventQueue, DrainStopsForScriptsAndRunsRetriesAgain)
{
    DriverKit kit;
    ASSERT_TRUE(kit.Load(MovingSquareMovie(3)));
    ASSERT_EQ(PLAYER_STEP_REDRAW, kit.Step());
    int runsOfFirst = 0;
    kit.runInputEvent = [&](Player* p, PlayerEvent* e) {
        kit.log.push_back("run:" + std::to_string(e->id));
        if (e->id == 1 && ++runsOfFirst == 1) {
            e->retry = 1;           // its stage machine goes on later
            p->scriptsPending = 1;  // after the scripts it started
        }
        return true;
    };
    for (int32_t id : {1, 2})
        Player_QueueEvent(kit.p, Player_NewEvent(kit.p, 0x8001, id));

    EXPECT_EQ(PLAYER_STEP_YIELDED, kit.Step());
    EXPECT_EQ((std::vector<std::string>{"run:1"}), kit.log);
    EXPECT_EQ(0, kit.Frame());

    kit.Step();
    EXPECT_EQ((std::vector<std::string>{"run:1", "run:1", "run:2"}), kit.log);
    EXPECT_EQ(nullptr, kit.p->pendingEvents);
}

// Destroying a busy player drops what waits: queued stream data, a queued
// end (its request's hold released) and URL requests, none of them run.
TEST(EventQueue, DestroyDropsWhatWaits)
{
    DriverKit kit;
    Requests requests(kit);
    FakeRequest request;
    request.id = 3;
    request.started = true;
    requests.live.push_back(&request);
    ASSERT_TRUE(kit.Load(MovingSquareMovie(2)));
    kit.Step();
    kit.p->scriptsPending = 1;
    uint8_t bytes[16] = {'F', 'W', 'S', 4};
    EXPECT_EQ(1, Player_OnLoadData(kit.p, 3, bytes, sizeof(bytes)));
    EXPECT_EQ(1, Player_OnLoadDone(kit.p, 3, 404));
    EXPECT_EQ(1, request.pending);
    ASSERT_TRUE(kit.QueueUrl("http://x/", "_blank"));
    kit.host.DestroyPlayer();
    EXPECT_EQ(0, request.pending);
    EXPECT_TRUE(kit.log.empty());
    EXPECT_EQ(0u, kit.host.CountCalls(0x74));
}

TEST(LoadStream, LevelTargetsUnloadAtOnceOrOpenAStream)
{
    DriverKit kit;
    std::vector<std::string> opened;
    std::vector<int32_t> removed;
    static std::vector<std::string>* openedLog;
    static std::vector<int32_t>* removedLog;
    openedLog = &opened;
    removedLog = &removed;
    kit.hooks.openRequest = [](Player*, const char* url, const HostEventRecord*, const ScriptValue* target,
                               const char*, int32_t flags, const char*) -> LoadRequest* {
        openedLog->push_back(std::string(url) + " level " + std::to_string(Num_IntPart(&target->payload.number)) +
                             " flags " +
                             std::to_string(flags));
        return nullptr;
    };
    kit.hooks.removeLevel = [](Player*, int32_t level) { removedLog->push_back(level); };
    ASSERT_TRUE(kit.Load(MovingSquareMovie(2)));
    kit.runActions = [&](Player* p) {
        p->urlRequestsThisRun = 0;
        EXPECT_TRUE(kit.QueueUrl("", "_level2"));               // unloadMovie
        EXPECT_TRUE(kit.QueueUrl("b.swf", "_velvex3"));         // loadMovie
        return true;
    };
    kit.Step();
    EXPECT_EQ(std::vector<int32_t>{2}, removed);
    EXPECT_EQ(std::vector<std::string>{"b.swf level 3 flags 0"}, opened);
    EXPECT_EQ(0u, kit.host.CountCalls(0x74));
}

// Loading into a clip leaves an empty sprite in the clip's place until the
// loaded movie arrives.
TEST(LoadStream, LoadIntoAClipLeavesAnEmptyPlaceholder)
{
    DriverKit kit;
    SwfBuilder inner;
    inner.ShowFrame().End();
    SwfBuilder movie = SwfBuilder::Movie(4, {0, 3520, 0, 4160}, 0x0A00, 1);
    movie.DefineSprite(5, 1, inner);
    SwfBuilder::Place place;
    place.depth = 3;
    place.id = 5;
    place.name = "box";
    movie.PlaceObject2(place).ShowFrame().End();
    ASSERT_TRUE(kit.Load(movie.Finish()));
    ASSERT_TRUE(kit.Step() <= PLAYER_STEP_REDRAW);

    kit.hooks.resolveClip = [](Player* p, const char* path) -> Sprite* {
        DisplayNode* root = p->root.sprite.node;
        for (DisplayNode* n = root ? root->firstChild : nullptr; n; n = n->nextSibling) {
            if (n->name && strcmp(path, "/box") == 0 && strcmp(n->name, "box") == 0)
                return (Sprite*)n->object;
        }
        return nullptr;
    };
    static int opens;
    opens = 0;
    kit.hooks.openRequest = [](Player*, const char*, const HostEventRecord*, const ScriptValue* target,
                               const char*, int32_t, const char*) -> LoadRequest* {
        EXPECT_EQ(SCRIPT_STRING, target->type);
        opens++;
        return nullptr;
    };
    DisplayNode* before = Stage_FindDepth(kit.p->root.sprite.node, 3, nullptr);
    ASSERT_NE(nullptr, before);
    ASSERT_EQ(5, before->character->id);

    UrlRequest r = {};
    r.url = (char*)"movie.swf";
    r.target = (char*)"/box";
    r.flags = 0x40;
    ScriptValue target;
    ScriptValue_Init(&target);
    target.type = SCRIPT_STRING;
    target.payload.string = (char*)"/box";
    Player_LoadMovie(kit.p, &r, &target);

    DisplayNode* after = Stage_FindDepth(kit.p->root.sprite.node, 3, nullptr);
    ASSERT_NE(nullptr, after);
    EXPECT_EQ((uint16_t)0xFFFC, after->character->id);
    EXPECT_STREQ("box", after->name);
    // The placeholder is a clip of the same path, so the stream opens.
    EXPECT_EQ(1, opens);

    // A path that names nothing loads nothing.
    target.payload.string = (char*)"/nothing";
    Player_LoadMovie(kit.p, &r, &target);
    EXPECT_EQ(1, opens);
}

}  // namespace
