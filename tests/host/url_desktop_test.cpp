// Loads on the desktop host: its table leaves the stream slots empty, so a
// loadMovie into a clip empties the clip and opens nothing, and no report
// is added to the ones the movie's sound tags make.
#include <string.h>

#include <string>
#include <vector>

#include "engine/core/heap.h"
#include "engine/core/player.h"
#include "engine/core/url_request.h"
#include "engine/net/load_request.h"
#include "engine/script/str.h"
#include "engine/swf/display.h"
#include "engine/swf/stage.h"
#include "host_test_util.h"
#include "player_api.h"
#include "support/swf_builder.h"

namespace {

using B = SwfBuilder;

// A clip "box" at depth 2 beside a moving square; frame 1 defines and
// starts a raw sound and reads a stream head, frames 1 to 3 carry blocks.
SwfBytes Movie()
{
    SwfBytes pcm(200, 0x10);
    B inner;
    inner.ShowFrame().End();
    B m = B::Movie(4, {0, 3520, 0, 4160}, 0x0C00, 4);
    B::Place box;
    box.depth = 2;
    box.id = 5;
    box.name = "box";
    m.DefineRectShape(1, {0, 400, 0, 400}, {0, 0, 255, 255}).PlaceObject(1, 1);
    m.DefineSprite(5, 1, inner).PlaceObject2(box).ShowFrame();
    for (int f = 1; f < 4; ++f) {
        if (f == 1) m.DefineSound(2, 0x0A, 100, pcm).StartSound(2).SoundStreamHead(0x0A, 0x0A, 100);
        m.SoundStreamBlock(pcm);
        m.PlaceObject2({1, true, {}, B::Matrix::Translate(100 * f, 0)}).ShowFrame();
    }
    return m.End().Finish();
}

struct Played {
    std::string trace;
    std::vector<uint16_t> statuses;
    uint16_t boxAfterLoad = 0;  // character id at depth 2 after the loading step
    int requestsLeft = -1;
};

Played Play(bool load)
{
    Played out;
    PlayerHost* host = PlayerHost_New(64, 32);
    TraceCapture trace;
    SwfBytes movie = Movie();
    EXPECT_TRUE(PlayerHost_SetSwfBuffer(host, movie.data(), (uint32_t)movie.size()));
    Player* p = host->player;
    for (int i = 0; i < 3; ++i) {
        if (load && i == 1) {
            EngineHeap* heap = p->hostContext->heap;
            UrlRequest r = {};
            r.url = Str_Dup(heap, "in.swf");
            r.target = Str_Dup(heap, "/box");
            r.flags = URL_REQUEST_TARGET_CLIP;
            EXPECT_TRUE(Player_QueueUrlRequest(p, &r));
        }
        out.statuses.push_back(Player_Step(p, 1));
        if (i == 1) {
            DisplayNode* node = Stage_FindDepth(p->root.sprite.node, 2, nullptr);
            out.boxAfterLoad = node && node->character ? node->character->id : 0;
            out.requestsLeft = LoadRequest_Count(p->hostContext->loadStreamList);
        }
    }
    out.trace = trace.Text();
    PlayerHost_Delete(host);
    return out;
}

}  // namespace

TEST(DesktopLoad, LoadMovieIntoAClipEmptiesItAndReportsNothing)
{
    Played plain = Play(false);
    Played loaded = Play(true);
    EXPECT_EQ(5, plain.boxAfterLoad);
    EXPECT_EQ((uint16_t)0xFFFC, loaded.boxAfterLoad);  // the empty placeholder
    EXPECT_EQ(0, loaded.requestsLeft);                  // refused, purged at the frame end
    EXPECT_EQ(plain.trace, loaded.trace);
    EXPECT_NE(plain.trace.find("Velvex Error: 12 (BadSoundData)\n"), std::string::npos);
    EXPECT_EQ(plain.statuses, loaded.statuses);
}
