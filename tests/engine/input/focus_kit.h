// A player on the fake host for the focus, key and navigation tests:
// movies of buttons (and fields) at given rectangles, built with the test
// kit, loaded and stepped once; button actions append letters to the root
// variable "log", so that a test reads which transitions ran, in order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/driver_hooks.h"
#include "engine/core/heap.h"
#include "engine/core/play_keys.h"
#include "engine/core/player.h"
#include "engine/input/focus.h"
#include "engine/input/navigator.h"
#include "engine/player_api.h"
#include "engine/script/var_access.h"
#include "engine/swf/display.h"
#include "engine/swf/stage.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace focuskit {

using B = SwfBuilder;
using A = SwfActions;

enum : uint16_t {
    kCondOverIn = 0x0001,   // focus gained
    kCondOverOut = 0x0002,  // focus lost
    kCondPress = 0x0004,
    kCondRelease = 0x0008
};

inline uint16_t KeyCond(int code) { return (uint16_t)(code << 9); }

// log = log + letter, on the root.
inline A Append(const char* letter)
{
    A a;
    a.Push({"log", "log"}).Op(A::ActGetVariable).Push({letter}).Op(A::ActStringAdd).Op(A::ActSetVariable);
    return a;
}

// i counts to n on the root (far enough with a clock that moves on every
// read, the run yields), then the actions of then.
inline A CountThen(int n, const A& then)
{
    A a;
    a.Push({"i", 0}).Op(A::ActSetVariable);
    size_t top = a.Here();
    a.Push({"i"}).Op(A::ActGetVariable).Push({n}).Op(A::ActLess).Op(A::ActNot);
    size_t exitBranch = a.Here();
    a.If(0);
    a.Push({"i", "i"}).Op(A::ActGetVariable).Op(A::ActIncrement).Op(A::ActSetVariable);
    size_t back = a.Here();
    a.Jump(0);
    a.PatchBranch(back, top);
    a.PatchBranch(exitBranch, a.Here());
    a.Raw(then.records());
    return a;
}

struct ButtonRecord {
    uint8_t flags;
    uint16_t shape;
    uint16_t depth;
};

struct Condition {
    uint16_t word;
    A actions;
};

// DefineButton2: records, then the condition actions (the last record's
// size is 0).
inline B Button2(uint16_t id, const std::vector<ButtonRecord>& records, const std::vector<Condition>& conds)
{
    B r;
    for (const ButtonRecord& rec : records) {
        r.U8(rec.flags).U16(rec.shape).U16(rec.depth).PutMatrix(B::Matrix());
        r.PutCxform(B::Cxform(), true);
    }
    r.U8(0);
    B body;
    body.U16(id).U8(0).U16(conds.empty() ? 0 : 2 + (uint32_t)r.bytes().size()).Raw(r.bytes());
    for (size_t i = 0; i < conds.size(); ++i) {
        SwfBytes a = conds[i].actions.bytes();
        body.U16(i + 1 == conds.size() ? 0 : 4 + (uint32_t)a.size()).U16(conds[i].word).Raw(a);
    }
    return body;
}

// A button that shows shape upShape in every state (it is also the hit
// area) and adds overShape over and down; each condition appends its
// letter.
inline B LetterButton(uint16_t id, uint16_t upShape, uint16_t overShape,
                      const std::vector<std::pair<uint16_t, const char*>>& letters)
{
    std::vector<Condition> conds;
    for (const auto& l : letters)
        conds.push_back({l.first, Append(l.second)});
    return Button2(id, {{0x0F, upShape, 1}, {0x06, overShape, 2}}, conds);
}

inline B::Place PlaceAt(uint16_t depth, uint16_t id, int32_t xTwips, int32_t yTwips)
{
    B::Place p;
    p.depth = depth;
    p.id = id;
    p.matrix = B::Matrix::Translate(xTwips, yTwips);
    return p;
}

// A rect in pixels placed as a button: shape 100 + i is the rect's size,
// button 200 + i shows it (over adds shape 99), placed at depth 1 + i.
struct PixelRect {
    int32_t x, y, w, h;
};

// One frame (stopped) with a button per rect; letters[i] (may be empty)
// are the conditions of button i.
inline SwfBytes GridMovie(int32_t width, int32_t height, const std::vector<PixelRect>& rects,
                          const std::vector<std::vector<std::pair<uint16_t, const char*>>>& letters = {})
{
    B m = B::Movie(4, {0, width * 20, 0, height * 20}, 0x0C00, 1);
    m.DefineRectShape(99, {0, 20, 0, 20}, {0, 0, 255});
    for (size_t i = 0; i < rects.size(); ++i) {
        const PixelRect& r = rects[i];
        m.DefineRectShape((uint16_t)(100 + i), {0, r.w * 20, 0, r.h * 20}, {255, 0, 0});
        std::vector<std::pair<uint16_t, const char*>> l = i < letters.size() ? letters[i] : decltype(l)();
        m.Tag(B::TagDefineButton2, LetterButton((uint16_t)(200 + i), (uint16_t)(100 + i), 99, l));
    }
    for (size_t i = 0; i < rects.size(); ++i)
        m.PlaceObject2(PlaceAt((uint16_t)(1 + i), (uint16_t)(200 + i), rects[i].x * 20, rects[i].y * 20));
    m.DoAction(A().Op(A::ActStop)).ShowFrame().End();
    return m.Finish();
}

struct Rig {
    FakeHost host;
    Player* p = nullptr;
    SwfBytes bytes;
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;

    explicit Rig(uint32_t coreFlags = 0)
    {
        FakeClock_Reset();
        p = host.CreatePlayer(409600, coreFlags);
    }
    ~Rig()
    {
        if (host.player)
            host.DestroyPlayer();
        FakeClock_SetMsPerRead(0);
    }
    // With a size, a frame buffer of that many pixels first; the movie is
    // loaded and stepped once.
    bool Load(const SwfBytes& movie, int32_t w = 0, int32_t h = 0)
    {
        if (w > 0) {
            width = w;
            height = h;
            pixels.assign((size_t)w * h, 0);
            EXPECT_EQ(1, Player_SetFrameBuffer(p, pixels.data(), (uint16_t)w, (uint16_t)h));
        }
        bytes = movie;
        if (Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1) != 1)
            return false;
        Step();
        return true;
    }
    uint16_t Step() { return Player_Step(p, 1); }
    uint16_t Press(uint16_t code) { return Player_PressKey(p, code); }
    uint16_t Key(uint16_t code, uint16_t type) { return Player_HandleKey(p, code, type); }

    FocusManager* F() { return &p->focus; }
    Navigator* Nav() { return p->focus.navigator; }
    DisplayNode* Top() { return p->root.sprite.node; }
    DisplayNode* At(int32_t depth) { return Top() ? Stage_FindDepth(Top(), depth, nullptr) : nullptr; }
    DisplayNode* Focused() { return p->focus.focusedItem.node; }
    // The depth of the focused node, or 0.
    int32_t FocusedDepth() { return Focused() ? Focused()->depth : 0; }

    std::string Var(const char* name)
    {
        char* text = Var_GetString(p, &p->root.sprite, name);
        if (!text)
            return "";
        std::string s = text;
        Heap_Delete(text);
        return s;
    }
    std::string Log() { return Var("log"); }
    uint32_t Pixel(int32_t x, int32_t y) const { return pixels[(size_t)y * width + x]; }
    size_t ErrorCount(int32_t code) const
    {
        size_t n = 0;
        for (int32_t e : host.Errors())
            n += e == code;
        return n;
    }
};

}  // namespace focuskit
