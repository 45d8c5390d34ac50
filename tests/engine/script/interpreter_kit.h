// A player on the fake host running real action lists: movies are built
// with SwfActions, loaded, stepped, and their results read back as
// variables of the root.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/heap.h"
#include "engine/core/player.h"
#include "engine/player_api.h"
#include "engine/script/var_access.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

using A = SwfActions;

struct InterpKit {
    FakeHost host;
    Player* p = nullptr;
    SwfBytes movie;

    // edit changes the host's table before it is registered.
    explicit InterpKit(uint32_t coreFlags = 0, uint16_t tableSize = HOST_TABLE_SIZE_BASE,
                       void (*edit)(HostTable*) = nullptr)
    {
        FakeClock_Reset();
        if (edit)
            edit(&host.table);
        p = host.CreatePlayer(409600, coreFlags, tableSize);
    }
    ~InterpKit()
    {
        if (host.player)
            host.DestroyPlayer();
        FakeClock_SetMsPerRead(0);
    }

    // copy 0 keeps the movie in place: an exactly sized buffer.
    bool Load(const SwfBytes& bytes, uint16_t copy = 1)
    {
        movie = bytes;
        return Player_Load(p, movie.data(), (uint32_t)movie.size(), 0, copy) == 1;
    }
    uint16_t Step() { return Player_Step(p, 1); }

    // A root variable as text; "(none)" when it does not exist.
    std::string Var(const char* name)
    {
        char* text = Var_GetString(p, &p->root.sprite, name);
        if (!text)
            return "(none)";
        std::string s = text;
        Heap_Delete(text);
        return s;
    }
    size_t ErrorCount(int32_t code) const
    {
        size_t n = 0;
        for (int32_t e : host.Errors())
            n += e == code;
        return n;
    }
};

// A one-frame movie (version 4 unless given) running actions in frame 0.
inline SwfBytes OneFrame(const SwfActions& actions, uint8_t version = 4)
{
    SwfBuilder m = SwfBuilder::Movie(version);
    m.DoAction(actions).ShowFrame().End();
    return m.Finish();
}
