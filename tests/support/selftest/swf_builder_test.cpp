// The builder's output against bytes worked out by hand from the SWF field
// layouts, so that a fault in the kit cannot hide a fault in the reader.
#include "support/swf_builder.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using B = SwfBuilder;

// write gets a builder of its own, so neither an open bit field nor the shape index widths can
// leak from one row into the next. name appears only in the failure message.
struct BytesCase {
  const char* name;
  std::function<void(SwfBuilder&)> write;
  SwfBytes expected;
};

TEST(SwfBuilderRecords, MatchHandComputedBytes) {
  // A worked row: 11000 needs 14 bits plus a sign bit, so the first RECT uses 15-bit fields. That
  // makes 5 + 4 * 15 = 65 bits, padded to 9 bytes. The second has -20 and 20, which both need 6
  // bits, giving 5 + 24 = 29 bits in 4 bytes.
  const BytesCase cases[] = {
      {"RECT 550 x 400 px in 15-bit fields",
       [](B& b) { b.PutRect({0, 11000, 0, 8000}); },
       {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}},
      {"RECT with negative fields", [](B& b) { b.PutRect({-20, 20, -1, 1}); },
       {0x35, 0x8A, 0x7E, 0x08}},
      {"RECT of zeros takes 0-bit fields", [](B& b) { b.PutRect({0, 0, 0, 0}); }, {0x00}},
      {"MATRIX identity", [](B& b) { b.PutMatrix({}); }, {0x00}},
      {"MATRIX translate only", [](B& b) { b.PutMatrix(B::Matrix::Translate(20, -20)); },
       {0x0C, 0xA5, 0x80}},
      {"MATRIX scale 20 in 22-bit fields",
       [](B& b) {
         // Scales are 16.16 fixed point, so 20 is 20 * 0x10000 = 0x140000. That takes 21 bits plus
         // the sign, hence 22-bit fields.
         B::Matrix m;
         m.a = m.d = 0x140000;
         b.PutMatrix(m);
       },
       {0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00}},
      {"MATRIX scale, rotate and translate",
       [](B& b) { b.PutMatrix({0x20000, 0x8000, -0x8000, 0x18000, 100, 0}); },
       {0xCD, 0x00, 0x00, 0x18, 0x00, 0x0C, 0x50, 0x00, 0x18, 0x00, 0x04, 0x32, 0x00, 0x00}},
      {"CXFORM identity has both flags clear", [](B& b) { b.PutCxform({}, false); }, {0x00}},
      {"CXFORM without alpha",
       [](B& b) {
         // The field width is 10, not the 9 that 128 needs: multG and multB keep their default of
         // 256, which takes 9 bits plus a sign, and one width serves every field. The total is 6 +
         // 6 * 10 = 66 bits, or 9 bytes.
         B::Cxform cx;
         cx.multR = 128;
         cx.addG = 16;
         cx.addB = -16;
         cx.multA = 0;  // not written in this form
         b.PutCxform(cx, false);
       },
       {0xE8, 0x80, 0x40, 0x10, 0x00, 0x00, 0x10, 0xFC, 0x00}},
      {"CXFORM with alpha",
       [](B& b) {
         // With alpha there are eight fields. The untouched multipliers of 256 again set the width
         // to 10, one more than -255 needs, so the record is 6 + 8 * 10 = 86 bits, or 11 bytes.
         B::Cxform cx;
         cx.multA = 128;
         cx.addA = -255;
         b.PutCxform(cx, true);
       },
       {0xE9, 0x00, 0x40, 0x10, 0x02, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x04}},
      {"shape records share one bit field",
       [](B& b) {
         // After the 0x10 byte nothing is aligned until EndShape(): the records take 24, 14, 14,
         // 19, 26 and 6 bits, 103 in all, so 13 more bytes follow. A builder that padded between
         // records would fail here.
         B::StyleChange sc;
         sc.moveX = 20;
         sc.moveY = 20;
         sc.fill1 = 1;
         b.ShapeBits(1, 0).StyleChangeRecord(sc);
         b.StraightEdge(-20, 0).StraightEdge(0, -20).StraightEdge(20, 20);
         b.CurvedEdge(10, 10, 10, -10).EndShape();
       },
       {0x10, 0x14, 0xCA, 0x29, 0xD0, 0xB3, 0x46, 0xCD, 0x2A, 0x29, 0x1A, 0x94, 0xAB, 0x00}},
      {"byte write pads the open bit field", [](B& b) { b.Bits(0x5, 3).U8(0xAA).Bits(1, 1); },
       {0xA0, 0xAA, 0x80}},
      {"solid rectangle shape tag",
       [](B& b) { b.DefineRectShape(1, {0, 20, 0, 20}, {255, 0, 0}); },
       {0x98, 0x00, 0x01, 0x00, 0x30, 0x0A, 0x00, 0xA0, 0x01, 0x00, 0xFF, 0x00, 0x00, 0x00,
        0x10, 0x14, 0xCA, 0x29, 0xD0, 0xB3, 0x46, 0xCD, 0x05, 0x34, 0x54, 0x00}},
      {"PlaceObject2 move with matrix",
       [](B& b) {
         // Flags 0x05 are move (0x01) and matrix (0x04). With no id set, the matrix follows the
         // depth directly and the body is 1 + 2 + 3 = 6 bytes, the low six bits of the header word
         // 0x0686.
         B::Place p;
         p.depth = 3;
         p.move = true;
         p.matrix = B::Matrix::Translate(20, -20);
         b.PlaceObject2(p);
       },
       {0x86, 0x06, 0x05, 0x03, 0x00, 0x0C, 0xA5, 0x80}},
      {"PlaceObject2 character, ratio, name and clip depth",
       [](B& b) {
         // Flags 0x72 combine id (0x02), ratio (0x10), name (0x20) and clip depth (0x40). The
         // asymmetric ratio 0x1234 shows the byte order: it must come out as 34 12.
         B::Place p;
         p.depth = 2;
         p.id = 7;
         p.ratio = 0x1234;
         p.name = "a";
         p.clipDepth = 9;
         b.PlaceObject2(p);
       },
       {0x8B, 0x06, 0x72, 0x02, 0x00, 0x07, 0x00, 0x34, 0x12, 'a', 0x00, 0x09, 0x00}},
  };
  for (const BytesCase& c : cases) {
    SwfBuilder b;
    c.write(b);
    // None of these builders is a movie, so Finish() only closes the bit field and patches no
    // length. EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    EXPECT_EQ(b.Finish(), c.expected) << c.name;
  }
}

TEST(SwfBuilderMovie, HeaderLengthIsFixedUpAndCanBeMadeToLie) {
  // The parts add up to 8 header bytes, 9 for the RECT, 2 for the rate, 2 for the frame count and
  // 2 for each of the two empty tags: 25, or 0x19. The rate is 8.8 fixed point, so 0x0C00 means 12
  // frames per second.
  SwfBuilder movie = SwfBuilder::Movie(4, {0, 11000, 0, 8000}, 0x0C00, 1);
  movie.ShowFrame().End();
  const SwfBytes expected = {'F',  'W',  'S',  0x04, 0x19, 0x00, 0x00, 0x00, 0x78,
                             0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00,
                             0x0C, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00};
  EXPECT_EQ(movie.Finish(), expected);

  // Cut after the fix-up: the header still declares all 25 bytes.
  SwfBytes cut = movie.Truncate(20).bytes();
  // The cut movie is read through bytes() because a second Finish() would patch the length to 20.
  // ASSERT stops the test before cut[4] could be read from a vector that is too short.
  ASSERT_EQ(cut.size(), 20u);
  EXPECT_EQ(cut[4], 0x19);
}

// The low six bits of the header word hold the length, and 63 there means that a 32-bit length
// follows. So 62 is the largest short length, and the rows test both sides of that limit.
TEST(SwfBuilderTags, ShortAndLongHeaders) {
  struct Case {
    const char* name;
    size_t bodySize;
    bool forceLong;
    long declared;  // -1: the body's own size
    SwfBytes header;
  };
  // Tag code 12 is 0x0300 in the header word.
  const Case cases[] = {
      {"empty body", 0, false, -1, {0x00, 0x03}},
      {"62 bytes still short", 62, false, -1, {0x3E, 0x03}},
      {"63 bytes needs the long form", 63, false, -1, {0x3F, 0x03, 0x3F, 0x00, 0x00, 0x00}},
      {"long form forced", 2, true, -1, {0x3F, 0x03, 0x02, 0x00, 0x00, 0x00}},
      {"short header that lies", 2, false, 10, {0x0A, 0x03}},
      {"long header that lies", 3, false, 0x10000, {0x3F, 0x03, 0x00, 0x00, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    SwfBytes body(c.bodySize, 0xEE);
    SwfBuilder b;
    if (c.declared < 0) {
      b.Tag(12, body, c.forceLong);
    } else {
      // The declared length alone selects the form, whatever the body's size: 0x10000 forces a
      // long header onto 3 bytes, while 10 stays short in front of 2. The body must still come out
      // whole.
      b.TagDeclaring(12, static_cast<uint32_t>(c.declared), body, c.forceLong);
    }
    SwfBytes expected = c.header;
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(b.Finish(), expected) << c.name;
  }
}

TEST(SwfActionsRecords, CarryTheirLengthsAndBranchOffsets) {
  SwfActions a;
  a.Push({"a", 0.5}).Op(SwfActions::ActAdd).GotoFrame(5);
  // The branch's position has to be taken before the record is appended, since PatchBranch()
  // expects the offset of its code byte.
  size_t branch = a.Here();
  a.If(0).Op(SwfActions::ActPlay);
  // If starts at 17 and is 5 bytes long, so offsets count from 22. Play is the single byte at 22,
  // and the target 23 gives +1.
  a.PatchBranch(branch, a.Here());  // skips the Play
  size_t back = a.Here();
  a.Jump(0);
  // This Jump occupies bytes 23 to 27. Its offset counts from 28, so a target of 0 gives -28,
  // stored as 0xFFE4 with the low byte first.
  a.PatchBranch(back, 0);  // back to the first record
  const SwfBytes expected = {
      0x96, 0x08, 0x00, 0x00, 'a',  0x00, 0x01, 0x00, 0x00, 0x00, 0x3F,  // Push
      0x0A,                                                              // Add
      0x81, 0x02, 0x00, 0x05, 0x00,                                      // GotoFrame 5
      0x9D, 0x02, 0x00, 0x01, 0x00,                                      // If +1
      0x06,                                                              // Play
      0x99, 0x02, 0x00, 0xE4, 0xFF,                                      // Jump -28
      0x00,                                                              // end
  };
  EXPECT_EQ(a.bytes(), expected);

  // A DoAction tag wraps the same bytes, terminator included.
  SwfBuilder tag;
  tag.DoAction(a);
  // The 29-byte body is below 63, so the tag has a short header and exactly 2 bytes are skipped.
  SwfBytes body(tag.bytes().begin() + 2, tag.bytes().end());
  EXPECT_EQ(tag.bytes()[0], 0x1D);  // 29-byte body, code 12
  EXPECT_EQ(body, expected);
}

TEST(SwfBuilderFonts, DefineFont2LaysOutTablesAndLayout) {
  SwfBuilder::Font2 f;
  f.id = 1;
  f.name = "F";
  f.ascent = 0x0400;
  f.glyphs = {{0x41, 512, {0x10, 0x00}}};
  const SwfBytes narrow = {
      0x01, 0x00, 0x80, 0x00, 0x01, 'F', 0x01, 0x00,  // id, flags, language, name, glyph count
      0x04, 0x00, 0x06, 0x00,                          // offsets: glyph 0, code table
      0x10, 0x00,                                      // the glyph's shape
      0x41,                                            // codes
      0x00, 0x04, 0x00, 0x00, 0x00, 0x00,              // ascent, descent, leading
      0x00, 0x02,                                      // advances
      0x00,                                            // bounds
      0x00, 0x00,                                      // kerning count
  };
  EXPECT_EQ(SwfBuilder::Font2Body(f).bytes(), narrow);
  // The table starts after the id (2), flags, language and name length (1 each), the one-byte name
  // and the glyph count (2).
  EXPECT_EQ(8u, SwfBuilder::Font2TableStart(f));

  // Wide entries take 4 bytes each, so two of them put the glyph at 8 and, after its 2 bytes, the
  // code table at 10. The slice from 8 to 20 covers both offsets, the shape and the 16-bit code.
  f.flags = 0x80 | 0x08 | 0x04;  // wide offsets and codes
  const SwfBytes wide = SwfBuilder::Font2Body(f).bytes();
  const SwfBytes tables = {0x08, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x10, 0x00, 0x41, 0x00};
  EXPECT_EQ(SwfBytes(wide.begin() + 8, wide.begin() + 20), tables);

  SwfBuilder tag;
  // Two 2-byte offsets make a table of 4 bytes, so the glyphs lie at 4 and 6, counted from the end
  // of the id.
  tag.DefineFont(3, {{0x10, 0x00}, {0x10, 0x00}});  // code 10, 10 bytes
  const SwfBytes font1 = {0x8A, 0x02, 0x03, 0x00, 0x04, 0x00, 0x06, 0x00, 0x10, 0x00, 0x10, 0x00};
  EXPECT_EQ(tag.bytes(), font1);
}

// The macro demands exactly one failure, so a value reported twice would fail too. 4 needs 4
// signed bits, and 70000 needs 18 where an edge can hold 17.
TEST(SwfBuilderMisuse, ValuesThatDoNotFitAreReported) {
  EXPECT_NONFATAL_FAILURE(SwfBuilder().SignedBits(4, 3), "does not fit");
  EXPECT_NONFATAL_FAILURE(SwfBuilder().StraightEdge(70000, 0), "does not fit");
  EXPECT_NONFATAL_FAILURE(SwfActions().Op(SwfActions::ActPush), "carries a length");
}

}  // namespace
