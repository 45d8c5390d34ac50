// Shared pieces of the bitmap tests: a player on the fake host that loads a
// movie of bitmap tags and runs its first frame, the expected pixels of a
// JPEG by the engine's formulas from the test kit's reference decode, and
// readers of a decoded bitmap's rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/player.h"
#include "engine/render/bitmap_record.h"
#include "engine/render/bitmap_tag.h"
#include "engine/render/jpeg_decoder.h"
#include "engine/swf/dictionary.h"
#include "engine/swf/movie.h"
#include "support/fake_host.h"
#include "support/image_fixtures.h"
#include "support/swf_builder.h"

namespace bitmap_kit {

using B = SwfBuilder;

struct Rig {
  FakeHost host;
  Player* p = nullptr;
  SwfBytes bytes;
  explicit Rig(uint32_t coreFlags = 0, uint32_t blockSize = 409600) { p = host.CreatePlayer(blockSize, coreFlags); }
  // Loads the movie and runs its first frame: its definitions are made.
  void Run(B& m) {
    bytes = m.Finish();
    ASSERT_EQ(1, Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1));
    Movie_StartAfterLoad(&p->root);
  }
  CharacterRecord* Find(int32_t id) { return Dict_FindCharacter(&p->root, id); }
  BitmapRecord* Bitmap(int32_t id) {
    CharacterRecord* c = Find(id);
    return c ? Character_Bitmap(c) : nullptr;
  }
  int32_t Decode(int32_t id) {
    CharacterRecord* c = Find(id);
    EXPECT_NE(nullptr, c) << "no character " << id;
    return c ? BitmapTag_Decode(p, c) : BITMAP_DECODE_FAILED;
  }
  std::vector<int32_t> Errors() const { return host.Errors(); }
  BitmapCache* Cache() { return p->hostContext->bitmapCache; }
};

inline B Movie(uint16_t frames = 1) { return B::Movie(4, {0, 2000, 0, 2000}, 0x0C00, frames); }

inline SwfBytes Cat(std::initializer_list<SwfBytes> parts) {
  SwfBytes out;
  for (const SwfBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline SwfBytes Bytes(std::initializer_list<uint8_t> b) { return SwfBytes(b); }

// JPEG data as encoders write it into DefineBitsJPEG2/3: an empty tables
// stream (FF D8 FF D9), then the complete image stream.
inline SwfBytes TwoStreams(const SwfBytes& image) { return Cat({Bytes({0xFF, 0xD8, 0xFF, 0xD9}), image}); }

// u16 id, then data: a DefineBits or DefineBitsJPEG2 body.
inline SwfBytes IdAnd(uint16_t id, const SwfBytes& data) { return Cat({B().U16(id).bytes(), data}); }

// The engine's formulas over the reference decode.
inline std::vector<uint16_t> ExpectRgb565(const JpegDecoded& d) {
  std::vector<uint16_t> out;
  for (int i = 0; i < d.width * d.height; ++i) {
    const uint8_t* p = &d.pixels[(size_t)i * d.components];
    uint32_t r = p[0], g = d.components == 3 ? p[1] : p[0], b = d.components == 3 ? p[2] : p[0];
    out.push_back((uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | b >> 3));
  }
  return out;
}

inline std::vector<uint32_t> ExpectArgb(const JpegDecoded& d) {
  std::vector<uint32_t> out;
  for (int i = 0; i < d.width * d.height; ++i) {
    const uint8_t* p = &d.pixels[(size_t)i * d.components];
    if (d.components == 3)
      out.push_back(0xFF000000u | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2]);
    else
      out.push_back(0xFF000000u | p[0] * 0x010101u);
  }
  return out;
}

// The rows of a decoded bitmap without their padding (locks around the read).
inline std::vector<uint16_t> Rows16(BitmapRecord* bmp, int rows = -1) {
  std::vector<uint16_t> out;
  if (rows < 0) rows = bmp->height;
  Bitmap_Lock(bmp);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* row = bmp->pixels + (size_t)y * bmp->rowBytes;
    for (int x = 0; x < bmp->width; ++x) out.push_back((uint16_t)(row[2 * x] | row[2 * x + 1] << 8));
  }
  Bitmap_Unlock(bmp);
  return out;
}

inline std::vector<uint32_t> Rows32(BitmapRecord* bmp, int rows = -1) {
  std::vector<uint32_t> out;
  if (rows < 0) rows = bmp->height;
  Bitmap_Lock(bmp);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* row = bmp->pixels + (size_t)y * bmp->rowBytes;
    for (int x = 0; x < bmp->width; ++x) {
      uint32_t v;
      memcpy(&v, row + 4 * x, 4);
      out.push_back(v);
    }
  }
  Bitmap_Unlock(bmp);
  return out;
}

template <class T>
std::vector<T> FirstRows(const std::vector<T>& all, int width, int rows) {
  return std::vector<T>(all.begin(), all.begin() + (size_t)width * rows);
}

inline JpegDecoded Reference(const SwfBytes& data) {
  JpegDecoded d;
  EXPECT_TRUE(DecodeJpeg(data, &d));
  return d;
}

// A photo-like pattern that differs per seed, so two bitmaps never agree.
inline std::vector<uint8_t> Pattern(int width, int height, int seed) {
  std::vector<uint8_t> px;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      px.push_back((uint8_t)(x * 3 + seed * 40));
      px.push_back((uint8_t)(y * 2 + seed * 17));
      px.push_back((uint8_t)((x ^ y) + seed * 90));
    }
  return px;
}

}  // namespace bitmap_kit
