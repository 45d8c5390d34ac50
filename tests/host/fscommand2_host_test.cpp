// fscommand2 answered by the desktop host's own functions.
#include "host_test_util.h"

#include <string>

#include "engine/core/heap.h"
#include "engine/core/player.h"
#include "engine/script/var_access.h"
#include "support/swf_builder.h"

namespace {

using Fs2HostTest = HostFixture;

std::string RootVar(Player* player, const char* name)
{
    // The text is allocated for the caller, so it is copied into a string before Heap_Delete. A
    // null result reads as "(none)" and shows up plainly in a failed comparison.
    char* text = Var_GetString(player, &player->root.sprite, name);
    std::string s = text ? text : "(none)";
    Heap_Delete(text);
    return s;
}

TEST_F(Fs2HostTest, NetworkNameAndMemory)
{
    using A = SwfActions;
    A list;
    // The number pushed last counts the command name and its arguments, here 2. The command leaves
    // its result on the stack above "r", where ActSetVariable stores it, while the network's name
    // goes into v.
    list.Push({"r", "v", "getnetworkname", 2}).Op(A::ActFsCommand2).Op(A::ActSetVariable);
    list.Push({"free", "getfreeplayermemory", 1}).Op(A::ActFsCommand2).Op(A::ActSetVariable);
    list.Push({"total", "gettotalplayermemory", 1}).Op(A::ActFsCommand2).Op(A::ActSetVariable);
    SwfBuilder m = SwfBuilder::Movie(4, {0, 1280, 0, 640});
    m.DoAction(list).ShowFrame().End();
    SwfBytes swf = m.Finish();
    ASSERT_TRUE(PlayerHost_SetSwfBuffer(host, swf.data(), (uint32_t)swf.size()));
    // One step runs the first frame's actions, which set all four variables.
    PlayerHost_Step(host);
    EXPECT_EQ("2", RootVar(player, "r"));
    EXPECT_EQ("Test Network", RootVar(player, "v"));
    EXPECT_EQ("-1", RootVar(player, "free"));
    EXPECT_EQ("-1", RootVar(player, "total"));
}

}  // namespace
