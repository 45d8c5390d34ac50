// A player on the fake host whose driver hooks stand in for the modules the
// driver calls: the render driver (a display change dirties a fixed rect,
// rendering draws and empties it), and, when a test sets them, the
// interpreter, key stages, load requests and sound.
//
// Hooks are plain functions, so they reach the kit through DriverKit::current
// (one kit per test).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/driver.h"
#include "engine/core/heap.h"
#include "engine/core/driver_hooks.h"
#include "engine/core/event_queue.h"
#include "engine/core/play_control.h"
#include "engine/core/play_keys.h"
#include "engine/core/player.h"
#include "engine/core/url_request.h"
#include "engine/core/watchdog.h"
#include "engine/player_api.h"
#include "engine/script/str.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

struct DriverKit {
    FakeHost host;
    Player* p = nullptr;
    DriverHooks hooks;
    int renders = 0;
    std::vector<std::string> log;  // what the stand-in modules did, in order

    // Stand-ins a test may set; unset ones keep the engine's own behaviour.
    std::function<bool(Player*)> runActions;
    std::function<void(Stage*)> render;  // after the kit's own drawing
    std::function<void(Player*, const KeyRecord*, int32_t)> postKey;
    std::function<bool(Player*, PlayerEvent*)> runInputEvent;

    static DriverKit*& Current()
    {
        static DriverKit* kit = nullptr;
        return kit;
    }

    explicit DriverKit(uint32_t coreFlags = 0, uint16_t tableSize = HOST_TABLE_SIZE_BASE)
    {
        Current() = this;
        p = host.CreatePlayer(409600, coreFlags, tableSize);
        hooks = Driver_DefaultHooks;
        hooks.applyPendingUpdates = [](Stage* stage) {
            if (!stage->redrawRequested)
                return;
            Rect r = {0, 20, 0, 20};
            Rect_Union(&stage->dirtyUnion, &r, &stage->dirtyUnion);
            stage->dirtyRects[0] = stage->dirtyUnion;
            stage->dirtyCount = 1;
            stage->redrawRequested = 0;
        };
        hooks.updateView = [](Player* player, int32_t) { player->stage.redrawRequested = 1; };
        hooks.renderStage = [](Stage* stage) {
            // As the stage's render: a new render starts in the normal state.
            DriverKit* kit = Current();
            kit->renders++;
            stage->player->stepState = 0;
            Rect_Union(&stage->updateRect, &stage->dirtyUnion, &stage->updateRect);
            Rect_SetEmpty(&stage->dirtyUnion);
            stage->dirtyCount = 0;
            if (kit->render)
                kit->render(stage);
        };
        hooks.runActions = [](Player* player) {
            DriverKit* kit = Current();
            if (!kit->runActions) {
                EngineRunActions(player);
                return true;
            }
            // A run that finishes leaves no scripts pending.
            bool finished = kit->runActions(player);
            if (finished)
                player->scriptsPending = 0;
            return finished;
        };
        hooks.postKey = [](Player* player, const KeyRecord* record, int32_t type) {
            if (Current()->postKey)
                Current()->postKey(player, record, type);
        };
        hooks.runInputEvent = [](Player* player, PlayerEvent* event) {
            return Current()->runInputEvent ? Current()->runInputEvent(player, event) : true;
        };
        p->driverHooks = &hooks;
    }
    // The player goes while its hooks still stand.
    ~DriverKit()
    {
        if (host.player)
            host.DestroyPlayer();
        Current() = nullptr;
    }

    // The engine's own action run without an interpreter.
    static void EngineRunActions(Player* player)
    {
        const DriverHooks* saved = player->driverHooks;
        DriverHooks plain = *saved;
        plain.runActions = nullptr;
        player->driverHooks = &plain;
        Player_RunActions(player);
        player->driverHooks = saved;
    }

    bool Load(const SwfBytes& movie)
    {
        return Player_Load(p, movie.data(), (uint32_t)movie.size(), 0, 1) == 1;
    }
    uint16_t Step(uint16_t flag = 1) { return Player_Step(p, flag); }
    // Queues a request as a getURL action would (strings become the queue's).
    bool QueueUrl(const char* url, const char* target, uint16_t flags = 0)
    {
        UrlRequest r = {};
        EngineHeap* heap = p->hostContext->heap;
        r.url = Str_Dup(heap, url);
        r.target = Str_Dup(heap, target);
        r.flags = flags;
        if (Player_QueueUrlRequest(p, &r))
            return true;
        Heap_Delete(r.url);
        Heap_Delete(r.target);
        return false;
    }
    int32_t Frame() const { return p->root.sprite.currentFrame; }
};

// A movie of frames at rate88 (8.8 frames per second): a red square placed
// on the first frame and moved by 20 twips on each later one.
inline SwfBytes MovingSquareMovie(uint16_t frames, uint16_t rate88 = 0x0A00)
{
    SwfBuilder movie = SwfBuilder::Movie(4, {0, 3520, 0, 4160}, rate88, frames);
    movie.DefineRectShape(1, {0, 200, 0, 200}, {255, 0, 0});
    SwfBuilder::Place place;
    place.depth = 1;
    place.id = 1;
    movie.PlaceObject2(place).ShowFrame();
    for (uint16_t f = 1; f < frames; ++f) {
        SwfBuilder::Place move;
        move.depth = 1;
        move.move = true;
        move.matrix = SwfBuilder::Matrix::Translate(20 * f, 0);
        movie.PlaceObject2(move).ShowFrame();
    }
    movie.End();
    return movie.Finish();
}
