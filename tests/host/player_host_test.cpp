// PlayerHost: the frame buffer as Java sees it, loading with the header
// check, stepping a loaded movie, and what a PlayerHost without a frame
// buffer still does.
#include <string.h>

#include <vector>

#include "host_test_util.h"
#include "player_api.h"
#include "support/swf_builder.h"

namespace {

using PlayerHostTest = HostFixture;

std::vector<uint32_t> CopyOut(const PlayerHost* host, size_t count, uint32_t sentinel) {
  std::vector<uint32_t> out(count, sentinel);
  EXPECT_TRUE(PlayerHost_CopyPixels(host, out.data(), (uint32_t)out.size()));
  return out;
}

TEST_F(PlayerHostTest, BeforeAnyMovie) {
  EXPECT_EQ(PlayerHost_GetFrameCount(host), -1);
  EXPECT_EQ(PlayerHost_GetFrameInterval(host), 100);
  EXPECT_FALSE(PlayerHost_IsPlaying(host));
  PlayerHost_Step(host);  // nothing loaded: the engine refuses, nothing breaks
  for (uint32_t pixel : CopyOut(host, kWidth * kHeight, 0)) {
    ASSERT_EQ(pixel, 0xFFFFFFFFu);
  }
}

TEST_F(PlayerHostTest, PixelsBecomeOpaqueArgb) {
  const struct {
    uint8_t b, g, r, a;
    uint32_t argb;
  } cases[] = {
      {0x11, 0x22, 0x33, 0x00, 0xFF332211u},
      {0x00, 0x00, 0x00, 0x00, 0xFF000000u},
      {0x80, 0x40, 0x20, 0x80, 0xFF204080u},  // premultiplied colours stay as they are
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFFFFFFFFu},
  };
  uint8_t* px = host->dibBits;
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    px[4 * i + 0] = cases[i].b;
    px[4 * i + 1] = cases[i].g;
    px[4 * i + 2] = cases[i].r;
    px[4 * i + 3] = cases[i].a;
  }
  // The last pixel of the last row too: the copy runs in memory order.
  uint8_t* last = px + 4 * (kWidth * kHeight - 1);
  last[0] = 1, last[1] = 2, last[2] = 3, last[3] = 4;
  std::vector<uint32_t> out = CopyOut(host, kWidth * kHeight, 0);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_EQ(out[i], cases[i].argb) << i;
  }
  EXPECT_EQ(out.back(), 0xFF030201u);
}

TEST_F(PlayerHostTest, CopyLengthIsTheSmallerOfArrayAndFrame) {
  const uint32_t kSentinel = 0x12345678u;
  const size_t frame = kWidth * kHeight;
  const size_t lengths[] = {0, 1, frame - 1, frame, frame + 1, 3 * frame};
  for (size_t length : lengths) {
    // One spare entry past the array's end: a copy that overruns shows there.
    std::vector<uint32_t> out(length + 1, kSentinel);
    EXPECT_TRUE(PlayerHost_CopyPixels(host, out.data(), (uint32_t)length));
    size_t copied = length < frame ? length : frame;
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_EQ(out[i], i < copied ? 0xFFFFFFFFu : kSentinel) << "length " << length << " at " << i;
    }
  }
  EXPECT_TRUE(PlayerHost_CopyPixels(host, nullptr, 0));
}

TEST(PlayerHostFrameBuffer, SizesWithoutAFrameBuffer) {
  const struct {
    int32_t width, height;
  } cases[] = {{0, 10}, {10, 0}, {-8, 8}, {8, -8}, {-8, -8}, {40000, 2}, {2, 40000}};
  for (const auto& c : cases) {
    PlayerHost* host = PlayerHost_New(c.width, c.height);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->dibBits, nullptr) << c.width << " x " << c.height;
    uint32_t pixel = 7;
    EXPECT_FALSE(PlayerHost_CopyPixels(host, &pixel, 1));
    EXPECT_EQ(pixel, 7u);
    PlayerHost_Step(host);
    EXPECT_EQ(PlayerHost_GetFrameCount(host), -1);
    PlayerHost_Delete(host);
  }
}

TEST(PlayerHostFrameBuffer, WhiteAndTopDownAtAnySize) {
  const struct {
    int32_t width, height;
  } cases[] = {{1, 1}, {240, 320}, {7, 3}};
  for (const auto& c : cases) {
    PlayerHost* host = PlayerHost_New(c.width, c.height);
    ASSERT_NE(host->dibBits, nullptr);
    size_t bytes = (size_t)c.width * c.height * 4;
    for (size_t i = 0; i < bytes; ++i) {
      ASSERT_EQ(host->dibBits[i], 0xFF) << c.width << " x " << c.height << " byte " << i;
    }
    // Row r starts r * width pixels in: no padding, first row first.
    host->dibBits[4 * c.width * (c.height - 1)] = 0x42;
    std::vector<uint32_t> out = CopyOut(host, (size_t)c.width * c.height, 0);
    EXPECT_EQ(out[(size_t)c.width * (c.height - 1)], 0xFFFFFF42u);
    PlayerHost_Delete(host);
  }
}

// A movie of empty frames, 176 x 208 pixels at 12 frames per second.
SwfBytes EmptyFrames(uint16_t frames) {
  SwfBuilder movie = SwfBuilder::Movie(4, {0, 3520, 0, 4160}, 0x0C00, frames);
  for (uint16_t i = 0; i < frames; ++i) movie.ShowFrame();
  return movie.End().Finish();
}

SwfBytes ValidMovie() { return EmptyFrames(3); }

TEST_F(PlayerHostTest, HeaderRejections) {
  const SwfBytes good = ValidMovie();
  const struct {
    const char* what;
    size_t offset;
    uint32_t value;
    int width;  // bytes patched
    int lengthDelta;
  } cases[] = {
      {"compressed", 0, 'C', 1, 0},
      {"version 5", 3, 5, 1, 0},
      {"declared length one more", 4, (uint32_t)good.size() + 1, 4, 0},
      {"declared length one less", 4, (uint32_t)good.size() - 1, 4, 0},
      {"array one byte short", 0, 'F', 1, -1},
      {"rate 0", 16, 0, 2, 0},
      {"rate 1/256", 16, 1, 2, 0},
      {"rate above 120 fps", 16, 30721, 2, 0},
      {"zero frames", 18, 0, 2, 0},
  };
  // The 176 x 208 frame RECT takes 14-bit fields: 5 + 4 x 14 bits = 8 bytes.
  ASSERT_EQ(good[16] | good[17] << 8, 0x0C00);
  ASSERT_EQ(good[18] | good[19] << 8, 3);
  for (const auto& c : cases) {
    TraceCapture trace;
    SwfBytes bad = good;
    for (int i = 0; i < c.width; ++i) bad[c.offset + i] = (uint8_t)(c.value >> (8 * i));
    bad.resize(bad.size() + c.lengthDelta);
    EXPECT_FALSE(PlayerHost_SetSwfBuffer(host, bad.data(), (uint32_t)bad.size())) << c.what;
    EXPECT_EQ(PlayerHost_GetFrameCount(host), -1) << c.what;
    EXPECT_EQ(trace.Text(), "Setting SWF Buffer ...\nSWF File: Invalid SWF data\n") << c.what;
  }
  EXPECT_FALSE(PlayerHost_SetSwfBuffer(host, nullptr, 0));
  // Refused before the engine saw them: the player's one load is still free.
  EXPECT_TRUE(PlayerHost_SetSwfBuffer(host, good.data(), (uint32_t)good.size()));
  EXPECT_EQ(PlayerHost_GetFrameCount(host), 3);
}

TEST_F(PlayerHostTest, LoadsOneMovieOnly) {
  TraceCapture trace;
  SwfBytes movie = ValidMovie();
  ASSERT_TRUE(PlayerHost_SetSwfBuffer(host, movie.data(), (uint32_t)movie.size()));
  EXPECT_EQ(PlayerHost_GetFrameCount(host), 3);
  EXPECT_EQ(PlayerHost_GetFrameInterval(host), 83);  // 12 frames per second
  EXPECT_NE(trace.Text().find("SWF Dimensions: 176 x 208 (3 frames)\n"), std::string::npos) << trace.Text();
  // The engine copied the bytes: the caller's may go at once.
  memset(movie.data(), 0, movie.size());
  PlayerHost_Step(host);
  SwfBytes second = SwfBuilder::Movie(4, {0, 2000, 0, 2000}, 0x1800, 7).ShowFrame().End().Finish();
  EXPECT_FALSE(PlayerHost_SetSwfBuffer(host, second.data(), (uint32_t)second.size()));
  EXPECT_EQ(PlayerHost_GetFrameCount(host), 3);
  EXPECT_EQ(PlayerHost_GetFrameInterval(host), 83);  // the second movie's rate never reached the host
}

// A loaded movie driven as Java drives it. After each operation: the frame
// shown (the engine's 1-based count, 0 before the first step) and whether the
// player says it is playing. The root timeline loops; a one-frame movie comes
// to rest after its frame and only a rewind plays it once more.
enum Op { kLoad, kStep, kRewind, kStop };
struct Expect {
  Op op;
  uint16_t frame;
  bool playing;
};
struct Playback {
  const char* what;
  uint16_t frames;
  std::vector<Expect> expect;
};

const Playback kPlaybacks[] = {
    {"three frames",
     3,
     {{kLoad, 0, true},
      {kStep, 1, true},
      {kStep, 2, true},
      {kStep, 3, true},
      {kStep, 1, true},  // looped back
      {kStep, 2, true},
      {kRewind, 2, true},  // takes effect at the next step
      {kStep, 1, true},
      {kStep, 2, true},
      // A stopped player is restarted by the host's step and advances.
      {kStop, 2, false},
      {kStep, 3, true}}},
    {"one frame",
     1,
     {{kLoad, 0, true},
      {kStep, 1, true},
      {kStep, 1, false},
      {kStep, 1, false},  // the host's restart does not replay a timeline at rest
      {kRewind, 1, false},
      {kStep, 1, true},
      {kStep, 1, false}}},
};

TEST_F(PlayerHostTest, SteppingALoadedMovie) {
  for (const Playback& p : kPlaybacks) {
    PlayerHost_Delete(host);
    host = PlayerHost_New(kWidth, kHeight);
    ASSERT_NE(host->player, nullptr);
    SwfBytes movie = EmptyFrames(p.frames);
    for (size_t i = 0; i < p.expect.size(); ++i) {
      const Expect& e = p.expect[i];
      switch (e.op) {
        case kLoad:
          ASSERT_TRUE(PlayerHost_SetSwfBuffer(host, movie.data(), (uint32_t)movie.size())) << p.what;
          break;
        case kStep:
          PlayerHost_Step(host);
          break;
        case kRewind:
          PlayerHost_RewindAndPlay(host);
          break;
        case kStop:
          Player_Stop(host->player);
          break;
      }
      EXPECT_EQ(Player_GetCurrentFrame(host->player), e.frame) << p.what << ", operation " << i;
      EXPECT_EQ(PlayerHost_IsPlaying(host), e.playing) << p.what << ", operation " << i;
    }
    // Whatever the engine drew, Java gets opaque pixels.
    for (uint32_t pixel : CopyOut(host, kWidth * kHeight, 0)) {
      ASSERT_EQ(pixel >> 24, 0xFFu) << p.what;
    }
  }
}

// A movie whose first tag claims more bytes than the file holds passes the
// header check and loads; its first step finds the damage. The host reports
// the error once, the player stops for good, and the handle stays usable.
TEST_F(PlayerHostTest, CorruptMovieStopsAtItsFirstStep) {
  SwfBytes movie = SwfBuilder::Movie(4, {0, 3520, 0, 4160}, 0x0C00, 1)
                       .TagDeclaring(SwfBuilder::TagSetBackgroundColor, 10, {1, 2, 3})
                       .ShowFrame()
                       .End()
                       .Finish();
  ASSERT_TRUE(PlayerHost_SetSwfBuffer(host, movie.data(), (uint32_t)movie.size()));
  TraceCapture trace;
  PlayerHost_Step(host);
  // The start-up asks for the device capabilities first.
  const char* expected = "BI_GetDeviceCapabilities\nVelvex Error: 3 (Corrupt SWF Data)\n";
  EXPECT_EQ(trace.Text(), expected);
  EXPECT_FALSE(PlayerHost_IsPlaying(host));
  PlayerHost_Step(host);
  PlayerHost_RewindAndPlay(host);
  PlayerHost_Step(host);
  EXPECT_EQ(trace.Text(), expected);
  EXPECT_FALSE(PlayerHost_IsPlaying(host));
  EXPECT_EQ(PlayerHost_GetFrameCount(host), 1);
  for (uint32_t pixel : CopyOut(host, kWidth * kHeight, 0)) {
    ASSERT_EQ(pixel, 0xFFFFFFFFu);
  }
}

}  // namespace
