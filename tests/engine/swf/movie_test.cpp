// Movie loading: the header rules, the frame interval reaching the host,
// delivery in chunks of any size, the variables loader, and a theme-sized
// movie inside the host's 409,600-byte block.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine/core/heap.h"
#include "engine/core/player.h"
#include "engine/swf/display.h"
#include "engine/swf/movie.h"
#include "engine/swf/sprite.h"
#include "engine/swf/stage.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace {

using Place = SwfBuilder::Place;

// FakeHost records calls by slot number. This slot carries the frame interval in its first
// argument, in whole milliseconds: a 12 fps movie gives 1000 / 12 = 83.
const uint32_t kSetFrameInterval = 0x84;

Place At(uint16_t depth, uint16_t id) {
  Place p;
  p.depth = depth;
  p.id = id;
  return p;
}

// Flattens a display list into text that one comparison can check: "depth:id" for a child, in
// sibling order, with its own children in brackets. A sprite 10 at depth 1 holding shape 1 reads
// "1:10[1:1]". A null node or one without children gives an empty string, and a node without a
// character shows -1 as its id.
std::string List(const DisplayNode* node) {
  std::string out;
  for (const DisplayNode* c = node ? node->firstChild : nullptr; c; c = c->nextSibling) {
    if (!out.empty()) out += " ";
    out += std::to_string(c->depth) + ":" + std::to_string(c->character ? c->character->id : -1);
    if (c->firstChild) out += "[" + List(c) + "]";
  }
  return out;
}

// A movie with a sprite definition long enough to be split inside, four
// frames, a background and actions.
SwfBytes StreamedMovie() {
  SwfBuilder m = SwfBuilder::Movie(4, {0, 3520, 0, 4160}, 0x0C00, 4);
  m.SetBackgroundColor({10, 20, 30});
  m.DefineRectShape(1, {0, 100, 0, 100}, {255, 0, 0});
  m.DefineRectShape(2, {0, 200, 0, 200}, {0, 255, 0});
  SwfBuilder tags;
  tags.PlaceObject2(At(1, 1)).ShowFrame().PlaceObject2(At(2, 2)).ShowFrame().End();
  m.DefineSprite(10, 2, tags);
  // The sprite placed here is removed again in the third frame, so the last frame holds only
  // depths 2 and 3. The final list therefore shows whether the removal and both later placements
  // were run.
  m.PlaceObject2(At(1, 10)).ShowFrame();
  m.PlaceObject2(At(2, 2)).DoAction(SwfActions().Push({"x"})).ShowFrame();
  m.RemoveObject2(1).ShowFrame();
  m.PlaceObject2(At(3, 1)).ShowFrame().End();
  return m.Finish();
}

// The last frame whose ShowFrame lies wholly inside the first n bytes of a
// movie (tag headers walked by hand), or 16000 for the whole movie.
struct TagSpan {
  uint32_t code;
  size_t start, end;
};

// An independent reading of the tag stream, against which the engine's frame count is checked. It
// returns only tags that lie wholly within the first n bytes. The movie passed in must be complete
// even when n is small, because the header is read before n is looked at.
std::vector<TagSpan> TopLevelTags(const SwfBytes& movie, size_t n) {
  std::vector<TagSpan> tags;
  // Tags begin after the 8 fixed bytes, the RECT and 4 bytes of rate and frame count. The RECT is
  // a 5-bit width and four fields of that width, rounded up to bytes: with 14-bit fields 5 + 56 =
  // 61 bits take 8 bytes, so the first tag is at 20.
  size_t pos = 8 + (size_t)((5 + 4 * (movie[8] >> 3) + 7) / 8) + 4;
  while (pos + 2 <= n) {
    uint32_t word = movie[pos] | movie[pos + 1] << 8;
    size_t len = word & 63, body = pos + 2;
    // The low six bits hold the body length. 63 is no length but the sign that a 32-bit one
    // follows, so the walk also stops if those four bytes are cut off.
    if (len == 63) {
      if (body + 4 > n) break;
      len = movie[body] | movie[body + 1] << 8 | movie[body + 2] << 16 | (size_t)movie[body + 3] << 24;
      body += 4;
    }
    // A body that runs past n ends the walk: a tag that has only partly arrived must not count.
    if (body + len > n) break;
    tags.push_back({word >> 6, pos, body + len});
    pos = body + len;
  }
  return tags;
}

// Frames are numbered from 0, so -1 means that no ShowFrame has fully arrived yet. Once the movie
// is complete the answer is the engine's own marker for it, not the number of the last frame.
int32_t CompleteFramesIn(const SwfBytes& movie, size_t n) {
  if (n >= movie.size()) return MOVIE_ALL_FRAMES_LOADED;
  int32_t last = -1;
  for (const TagSpan& t : TopLevelTags(movie, n))
    if (t.code == 1) last++;
  return last;
}

// Stands in a cut list for a position that depends on the built bytes. The test replaces it with
// the middle of the DefineSprite tag before any data is delivered.
const size_t kInsideSprite = ~(size_t)0;

// Cuts must ascend, since a chunk runs from the previous cut to the next one. With no cuts and a
// step of 0, the movie arrives in one piece.
struct Delivery {
  const char* name;
  std::vector<size_t> cuts;  // chunk ends; the last chunk runs to the end
  size_t step;               // or: chunks of this many bytes
};

class MovieChunking : public ::testing::TestWithParam<Delivery> {};

// Plays the movie while it arrives. After a chunk, the engine's loaded-frame count must match the
// hand-walked one, and the playhead moves at most one frame without passing it. However the bytes
// were split, the end state is then compared with the same fixed values.
TEST_P(MovieChunking, AnySplitGivesTheSameHeaderFramesAndDisplayList) {
  const SwfBytes movie = StreamedMovie();
  std::vector<size_t> cuts = GetParam().cuts;
  for (size_t& cut : cuts)
    if (cut == kInsideSprite)
      for (const TagSpan& t : TopLevelTags(movie, movie.size()))
        if (t.code == SwfBuilder::TagDefineSprite) cut = t.start + (t.end - t.start) / 2;
  // The loop stops short of the movie's size, so the end is added once, below, and no empty chunk
  // follows it.
  if (GetParam().step)
    for (size_t at = GetParam().step; at < movie.size(); at += GetParam().step) cuts.push_back(at);
  cuts.push_back(movie.size());

  FakeHost host;
  Player* p = host.CreatePlayer();
  MovieInstance* root = &p->root;
  p->hostContext->strictTags = 0;  // as for a load stream
  size_t from = 0;
  for (size_t to : cuts) {
    ASSERT_TRUE(Movie_ReceiveData(root, (uint8_t*)movie.data() + from, (int32_t)(to - from), false, true))
        << "chunk ending at " << to;
    from = to;
    // Until the header is parsed there is no frame count to compare. Delivered byte by byte, the
    // movie goes through this state many times.
    if (root->headerParsed) {
      Movie_CountLoadedFrames(root);
      ASSERT_EQ(CompleteFramesIn(movie, to), root->loadedFrames) << "after " << to << " bytes";
    }
    // Starting is tried again after a chunk until the player reports that it has started; only
    // then does the playhead advance frame by frame.
    if (!p->started)
      Movie_StartAfterLoad(root);
    else
      Sprite_NextFrame(&root->sprite, 1);
    // Before the first complete frame the bound is -1, so the playhead must not even have entered
    // frame 0.
    ASSERT_LE(root->sprite.currentFrame, CompleteFramesIn(movie, to));
  }
  // The whole movie is here now, but a delivery in few chunks has advanced only a few times. The
  // loop below plays on to the last frame, so that deliveries end in the same place.
  p->hostContext->strictTags = 1;
  while (root->sprite.playing && root->sprite.currentFrame < 3) Sprite_NextFrame(&root->sprite, 1);

  EXPECT_EQ(4, root->swfVersion);
  EXPECT_EQ(0, root->frameRect.xmin);
  EXPECT_EQ(3520, root->frameRect.xmax);
  EXPECT_EQ(4160, root->frameRect.ymax);
  // The header's 8.8 rate is kept as 16.16: 0x0C00, or 12, becomes 0x0C0000.
  EXPECT_EQ(0x0C0000, root->frameRate);
  EXPECT_EQ(4, root->sprite.frameCount);
  EXPECT_EQ(3, root->sprite.currentFrame);
  EXPECT_EQ("2:2 3:1", List(root->sprite.node));
  // Red is in the lowest byte and opaque alpha in the highest: 10, 20, 30 are 0x0A, 0x14, 0x1E.
  EXPECT_EQ(0x1E140Au | 0xFF000000u, p->stage.backgroundColour);
  // One call, however many chunks the header took to arrive.
  std::vector<FakeHostCall> interval = host.CallsTo(kSetFrameInterval);
  ASSERT_EQ(1u, interval.size());
  EXPECT_EQ(83u, interval[0].args[0]);
  EXPECT_TRUE(host.Errors().empty());
}

const Delivery kDeliveries[] = {
    {"Whole", {}, 0},
    {"ByteByByte", {}, 1},
    {"FivePieces", {}, 5},
    // Inside the frame RECT, then inside the DefineSprite tag's body.
    {"InsideRectAndTag", {9, kInsideSprite}, 0},
};

INSTANTIATE_TEST_SUITE_P(Deliveries, MovieChunking, ::testing::ValuesIn(kDeliveries),
                         [](const ::testing::TestParamInfo<Delivery>& info) { return info.param.name; });

// Acceptance is the result of the load, while parsed is whether the header was read. They are
// separate because a movie can pass the first without the second.
struct HeaderCase {
  const char* name;
  void (*edit)(SwfBuilder& m);
  bool accepted;
  bool parsed;
  int32_t intervalMs;  // reported through slot 0x84; 0: none
};

class MovieHeader : public ::testing::TestWithParam<HeaderCase> {};

// The movie ends in rate, frame count, ShowFrame and End, two bytes apiece, so the cases can patch
// the rate at size - 8 and the count at size - 6, wherever the RECT ends. It has one ShowFrame
// whatever frame count the header declares.
SwfBuilder HeaderMovie(uint16_t rate, uint16_t frames) {
  SwfBuilder m = SwfBuilder::Movie(4, {0, 11000, 0, 8000}, rate, frames);
  m.ShowFrame().End();
  return m;
}

TEST_P(MovieHeader, IsCheckedAsTheWholeMovieIsLoaded) {
  const HeaderCase& c = GetParam();
  SwfBuilder m = HeaderMovie(0x0C00, 1);
  // Finishing comes before the edit, and the bytes are read back after it, so that the edit has
  // the last word on header fields such as the length.
  SwfBytes bytes = m.Finish();
  c.edit(m);
  bytes = m.bytes();
  FakeHost host;
  Player* p = host.CreatePlayer();
  EXPECT_EQ(c.accepted ? 1 : 0, Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1));
  EXPECT_EQ(c.parsed, p->root.headerParsed != 0);
  if (c.accepted) {
    EXPECT_TRUE(host.Errors().empty());
  } else {
    // A refused header must raise the corrupt-data error exactly once and leave the player dead.
    EXPECT_EQ(std::vector<int32_t>{3}, host.Errors());
    EXPECT_TRUE(p->dead);
  }
  std::vector<FakeHostCall> interval = host.CallsTo(kSetFrameInterval);
  if (c.intervalMs) {
    ASSERT_EQ(1u, interval.size());
    EXPECT_EQ((uint32_t)c.intervalMs, interval[0].args[0]);
  } else {
    EXPECT_TRUE(interval.empty());
  }
}

// The rate limits are tested on both sides. 0x0002 is 2/256 of a frame per second, or 128000 ms a
// frame, and 0x7800 is 120 fps, or 8 ms after rounding down; one step beyond either limit is
// refused, and then no interval is reported.
const HeaderCase kHeaders[] = {
    {"TwelveFps", [](SwfBuilder&) {}, true, true, 83},
    {"VersionFive", [](SwfBuilder& m) { m.PatchU8(3, 5); }, false, false, 0},
    {"NotFws", [](SwfBuilder& m) { m.PatchU8(0, 'C'); }, false, false, 0},
    {"RateBelowMinimum", [](SwfBuilder& m) { m.PatchU16(m.size() - 8, 0x0001); }, false, false, 0},
    {"RateMinimum", [](SwfBuilder& m) { m.PatchU16(m.size() - 8, 0x0002); }, true, true, 128000},
    {"Rate120", [](SwfBuilder& m) { m.PatchU16(m.size() - 8, 0x7800); }, true, true, 8},
    {"RateAbove120", [](SwfBuilder& m) { m.PatchU16(m.size() - 8, 0x7801); }, false, false, 0},
    {"NoFrames", [](SwfBuilder& m) { m.PatchU16(m.size() - 6, 0); }, false, false, 0},
    {"DeclaredBelowHeader", [](SwfBuilder& m) { m.PatchU32(4, 7); }, false, false, 0},
    // A length near 2^32 must neither wrap the buffer size nor be allocated.
    {"DeclaredNearFourGigabytes", [](SwfBuilder& m) { m.PatchU32(4, 0xFFFFFFFE); }, false, false, 0},
    {"OneByteShort", [](SwfBuilder& m) { m.Truncate(m.size() - 1); }, false, false, 0},
    // Twenty bytes pass loading but never parse, as the header check says.
    {"TwentyBytes",
     [](SwfBuilder& m) {
       m.Truncate(0);
       // The fields add up to the declared 20 bytes: 8 fixed, a 1-byte RECT with zero-width
       // fields, 4 for rate and count, then 7 more. Rate and count are valid, so only the size can
       // keep this header from being parsed.
       m.U8('F').U8('W').U8('S').U8(4).U32(20).U8(0).U16(0x0C00).U16(1).U32(0).U8(0).U16(0);
     },
     true, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, MovieHeader, ::testing::ValuesIn(kHeaders),
                         [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

TEST(MovieLoad, AWideFrameRectIsParsedOnlyOnceAllOfItHasArrived) {
  // 31-bit fields: the RECT takes 17 bytes, so rate and count end at byte 29.
  SwfBuilder m = SwfBuilder::Movie(4, {0, 11000, 0, 8000}, 0x1800, 2);
  // Truncating to 8 keeps the signature, version and length. Five bits and four fields of 31 make
  // 129 bits, hence 17 bytes, and rate and count then fill bytes 25 to 28.
  m.Truncate(8).PutRect({-1000000000, 11000, 0, 8000}, 31).U16(0x1800).U16(2);
  m.ShowFrame().ShowFrame().End();
  SwfBytes bytes = m.Finish();
  FakeHost host;
  Player* p = host.CreatePlayer();
  p->hostContext->strictTags = 0;
  // 24 bytes end one short of the RECT's end, so the parser must wait instead of reading fields
  // that are not there.
  ASSERT_TRUE(Movie_ReceiveData(&p->root, bytes.data(), 24, false, true));
  EXPECT_FALSE(p->root.headerParsed);
  ASSERT_TRUE(Movie_ReceiveData(&p->root, bytes.data() + 24, (int32_t)bytes.size() - 24, false, true));
  EXPECT_TRUE(p->root.headerParsed);
  EXPECT_EQ(-1000000000, p->root.frameRect.xmin);
  EXPECT_EQ(0x180000, p->root.frameRate);
  EXPECT_EQ(2, p->root.sprite.frameCount);
  EXPECT_EQ(29, p->root.sprite.firstTagPos);
  EXPECT_TRUE(host.Errors().empty());
}

TEST(MovieLoad, ReportsTheStageSizeAndTheRootsCounts) {
  FakeHost host;
  Player* p = host.CreatePlayer();
  // Starting from -1 shows that the call writes zeros when no movie is loaded, rather than leaving
  // its outputs alone.
  int16_t w = -1, h = -1;
  Player_GetMovieSize(p, &w, &h);
  EXPECT_EQ(0, w);
  EXPECT_EQ(0, h);
  SwfBuilder m = HeaderMovie(0x0C00, 3);
  SwfBytes bytes = m.Finish();
  ASSERT_EQ(1, Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 0));
  // Without copy the caller's bytes serve in place.
  EXPECT_EQ(bytes.data(), Movie_Data(&p->root));
  Player_GetMovieSize(p, &w, &h);
  // Sizes are reported in pixels of 20 twips: 11000 / 20 = 550 and 8000 / 20 = 400.
  EXPECT_EQ(550, w);
  EXPECT_EQ(400, h);
  // The count is the header's, as the movie has a single ShowFrame. The current frame is reported
  // from 1, with 0 meaning not started.
  EXPECT_EQ(3, Player_GetFrameCount(p));
  EXPECT_EQ(0, Player_GetCurrentFrame(p));
  Movie_StartAfterLoad(&p->root);
  EXPECT_EQ(1, Player_GetCurrentFrame(p));
  EXPECT_TRUE(p->started);
}

TEST(MovieLoad, AnOwnedWholeMovieIsCopiedSoThatZerosFollowItsData) {
  FakeHost host;
  Player* p = host.CreatePlayer();
  SwfBytes bytes = HeaderMovie(0x0C00, 1).Finish();
  // The chunk comes from the engine's heap because ownership passes to the movie. It is exactly as
  // long as the data, which leaves no room for the zeros checked below.
  uint8_t* chunk = (uint8_t*)Heap_New((uint32_t)bytes.size(), p->hostContext->heap, 1);
  memcpy(chunk, bytes.data(), bytes.size());
  p->hostContext->strictTags = 0;
  ASSERT_TRUE(Movie_ReceiveFirstData(&p->root, chunk, (int32_t)bytes.size(), true));
  const uint8_t* data = Movie_Data(&p->root);
  ASSERT_NE(nullptr, data);
  EXPECT_NE(chunk, data);
  EXPECT_EQ(0, memcmp(bytes.data(), data, bytes.size()));
  for (int i = 0; i < MOVIE_DATA_SLACK; i++) EXPECT_EQ(0, data[bytes.size() + i]);
  EXPECT_TRUE(p->root.ownsData);
  // The comma expression counts first and reads the field afterwards; the field is not up to date
  // until the count has run.
  EXPECT_EQ(MOVIE_ALL_FRAMES_LOADED, (Movie_CountLoadedFrames(&p->root), p->root.loadedFrames));
}

TEST(MovieLoad, ADefinitionsOnlyMovieDefinesEverythingAtTheEndAndShowsNothing) {
  FakeHost host;
  Player* p = host.CreatePlayer();
  MovieInstance* root = &p->root;
  // Set before any data arrives, so that the movie is treated this way from its first byte.
  root->definitionsOnly = 1;
  SwfBuilder m = SwfBuilder::Movie(4, {0, 2000, 0, 2000}, 0x0C00, 2);
  m.DefineRectShape(1, {0, 10, 0, 10}, {1, 1, 1}).PlaceObject2(At(1, 1)).ShowFrame();
  m.DefineRectShape(2, {0, 10, 0, 10}, {1, 1, 1}).DoAction(SwfActions().Push({"x"})).ShowFrame().End();
  SwfBytes bytes = m.Finish();
  p->hostContext->strictTags = 0;
  ASSERT_TRUE(Movie_ReceiveFirstData(root, bytes.data(), (int32_t)bytes.size(), false));
  // Going to a frame reports success but defines nothing yet. The definitions from both frames
  // appear only when the load is finished, while the placement and the action leave no trace.
  EXPECT_EQ(SPRITE_RUN_REACHED, Sprite_GotoFrame(&root->sprite, 0, false));
  EXPECT_EQ(nullptr, Dict_FindCharacter(root, 1));
  Movie_FinishLoad(root, true);
  EXPECT_TRUE(root->definitionsDone);
  EXPECT_NE(nullptr, Dict_FindCharacter(root, 1));
  EXPECT_NE(nullptr, Dict_FindCharacter(root, 2));
  EXPECT_EQ(nullptr, root->sprite.node);
  EXPECT_EQ(0u, ActionQueue_Count(&p->stage.actionQueue));
}

TEST(MovieLoad, TheFrameIntervalReachesTheHostOnlyForTheRootMovie) {
  FakeHost host;
  Player* p = host.CreatePlayer();
  EngineHeap* heap = p->hostContext->heap;
  MovieInstance* level = (MovieInstance*)Heap_New(sizeof(MovieInstance), heap, 1);
  Movie_Construct(level, p->hostContext);
  Movie_SetPlayer(level, p);
  SwfBytes bytes = HeaderMovie(0x0A00, 1).Finish();
  ASSERT_TRUE(Movie_ReceiveData(level, bytes.data(), (int32_t)bytes.size(), false, true));
  // The level works out its own interval, 1000 / 10 = 100 ms, but must not change the pace the
  // host runs at.
  EXPECT_EQ(100, level->frameIntervalMs);
  EXPECT_TRUE(host.CallsTo(kSetFrameInterval).empty());
  Movie_Destroy(level, 1);
}

TEST(MovieLoad, AVariablesLoadAdoptsAnOwnedChunkAndTerminatesItInsideItsBuffer) {
  FakeHost host;
  Player* p = host.CreatePlayer();
  EngineHeap* heap = p->hostContext->heap;
  MovieInstance* loader = (MovieInstance*)Heap_New(sizeof(MovieInstance), heap, 1);
  Movie_Construct(loader, p->hostContext);
  Movie_SetPlayer(loader, p);
  // Apart from its data, the load target is all that sets this loader up differently from an
  // ordinary level movie.
  loader->loadTarget.type = SCRIPT_NUMBER;
  const char text[] = "a=1&b=2";
  // An owned chunk of exactly the text's length: no room for a terminator.
  uint8_t* chunk = (uint8_t*)Heap_New(sizeof(text) - 1, heap, 1);
  memcpy(chunk, text, sizeof(text) - 1);
  ASSERT_TRUE(Movie_ReceiveFirstData(loader, chunk, (int32_t)sizeof(text) - 1, true));
  // Unlike an owned movie, which is copied, the text stays in the chunk it came in. The next 4
  // bytes do not fit behind its 7, so the buffer has to grow and keep what it held.
  EXPECT_EQ(chunk, Movie_Data(loader));
  uint8_t more[] = {'&', 'c', '=', '3'};
  ASSERT_TRUE(Movie_ReceiveData(loader, more, 4, false, false));
  EXPECT_EQ(0, memcmp("a=1&b=2&c=3", Movie_Data(loader), 11));
  // Finishing frees the buffer once and the loader itself.
  Movie_FinishLoad(loader, true);
  EXPECT_TRUE(host.Errors().empty());

  // Finished right after an exactly sized chunk: the terminator needs room.
  loader = (MovieInstance*)Heap_New(sizeof(MovieInstance), heap, 1);
  Movie_Construct(loader, p->hostContext);
  Movie_SetPlayer(loader, p);
  loader->loadTarget.type = SCRIPT_NUMBER;
  chunk = (uint8_t*)Heap_New(sizeof(text) - 1, heap, 1);
  memcpy(chunk, text, sizeof(text) - 1);
  ASSERT_TRUE(Movie_ReceiveFirstData(loader, chunk, (int32_t)sizeof(text) - 1, true));
  // The length counts the text alone, so the terminator is an eighth byte that the chunk cannot
  // hold.
  ASSERT_EQ(7, loader->declaredLength);
  Movie_FinishLoad(loader, true);
  EXPECT_TRUE(host.Errors().empty());
}

TEST(MovieLoad, AThemeSizedMovieLoadsInsideTheHostBlockWithoutGrowth) {
  FakeHost host;
  host.Answer(0xB0, 0);  // no host memory beyond the block
  Player* p = host.CreatePlayer();
  const int kShapes = 400;
  SwfBuilder m = SwfBuilder::Movie(4, {0, 3520, 0, 4160}, 0x0C00, 10);
  // The colour byte wraps after 255, which does no harm, as only the ids and the number of shapes
  // matter here.
  for (int i = 1; i <= kShapes; i++) m.DefineRectShape((uint16_t)i, {0, 20 * i, 0, 20 * i}, {(uint8_t)i, 0, 0});
  SwfBuilder tags;
  for (int d = 1; d <= 20; d++) tags.PlaceObject2(At((uint16_t)d, (uint16_t)d));
  tags.ShowFrame().End();
  m.DefineSprite(1000, 1, tags);
  for (int f = 0; f < 10; f++) {
    // Ten frames of 30 placements use shapes 1 to 300, each at a depth of its own, and nothing is
    // removed, so the display list keeps growing. The other 100 shapes are defined but not placed.
    for (int d = 1; d <= 30; d++) m.PlaceObject2(At((uint16_t)(f * 30 + d), (uint16_t)(f * 30 + d)));
    // Depth 900 is clear of the 300 used by the shapes. The sprite brings 20 more nodes of its
    // own.
    if (f == 5) m.PlaceObject2(At(900, 1000));
    m.ShowFrame();
  }
  m.End();
  SwfBytes bytes = m.Finish();
  // Loaded with copy, so the movie's bytes count against the block along with its characters and
  // nodes.
  ASSERT_EQ(1, Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1));
  Movie_StartAfterLoad(&p->root);
  // Starting shows frame 0, so nine steps reach the tenth frame, where memory use is checked with
  // everything placed.
  for (int f = 1; f < 10; f++) Sprite_NextFrame(&p->root.sprite, 1);
  EXPECT_EQ(9, p->root.sprite.currentFrame);
  EXPECT_TRUE(host.Errors().empty());
  EXPECT_EQ(0u, host.CountCalls(0x04));
  EXPECT_LT(Player_GetUsedMemory(p), 409600u);
}

}  // namespace
