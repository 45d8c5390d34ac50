// A player on the fake host for the script runtime's tests, with the
// interpreter's SWF4 mode and the text-field hooks the runtime asks for
// under the test's control, and a fixture movie of named clips.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/driver_hooks.h"
#include "engine/core/heap.h"
#include "engine/core/player.h"
#include "engine/core/player_levels.h"
#include "engine/player_api.h"
#include "engine/script/paths.h"
#include "engine/script/value.h"
#include "engine/script/variables.h"
#include "engine/swf/display.h"
#include "engine/swf/movie.h"
#include "engine/swf/sprite.h"
#include "engine/swf/stage.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

struct ScriptKit {
    FakeHost host;
    Player* p = nullptr;
    DriverHooks hooks;
    bool swf4 = false;
    std::vector<VarEntry*> updated;  // entries the text-field update saw

    static ScriptKit*& Current()
    {
        static ScriptKit* kit = nullptr;
        return kit;
    }

    ScriptKit()
    {
        Current() = this;
        p = host.CreatePlayer();
        hooks = *p->driverHooks;
        hooks.scriptSwf4Mode = [](Player*) { return Current()->swf4; };
        hooks.updateBoundFields = [](Player*, VarEntry* entry) {
            Current()->updated.push_back(entry);
            entry->flags &= ~VAR_UPDATE_EDITED;
        };
        p->driverHooks = &hooks;
    }
    ~ScriptKit()
    {
        if (host.player)
            host.DestroyPlayer();
        Current() = nullptr;
    }

    EngineHeap* Heap() { return p->hostContext->heap; }
    Sprite* Root() { return &p->root.sprite; }

    bool Load(const SwfBytes& movie)
    {
        if (Player_Load(p, movie.data(), (uint32_t)movie.size(), 0, 1) != 1)
            return false;
        Player_Step(p, 1);
        return p->root.sprite.node != nullptr;
    }

    // The child clip of parent (null: the root) named name, or null.
    Sprite* Child(Sprite* parent, const char* name)
    {
        DisplayNode* node = (parent ? parent : Root())->node;
        for (DisplayNode* n = node ? node->firstChild : nullptr; n; n = n->nextSibling) {
            if (n->name && std::string(n->name) == name)
                return (Sprite*)n->object;
        }
        return nullptr;
    }

    // A value's text, or "(undefined)" and the like for the other types.
    static std::string Text(const ScriptValue& v)
    {
        switch (v.type) {
        case SCRIPT_STRING:
            return v.payload.string ? v.payload.string : "(no text)";
        case SCRIPT_NUMBER:
            return "#" + std::to_string((long long)(int64_t)Num_Bits(&v.payload.number));
        case SCRIPT_BOOLEAN:
            return v.payload.boolean ? "(true)" : "(false)";
        case SCRIPT_UNDEFINED:
            return "(undefined)";
        default:
            return "(type " + std::to_string(v.type) + ")";
        }
    }
};

inline std::string OwnedText(char* text)
{
    std::string s = text ? text : "(null)";
    Heap_Delete(text);
    return s;
}

inline Num NumOf(double v)
{
    Num n;
    Num_SetBits(&n, (uint64_t)(int64_t)(v * 4294967296.0));
    return n;
}

inline double DoubleOf(const Num& n) { return (double)(int64_t)Num_Bits(&n) / 4294967296.0; }

// A sprite that shows nothing.
inline SwfBuilder EmptySpriteTags()
{
    SwfBuilder tags;
    tags.ShowFrame().End();
    return tags;
}

inline std::string LongName() { return std::string(200, 'n'); }

// The fixture: clip a (sprite 3) holding b, a clip named "a.b", a clip
// whose name the test takes away ("plain"), and a clip with a 200-character
// name; sprite 2 is empty.
inline SwfBytes NamedClipsMovie(uint8_t version = 4)
{
    SwfBuilder inner;
    SwfBuilder::Place b;
    b.depth = 1;
    b.id = 2;
    b.name = "b";
    inner.PlaceObject2(b).ShowFrame().End();
    SwfBuilder movie = SwfBuilder::Movie(version, {0, 3520, 0, 4160}, 0x0C00, 1);
    movie.DefineSprite(2, 1, EmptySpriteTags());
    movie.DefineSprite(3, 1, inner);
    const char* names[] = {"a", "a.b", "plain"};
    uint16_t ids[] = {3, 2, 2};
    for (int i = 0; i < 3; ++i) {
        SwfBuilder::Place place;
        place.depth = (uint16_t)(i + 1);
        place.id = ids[i];
        place.name = names[i];
        movie.PlaceObject2(place);
    }
    SwfBuilder::Place longName;
    longName.depth = 4;
    longName.id = 2;
    longName.name = LongName();
    movie.PlaceObject2(longName);
    movie.ShowFrame().End();
    return movie.Finish();
}
