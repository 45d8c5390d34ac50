// The image fixtures decode back, through libjpeg and zlib themselves, to
// what they claim to hold.
#include "support/image_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <zlib.h>

namespace {

bool HasMarker(const SwfBytes& data, uint8_t marker) {
  for (size_t i = 0; i + 1 < data.size(); ++i) {
    if (data[i] == 0xFF && data[i + 1] == marker) return true;
  }
  return false;
}

SwfBytes Concat(const SwfBytes& a, const SwfBytes& b) {
  SwfBytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

SwfBytes Inflate(const uint8_t* data, size_t n, size_t expected) {
  SwfBytes out(expected + 16);
  uLongf size = static_cast<uLongf>(out.size());
  if (uncompress(out.data(), &size, data, static_cast<uLong>(n)) != Z_OK) return SwfBytes();
  out.resize(size);
  return out;
}

struct JpegCase {
  int width, height;
  bool grey;
};

// Odd sizes cross the 8 × 8 (and, for RGB, 16 × 16 subsampled) block edges.
const JpegCase kJpegCases[] = {{16, 8, false}, {13, 7, false}, {1, 1, false},
                               {16, 8, true},  {9, 17, true}};

TEST(JpegFixtures, CompleteStreamDecodesToItsSizeAndPixels) {
  for (const JpegCase& c : kJpegCases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.grey ? " grey" : " rgb"));
    JpegParams p;
    p.width = c.width;
    p.height = c.height;
    p.grey = c.grey;
    p.quality = 100;
    SwfBytes jpeg = MakeJpeg(p);
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);

    JpegDecoded d;
    ASSERT_TRUE(DecodeJpeg(jpeg, &d));
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.components, c.grey ? 1 : 3);

    // Lossy (and chroma is subsampled), but at quality 100 the samples stay
    // close to the pattern on average; swapped rows or channels do not.
    std::vector<uint8_t> want = MakePattern(c.width, c.height, c.grey ? 1 : 3);
    ASSERT_EQ(d.pixels.size(), want.size());
    long error = 0;
    for (size_t i = 0; i < want.size(); ++i) error += std::abs(d.pixels[i] - want[i]);
    EXPECT_LE(error, 8 * static_cast<long>(want.size()));
  }
}

TEST(JpegFixtures, TablesStreamAndAbbreviatedImageDecodeOnlyTogether) {
  for (const JpegCase& c : kJpegCases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.grey ? " grey" : " rgb"));
    JpegParams p;
    p.width = c.width;
    p.height = c.height;
    p.grey = c.grey;
    JpegPair pair = MakeJpegPair(p);

    // Tables only: quantisation and Huffman tables, no frame.
    EXPECT_TRUE(HasMarker(pair.tables, 0xDB));
    EXPECT_TRUE(HasMarker(pair.tables, 0xC4));
    EXPECT_FALSE(HasMarker(pair.tables, 0xC0));
    // The image needs them: it has a frame and no quantisation table.
    EXPECT_TRUE(HasMarker(pair.image, 0xC0));
    EXPECT_FALSE(HasMarker(pair.image, 0xDB));

    JpegDecoded d;
    EXPECT_FALSE(DecodeJpeg(pair.tables, &d));
    EXPECT_FALSE(DecodeJpeg(pair.image, &d));
    ASSERT_TRUE(DecodeJpeg(Concat(pair.tables, pair.image), &d));
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.components, c.grey ? 1 : 3);
  }
}

TEST(ZlibFixtures, BitmapBodiesHoldTheirFieldsAndCompressedData) {
  // Format 3, three entries of RGB, 3 × 2 pixels in rows padded to 4 bytes.
  const SwfBytes table = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  const SwfBytes pixels = {0, 1, 2, 0, 2, 1, 0, 0};
  ASSERT_EQ(LosslessRowBytes(3, 3) * 2, static_cast<int>(pixels.size()));
  SwfBytes body = MakeLosslessBody(5, 3, 3, 2, table, 3, pixels);
  const SwfBytes head = {0x05, 0x00, 0x03, 0x03, 0x00, 0x02, 0x00, 0x02};
  ASSERT_GT(body.size(), head.size());
  EXPECT_EQ(SwfBytes(body.begin(), body.begin() + head.size()), head);
  EXPECT_EQ(Inflate(body.data() + head.size(), body.size() - head.size(), 17),
            Concat(table, pixels));

  // Format 5 has no colour table and no count byte.
  const SwfBytes argb = {0xFF, 1, 2, 3};
  SwfBytes direct = MakeLosslessBody(6, 5, 1, 1, {}, 4, argb);
  ASSERT_GT(direct.size(), 7u);
  EXPECT_EQ(Inflate(direct.data() + 7, direct.size() - 7, 4), argb);

  // JPEG3: the u32 length finds the alpha plane behind the JPEG data.
  JpegParams p;
  p.width = 2;
  p.height = 2;
  SwfBytes jpeg = MakeJpeg(p);
  const SwfBytes alpha = {0, 85, 170, 255};
  SwfBytes j3 = MakeJpeg3Body(9, jpeg, alpha);
  ASSERT_GT(j3.size(), 6 + jpeg.size());
  uint32_t len = j3[2] | j3[3] << 8 | j3[4] << 16 | static_cast<uint32_t>(j3[5]) << 24;
  ASSERT_EQ(len, jpeg.size());
  EXPECT_EQ(SwfBytes(j3.begin() + 6, j3.begin() + 6 + len), jpeg);
  EXPECT_EQ(Inflate(j3.data() + 6 + len, j3.size() - 6 - len, 4), alpha);
}

}  // namespace
