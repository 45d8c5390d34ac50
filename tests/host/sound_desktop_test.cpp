// Sound on the desktop host: its table leaves every sound slot empty and it
// never configures sound output, so a DefineSound and each pass over a
// stream head with samples report "BadSoundData" and nothing else changes.
#include <string.h>

#include <string>
#include <vector>

#include "engine/core/player.h"
#include "host_test_util.h"
#include "player_api.h"
#include "support/swf_builder.h"

namespace {

using B = SwfBuilder;

SwfBytes Pcm(int frames)
{
    return SwfBytes((size_t)frames * 2, 0x10);
}

// Four frames of a moving square; with sound, frame 1 defines a raw
// 22050 Hz sound, starts it and reads a stream head with samples, and
// frames 1 to 3 carry stream blocks.
SwfBytes Movie(bool sound)
{
    B m = B::Movie(4, {0, 3520, 0, 4160}, 0x0C00, 4);
    m.DefineRectShape(1, {0, 400, 0, 400}, {0, 0, 255, 255}).PlaceObject(1, 1).ShowFrame();
    for (int f = 1; f < 4; ++f) {
        if (sound && f == 1) m.DefineSound(2, 0x0A, 100, Pcm(100)).StartSound(2).SoundStreamHead(0x0A, 0x0A, 100);
        if (sound) m.SoundStreamBlock(Pcm(100));
        m.PlaceObject2({1, true, {}, B::Matrix::Translate(100 * f, 0)}).ShowFrame();
    }
    return m.End().Finish();
}

struct Played {
    std::vector<uint16_t> statuses;
    std::vector<int> errorLines;  // "BadSoundData" lines after each step
    int32_t interval = 0;
    std::vector<uint32_t> pixels;
};

Played Play(bool sound)
{
    Played out;
    PlayerHost* host = PlayerHost_New(64, 32);
    TraceCapture trace;
    SwfBytes movie = Movie(sound);
    EXPECT_TRUE(PlayerHost_SetSwfBuffer(host, movie.data(), (uint32_t)movie.size()));
    out.interval = PlayerHost_GetFrameInterval(host);
    for (int i = 0; i < 10; ++i) {
        if (!PlayerHost_IsPlaying(host)) Player_Play(host->player);
        out.statuses.push_back(Player_Step(host->player, 1));
        std::string text = trace.Text();
        int n = 0;
        for (size_t at = text.find("Velvex Error: 12 (BadSoundData)\n"); at != std::string::npos;
             at = text.find("Velvex Error: 12 (BadSoundData)\n", at + 1))
            n++;
        out.errorLines.push_back(n);
        EXPECT_EQ(text.find("Velvex Error: 3"), std::string::npos);
    }
    out.pixels.resize(64 * 32);
    PlayerHost_CopyPixels(host, out.pixels.data(), (uint32_t)out.pixels.size());
    EXPECT_EQ(host->player->subFrameStep, 0);
    PlayerHost_Delete(host);
    return out;
}

}  // namespace

TEST(DesktopSound, BadSoundDataExactlyAndOtherwiseAsWithoutTheTags)
{
    Played plain = Play(false);
    Played sound = Play(true);
    // Frame 1's DefineSound and stream head; the head again on each later
    // pass over frame 1 (the movie loops every four steps).
    EXPECT_EQ(sound.errorLines, (std::vector<int>{0, 2, 2, 2, 2, 3, 3, 3, 3, 4}));
    EXPECT_EQ(plain.errorLines, std::vector<int>(10, 0));
    EXPECT_EQ(sound.interval, plain.interval);
    EXPECT_EQ(sound.interval, 83);
    int before = 0;
    for (size_t i = 0; i < plain.statuses.size(); ++i) {
        bool raised = sound.errorLines[i] > before;
        before = sound.errorLines[i];
        uint16_t want = plain.statuses[i];
        if (raised) want = want == PLAYER_STEP_REDRAW ? PLAYER_STEP_ERROR_REDRAW : PLAYER_STEP_ERROR;
        EXPECT_EQ(sound.statuses[i], want) << "step " << i;
    }
    EXPECT_EQ(sound.pixels, plain.pixels);
}

TEST(DesktopSound, StreamBlockWithoutHeadIsCorrupt)
{
    PlayerHost* host = PlayerHost_New(64, 32);
    SwfBytes movie =
        B::Movie(4, {0, 3520, 0, 4160}, 0x0C00, 2).ShowFrame().SoundStreamBlock(Pcm(10)).ShowFrame().End().Finish();
    ASSERT_TRUE(PlayerHost_SetSwfBuffer(host, movie.data(), (uint32_t)movie.size()));
    TraceCapture trace;
    PlayerHost_Step(host);
    PlayerHost_Step(host);
    // The start-up asks for the device capabilities first.
    EXPECT_EQ(trace.Text(), "BI_GetDeviceCapabilities\nVelvex Error: 3 (Corrupt SWF Data)\n");
    EXPECT_FALSE(PlayerHost_IsPlaying(host));
    PlayerHost_Delete(host);
}
