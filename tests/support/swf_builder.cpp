/*
 * Assembles SWF tags, records and action code byte by byte in a growing buffer, so that tests can
 * feed a reader both valid and deliberately false input. Everything in SwfBuilder goes through
 * U8(), Raw() or Bits(): bits fill the last byte from the top, and a byte write first closes an
 * open bit field. Tag bodies are built in a separate SwfBuilder, because their length has to be
 * known before the header is written. SwfActions collects action records the same way and is
 * wrapped by DoAction(). Values that do not fit raise a nonfatal test failure and writing goes on.
 * For a movie, call Finish() last, since it fills in the file length.
 */
#include "support/swf_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reports a value that its field cannot hold; the caller then writes it
// truncated so that the rest of the fixture keeps its layout.
void CheckFits(bool fits, const char* what, int64_t value, int width) {
  if (!fits) {
    ADD_FAILURE() << "SwfBuilder: " << what << " " << value << " does not fit " << width
                  << " bits";
  }
}

// Gives the one width that a group of fields shares: the widest value decides. For -20, 20, -1 and
// 1 that is 6, and for zeros alone it is 0, so such fields take no bits at all.
int SignedWidth(std::initializer_list<int32_t> values) {
  int n = 0;
  for (int32_t v : values) n = std::max(n, SwfBuilder::SignedBitsNeeded(v));
  return n;
}

}  // namespace

SwfBuilder::FillStyle SwfBuilder::FillStyle::Solid(Color c) {
  FillStyle f;
  f.type = 0x00;
  f.color = c;
  return f;
}

// ShapeStyles() chooses the layout from the bits of type, not from the factory used. The id is
// written only if type has 0x40 set and 0x10 clear.
SwfBuilder::FillStyle SwfBuilder::FillStyle::Bitmap(uint8_t type, uint16_t id, const Matrix& m) {
  FillStyle f;
  f.type = type;
  f.bitmapId = id;
  f.matrix = m;
  return f;
}

// The stops are written only if type has bit 0x10 set; without it ShapeStyles() takes the style
// for a bitmap or a solid colour.
SwfBuilder::FillStyle SwfBuilder::FillStyle::Gradient(uint8_t type, const Matrix& m,
                                                      std::vector<GradientStop> stops) {
  FillStyle f;
  f.type = type;
  f.matrix = m;
  f.stops = std::move(stops);
  return f;
}

SwfBuilder SwfBuilder::Movie(uint8_t version, const Rect& frame, uint16_t rate88,
                             uint16_t frameCount) {
  SwfBuilder b;
  b.isMovie_ = true;
  // The zero is a placeholder at offset 4 for the file length, which Finish() fills in because
  // isMovie_ is set.
  b.U8('F').U8('W').U8('S').U8(version).U32(0);
  b.PutRect(frame).U16(rate88).U16(frameCount);
  return b;
}

// Gives 0 for 0, 1 for 1, 3 for 5 and 8 for 255.
int SwfBuilder::UnsignedBitsNeeded(uint32_t v) {
  int n = 0;
  while (v != 0) {
    ++n;
    v >>= 1;
  }
  return n;
}

int SwfBuilder::SignedBitsNeeded(int32_t v) {
  if (v == 0) return 0;
  // For a negative value the inverted bits show how many are needed besides the sign: -20 becomes
  // 19, which takes 5, so the result is 6. -1 becomes 0 and needs just the sign bit. Inverting
  // instead of negating also handles the smallest int32_t, which has no positive counterpart, and
  // gives 32.
  uint32_t magnitude = v < 0 ? ~static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  return UnsignedBitsNeeded(magnitude) + 1;
}

// --- bytes ---

SwfBuilder& SwfBuilder::U8(uint32_t v) {
  // Without this, the next Bits() call would go on at the old bit position, but inside the byte
  // appended here. Higher bits of v are dropped without a report.
  Align();
  buf_.push_back(static_cast<uint8_t>(v));
  return *this;
}

SwfBuilder& SwfBuilder::U16(uint32_t v) {
  // SWF stores integers with the low byte first: 0x1234 goes out as 34 12.
  return U8(v & 0xFF).U8((v >> 8) & 0xFF);
}

SwfBuilder& SwfBuilder::U32(uint32_t v) {
  return U16(v & 0xFFFF).U16(v >> 16);
}

SwfBuilder& SwfBuilder::Float(float v) {
  uint32_t bits;
  // Copying the bits avoids an aliasing violation, and U32() then fixes the byte order: 0.5 is
  // 0x3F000000 and goes out as 00 00 00 3F.
  std::memcpy(&bits, &v, sizeof bits);
  return U32(bits);
}

SwfBuilder& SwfBuilder::Raw(const SwfBytes& bytes) {
  Align();
  buf_.insert(buf_.end(), bytes.begin(), bytes.end());
  return *this;
}

SwfBuilder& SwfBuilder::Raw(const void* data, size_t n) {
  Align();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  buf_.insert(buf_.end(), p, p + n);
  return *this;
}

SwfBuilder& SwfBuilder::String(const std::string& s) {
  // The string has no length prefix, so a zero byte inside s is written as it is and a reader
  // would take it for the end.
  Raw(s.data(), s.size());
  return U8(0);
}

// --- bits ---

SwfBuilder& SwfBuilder::Bits(uint32_t value, int n) {
  CheckFits(n >= 0 && n <= 32, "bit count", n, 32);
  // Keeps the shift below under 32, beyond which it would be undefined. A count of 0 writes
  // nothing.
  n = std::clamp(n, 0, 32);
  for (int i = n - 1; i >= 0; --i) {
    // A byte is added only when its first bit is due, and it starts as zero. Bits(0x5, 3) on an
    // aligned builder therefore sets 0x80 and 0x20 and leaves 0xA0, with the padding already in
    // place.
    if (bitPos_ == 0) buf_.push_back(0);
    if ((value >> i) & 1) buf_.back() |= static_cast<uint8_t>(0x80 >> bitPos_);
    bitPos_ = (bitPos_ + 1) & 7;
  }
  return *this;
}

SwfBuilder& SwfBuilder::SignedBits(int32_t value, int n) {
  CheckFits(SignedBitsNeeded(value) <= n, "signed value", value, n);
  // The low n bits of the two's complement form are the field: -20 in 6 bits is 101100. A value
  // that was too wide loses its high bits here.
  return Bits(static_cast<uint32_t>(value), n);
}

SwfBuilder& SwfBuilder::Flag(bool set) {
  return Bits(set ? 1 : 0, 1);
}

SwfBuilder& SwfBuilder::Align() {
  // Resetting the position is enough, since the unused bits of the last byte are already zero. On
  // a whole byte this changes nothing, so repeated calls add no padding.
  bitPos_ = 0;
  return *this;
}

// --- records ---

SwfBuilder& SwfBuilder::PutRect(const Rect& r, int nbits) {
  Align();
  // A negative nbits picks the smallest width that holds all four edges. An explicit width is used
  // as given, and each edge that does not fit it is reported by SignedBits().
  int n = nbits >= 0 ? nbits : SignedWidth({r.xmin, r.xmax, r.ymin, r.ymax});
  CheckFits(n <= 31, "RECT field width", n, 5);
  Bits(n, 5);
  SignedBits(r.xmin, n).SignedBits(r.xmax, n).SignedBits(r.ymin, n).SignedBits(r.ymax, n);
  return Align();
}

SwfBuilder& SwfBuilder::PutMatrix(const Matrix& m) {
  Align();
  // 0x10000 is 1.0 in 16.16 fixed point. The pair is left out only when both are 1.0; if one
  // differs, both are written.
  bool hasScale = m.a != 0x10000 || m.d != 0x10000;
  Flag(hasScale);
  if (hasScale) {
    int n = SignedWidth({m.a, m.d});
    CheckFits(n <= 31, "MATRIX scale width", n, 5);
    Bits(n, 5).SignedBits(m.a, n).SignedBits(m.d, n);
  }
  bool hasRotate = m.b != 0 || m.c != 0;
  Flag(hasRotate);
  if (hasRotate) {
    // Each pair has a width of its own: a scale of 2 (0x20000) takes 19 bits, while a rotation of
    // 0x8000 beside it takes 17.
    int n = SignedWidth({m.b, m.c});
    CheckFits(n <= 31, "MATRIX rotate width", n, 5);
    Bits(n, 5).SignedBits(m.b, n).SignedBits(m.c, n);
  }
  // The translation has no presence flag. For zeros its width is 0, so an identity matrix is 1 + 1
  // + 5 = 7 zero bits, padded to one byte.
  int n = SignedWidth({m.tx, m.ty});
  CheckFits(n <= 31, "MATRIX translate width", n, 5);
  Bits(n, 5).SignedBits(m.tx, n).SignedBits(m.ty, n);
  return Align();
}

SwfBuilder& SwfBuilder::PutCxform(const Cxform& cx, bool withAlpha) {
  Align();
  bool hasMult = cx.multR != 256 || cx.multG != 256 || cx.multB != 256 ||
                 (withAlpha && cx.multA != 256);
  bool hasAdd = cx.addR != 0 || cx.addG != 0 || cx.addB != 0 || (withAlpha && cx.addA != 0);
  int n = 0;
  if (hasMult) {
    // An alpha value that will not be written counts as 0, which needs no bits, so it can't widen
    // the other fields.
    n = std::max(n, SignedWidth({cx.multR, cx.multG, cx.multB, withAlpha ? cx.multA : 0}));
  }
  if (hasAdd) {
    n = std::max(n, SignedWidth({cx.addR, cx.addG, cx.addB, withAlpha ? cx.addA : 0}));
  }
  CheckFits(n <= 15, "CXFORM field width", n, 4);
  // The add flag comes before the multiply flag, yet the multiply fields come first in the data.
  // Both groups share n, so a multiplier of 256 gives an add value of 16 ten bits as well,
  // although it needs only 6.
  Flag(hasAdd).Flag(hasMult).Bits(n, 4);
  if (hasMult) {
    SignedBits(cx.multR, n).SignedBits(cx.multG, n).SignedBits(cx.multB, n);
    if (withAlpha) SignedBits(cx.multA, n);
  }
  if (hasAdd) {
    SignedBits(cx.addR, n).SignedBits(cx.addG, n).SignedBits(cx.addB, n);
    if (withAlpha) SignedBits(cx.addA, n);
  }
  return Align();
}

SwfBuilder& SwfBuilder::PutRgb(const Color& c) {
  return U8(c.r).U8(c.g).U8(c.b);
}

SwfBuilder& SwfBuilder::PutRgba(const Color& c) {
  return U8(c.r).U8(c.g).U8(c.b).U8(c.a);
}

// --- shape data ---

namespace {

void PutStyleCount(SwfBuilder& b, size_t count) {
  // 0xFF is the mark for a 16-bit count, so 255 itself already needs the long form: 254 goes out
  // as FE, 255 as FF FF 00.
  if (count >= 0xFF) {
    b.U8(0xFF).U16(static_cast<uint32_t>(count));
  } else {
    b.U8(static_cast<uint32_t>(count));
  }
}

}  // namespace

SwfBuilder& SwfBuilder::ShapeStyles(const std::vector<FillStyle>& fills,
                                    const std::vector<LineStyle>& lines, bool withAlpha) {
  auto color = [&](const Color& c) {
    if (withAlpha) {
      PutRgba(c);
    } else {
      PutRgb(c);
    }
  };
  // The order is fixed: fill count, fills, line count, lines, then the index widths. The edge
  // records can follow directly.
  PutStyleCount(*this, fills.size());
  for (const FillStyle& f : fills) {
    U8(f.type);
    // Bit 0x10 is tested before 0x40, so a type with both set is written as a gradient. The same
    // test order is used in DefineMorphShape().
    if (f.type & 0x10) {
      PutMatrix(f.matrix);
      U8(static_cast<uint32_t>(f.stops.size()));
      for (const GradientStop& s : f.stops) {
        U8(s.ratio);
        color(s.color);
      }
    } else if (f.type & 0x40) {
      U16(f.bitmapId);
      PutMatrix(f.matrix);
    } else {
      color(f.color);
    }
  }
  PutStyleCount(*this, lines.size());
  for (const LineStyle& l : lines) {
    U16(l.width);
    color(l.color);
  }
  // Style indices start at 1 and 0 means no style, so the width must hold the count itself: three
  // fills need 2 bits for 0 to 3. An empty list gives width 0.
  return ShapeBits(UnsignedBitsNeeded(static_cast<uint32_t>(fills.size())),
                   UnsignedBitsNeeded(static_cast<uint32_t>(lines.size())));
}

SwfBuilder& SwfBuilder::ShapeBits(int fillBits, int lineBits) {
  CheckFits(fillBits >= 0 && fillBits <= 15, "fill index width", fillBits, 4);
  CheckFits(lineBits >= 0 && lineBits <= 15, "line index width", lineBits, 4);
  // The widths are kept for the StyleChangeRecord() calls that follow. They are masked like the
  // written nibbles, so that records and header agree even after a reported overflow.
  fillBits_ = fillBits & 15;
  lineBits_ = lineBits & 15;
  return U8(static_cast<uint32_t>(fillBits_ << 4 | lineBits_));
}

SwfBuilder& SwfBuilder::StyleChangeRecord(const StyleChange& sc) {
  // With nothing set, the record is six zero bits, which is exactly what EndShape() writes, so a
  // reader would stop there.
  bool move = sc.moveX.has_value() || sc.moveY.has_value();
  // Read back as one 5-bit number whose bit 0 is move-to, so the flags go
  // out from new-styles down to move-to.
  Flag(false);
  // newStyles only sets the flag. The caller has to add the arrays with ShapeStyles() right after
  // this record, and that call also replaces the index widths.
  Flag(sc.newStyles).Flag(sc.line.has_value()).Flag(sc.fill1.has_value());
  Flag(sc.fill0.has_value()).Flag(move);
  if (move) {
    // A move always carries both coordinates. One that was not set goes out as 0, not as the
    // current position.
    int32_t x = sc.moveX.value_or(0), y = sc.moveY.value_or(0);
    int n = SignedWidth({x, y});
    Bits(n, 5).SignedBits(x, n).SignedBits(y, n);
  }
  // What counts is whether an index was set, not its value: an explicit 0 is written and clears
  // the style, while an unset one leaves the style as it is.
  if (sc.fill0) {
    CheckFits(UnsignedBitsNeeded(*sc.fill0) <= fillBits_, "fill0 index", *sc.fill0, fillBits_);
    Bits(*sc.fill0, fillBits_);
  }
  if (sc.fill1) {
    CheckFits(UnsignedBitsNeeded(*sc.fill1) <= fillBits_, "fill1 index", *sc.fill1, fillBits_);
    Bits(*sc.fill1, fillBits_);
  }
  if (sc.line) {
    CheckFits(UnsignedBitsNeeded(*sc.line) <= lineBits_, "line index", *sc.line, lineBits_);
    Bits(*sc.line, lineBits_);
  }
  // New style arrays start on a whole byte; ShapeStyles() aligns.
  return *this;
}

SwfBuilder& SwfBuilder::StraightEdge(int32_t dx, int32_t dy, bool general) {
  // Field width is stored less 2, in 4 bits: 2..17.
  int n = std::max(2, SignedWidth({dx, dy}));
  CheckFits(n <= 17, "edge delta width", n, 17);
  // Holds the stored width to 15, the most that 4 bits can carry. -20 needs 6 bits and is stored
  // as 4; a delta of 1 needs 2 and is stored as 0.
  n = std::min(n, 17);
  Flag(true).Flag(true).Bits(n - 2, 4);
  // Width already checked: write the deltas' low bits without a second report.
  uint32_t x = static_cast<uint32_t>(dx), y = static_cast<uint32_t>(dy);
  // Edges along one axis drop the zero delta and spend one more flag to name the axis, 1 for
  // vertical. With general set, both deltas are written regardless. A zero-length edge without it
  // counts as vertical.
  if (general || (dx != 0 && dy != 0)) {
    Flag(true).Bits(x, n).Bits(y, n);
  } else if (dx == 0) {
    Flag(false).Flag(true).Bits(y, n);
  } else {
    Flag(false).Flag(false).Bits(x, n);
  }
  return *this;
}

SwfBuilder& SwfBuilder::CurvedEdge(int32_t controlDx, int32_t controlDy, int32_t anchorDx,
                                   int32_t anchorDy) {
  int n = std::max(2, SignedWidth({controlDx, controlDy, anchorDx, anchorDy}));
  CheckFits(n <= 17, "curve delta width", n, 17);
  n = std::min(n, 17);
  Flag(true).Flag(false).Bits(n - 2, 4);
  // One width serves all four deltas, and the order is control point first, then the anchor
  // relative to that control point.
  for (int32_t v : {controlDx, controlDy, anchorDx, anchorDy}) Bits(static_cast<uint32_t>(v), n);
  return *this;
}

SwfBuilder& SwfBuilder::EndShape() {
  // Six zero bits are an edge-less record with no flags, which ends the shape. Aligning afterwards
  // lets whatever comes next start on a whole byte.
  return Bits(0, 6).Align();
}

// --- tags ---

SwfBuilder& SwfBuilder::TagDeclaring(uint16_t code, uint32_t declaredLength,
                                     const SwfBytes& body, bool forceLong) {
  CheckFits(code < 1024, "tag code", code, 10);
  uint32_t word = static_cast<uint32_t>(code & 0x3FF) << 6;
  // The code fills the upper ten bits of the word and the length the lower six, where 63 announces
  // a 32-bit length. Code 12 with 62 bytes gives 0x033E; with 63 it gives 0x033F and then 3F 00 00
  // 00.
  if (forceLong || declaredLength >= 63) {
    U16(word | 63).U32(declaredLength);
  } else {
    U16(word | declaredLength);
  }
  // The body goes out whole even if declaredLength says otherwise, so a test can make a tag claim
  // more or less than it holds.
  return Raw(body);
}

SwfBuilder& SwfBuilder::Tag(uint16_t code, const SwfBytes& body, bool forceLong) {
  return TagDeclaring(code, static_cast<uint32_t>(body.size()), body, forceLong);
}

SwfBuilder& SwfBuilder::Tag(uint16_t code, const SwfBuilder& body, bool forceLong) {
  return Tag(code, body.bytes(), forceLong);
}

SwfBuilder& SwfBuilder::End() {
  return Tag(TagEnd, SwfBytes{});
}

SwfBuilder& SwfBuilder::ShowFrame() {
  return Tag(TagShowFrame, SwfBytes{});
}

SwfBuilder& SwfBuilder::FrameLabel(const std::string& label) {
  return Tag(TagFrameLabel, SwfBuilder().String(label));
}

SwfBuilder& SwfBuilder::SetBackgroundColor(const Color& c) {
  return Tag(TagSetBackgroundColor, SwfBuilder().PutRgb(c));
}

SwfBuilder& SwfBuilder::PlaceObject(uint16_t id, uint16_t depth) {
  return PlaceObject(id, depth, Matrix());
}

SwfBuilder& SwfBuilder::PlaceObject(uint16_t id, uint16_t depth, const Matrix& m,
                                    const std::optional<Cxform>& cx) {
  SwfBuilder body;
  body.U16(id).U16(depth).PutMatrix(m);
  // No flag tells a reader that a colour transform is there. It can only be seen from bytes left
  // in the tag after the matrix, and it is the form without alpha.
  if (cx) body.PutCxform(*cx, false);
  return Tag(TagPlaceObject, body);
}

SwfBuilder& SwfBuilder::PlaceObject2(const Place& p) {
  // The flags reflect which optionals are set, not their values: a ratio of 0 is still flagged and
  // written. The writes below have to match these bits and keep this order, or a reader would
  // misplace every later field.
  uint32_t flags = (p.move ? 0x01 : 0) | (p.id ? 0x02 : 0) | (p.matrix ? 0x04 : 0) |
                   (p.cxform ? 0x08 : 0) | (p.ratio ? 0x10 : 0) | (p.name ? 0x20 : 0) |
                   (p.clipDepth ? 0x40 : 0);
  SwfBuilder body;
  body.U8(flags).U16(p.depth);
  if (p.id) body.U16(*p.id);
  if (p.matrix) body.PutMatrix(*p.matrix);
  if (p.cxform) body.PutCxform(*p.cxform, true);
  if (p.ratio) body.U16(*p.ratio);
  if (p.name) body.String(*p.name);
  if (p.clipDepth) body.U16(*p.clipDepth);
  return Tag(TagPlaceObject2, body);
}

SwfBuilder& SwfBuilder::RemoveObject(uint16_t id, uint16_t depth) {
  return Tag(TagRemoveObject, SwfBuilder().U16(id).U16(depth));
}

SwfBuilder& SwfBuilder::RemoveObject2(uint16_t depth) {
  return Tag(TagRemoveObject2, SwfBuilder().U16(depth));
}

SwfBuilder& SwfBuilder::DoAction(const SwfActions& actions) {
  return Tag(TagDoAction, actions.bytes());
}

SwfBuilder& SwfBuilder::DefineShape(uint16_t id, const Rect& bounds, const SwfBuilder& shapeData,
                                    uint16_t code) {
  SwfBuilder body;
  // shapeData must be complete, from the styles to EndShape(), and its colours must have the form
  // that code calls for. Neither is checked here.
  body.U16(id).PutRect(bounds).Raw(shapeData.bytes());
  return Tag(code, body);
}

SwfBuilder& SwfBuilder::DefineRectShape(uint16_t id, const Rect& r, const Color& c,
                                        uint16_t code) {
  SwfBuilder shape;
  shape.ShapeStyles({FillStyle::Solid(c)}, {}, code == TagDefineShape3);
  StyleChange start;
  // The outline starts at the bottom right corner and runs left, up, right and down, back to its
  // start. With y pointing down that is clockwise, so the inside lies to the right of each edge,
  // the side that fill1 paints.
  start.moveX = r.xmax;
  start.moveY = r.ymax;
  start.fill1 = 1;
  int32_t w = r.xmax - r.xmin, h = r.ymax - r.ymin;
  shape.StyleChangeRecord(start);
  shape.StraightEdge(-w, 0).StraightEdge(0, -h).StraightEdge(w, 0).StraightEdge(0, h);
  shape.EndShape();
  return DefineShape(id, r, shape, code);
}

SwfBuilder& SwfBuilder::DefineFont(uint16_t id, const std::vector<SwfBuilder>& glyphs) {
  SwfBuilder body;
  body.U16(id);
  // Offsets count from the start of the table, so the first glyph lies right behind it. There is
  // no glyph count in the tag: a reader gets it by halving the first offset, for example 4 / 2 =
  // 2.
  uint32_t offset = static_cast<uint32_t>(glyphs.size() * 2);
  for (const SwfBuilder& g : glyphs) {
    body.U16(offset);
    offset += static_cast<uint32_t>(g.size());
  }
  for (const SwfBuilder& g : glyphs)
    body.Raw(g.bytes());
  return Tag(TagDefineFont, body);
}

SwfBuilder& SwfBuilder::DefineMorphShape(uint16_t id, const Rect& startBounds, const Rect& endBounds,
                                         const std::vector<MorphFill>& fills,
                                         const std::vector<MorphLine>& lines,
                                         const SwfBuilder& startEdges, const SwfBuilder& endEdges,
                                         std::optional<uint32_t> endOffset) {
  // The styles are built apart because their size is part of the offset that precedes them.
  SwfBuilder styles;
  PutStyleCount(styles, fills.size());
  for (const MorphFill& f : fills) {
    styles.U8(f.type);
    if (f.type & 0x10) {
      // Each attribute is written as a start and end pair, and the colours carry alpha throughout.
      styles.PutMatrix(f.startMatrix).PutMatrix(f.endMatrix);
      styles.U8(static_cast<uint32_t>(f.stops.size()));
      for (const MorphStop& st : f.stops)
        styles.U8(st.startRatio).PutRgba(st.startColor).U8(st.endRatio).PutRgba(st.endColor);
    } else if (f.type & 0x40) {
      styles.U16(f.bitmapId).PutMatrix(f.startMatrix).PutMatrix(f.endMatrix);
    } else {
      styles.PutRgba(f.start).PutRgba(f.end);
    }
  }
  PutStyleCount(styles, lines.size());
  for (const MorphLine& l : lines)
    styles.U16(l.startWidth).U16(l.endWidth).PutRgba(l.start).PutRgba(l.end);
  // Counts from the end of the offset field to the end edges. With 20 bytes of styles and 12 of
  // start edges it is 32. A caller's endOffset replaces this number but moves no data.
  uint32_t offset = static_cast<uint32_t>(styles.bytes().size() + startEdges.bytes().size());
  SwfBuilder body;
  body.U16(id).PutRect(startBounds).PutRect(endBounds).U32(endOffset ? *endOffset : offset);
  body.Raw(styles.bytes()).Raw(startEdges.bytes()).Raw(endEdges.bytes());
  return Tag(TagDefineMorphShape, body);
}

SwfBuilder& SwfBuilder::DefineText(uint16_t id, const Rect& bounds, const Matrix& m,
                                   const std::vector<TextRecord>& records, uint16_t code) {
  // The tag has a single pair of widths for all its records, so every glyph has to be looked at
  // before the first one is written. Glyph indices are unsigned, while advances are signed and may
  // be negative.
  int glyphBits = 0, advanceBits = 0;
  for (const TextRecord& r : records)
    for (const auto& g : r.glyphs) {
      glyphBits = std::max(glyphBits, UnsignedBitsNeeded(g.first));
      advanceBits = std::max(advanceBits, SignedBitsNeeded(g.second));
    }
  SwfBuilder body;
  body.U16(id).PutRect(bounds).PutMatrix(m).U8(glyphBits).U8(advanceBits);
  for (const TextRecord& r : records) {
    // The top bit is set in each record, so no record can begin with the zero byte that ends the
    // list.
    uint8_t flags = 0x80;
    if (r.fontId) flags |= 0x08;
    if (r.color) flags |= 0x04;
    if (r.y) flags |= 0x02;
    if (r.x) flags |= 0x01;
    body.U8(flags);
    if (r.fontId) body.U16(*r.fontId);
    if (r.color) {
      if (code == TagDefineText2)
        body.PutRgba(*r.color);
      else
        body.PutRgb(*r.color);
    }
    // x is written before y although its flag is the lower one. The cast keeps a negative offset
    // in two's complement.
    if (r.x) body.U16(static_cast<uint16_t>(*r.x));
    if (r.y) body.U16(static_cast<uint16_t>(*r.y));
    // The height has no flag of its own: it goes with the font id but comes after the colour and
    // the offsets.
    if (r.fontId) body.U16(r.height);
    body.U8(static_cast<uint32_t>(r.glyphs.size()));
    for (const auto& g : r.glyphs)
      body.Bits(g.first, glyphBits).SignedBits(g.second, advanceBits);
    // Each record starts on a whole byte, so the glyph bits of the last one are padded first.
    body.Align();
  }
  body.U8(0);
  return Tag(code, body);
}

SwfBuilder& SwfBuilder::DefineSprite(uint16_t id, uint16_t frameCount, const SwfBuilder& tags) {
  SwfBuilder body;
  // The nested tags are copied as they are, so the caller must already have closed them with
  // End().
  body.U16(id).U16(frameCount).Raw(tags.bytes());
  return Tag(TagDefineSprite, body);
}

SwfBuilder SwfBuilder::Font2Body(const Font2& font) {
  const bool wideOffsets = (font.flags & 0x08) != 0;
  const bool wideCodes = (font.flags & 0x04) != 0;
  const size_t n = font.glyphs.size();
  SwfBuilder body;
  body.U16(font.id).U8(font.flags).U8(font.language).U8((uint32_t)font.name.size());
  body.Raw(font.name.data(), font.name.size()).U16((uint32_t)n);
  // Offsets count from the table's start; the entry after the glyphs is
  // the code table's offset.
  const size_t entry = wideOffsets ? 4 : 2;
  // The table has one entry more than there are glyphs. Three glyphs with narrow entries make it 4
  // * 2 = 8 bytes, so the first shape is at offset 8. Without glyphs, the only entry points right
  // behind itself.
  size_t at = (n + 1) * entry;
  std::vector<size_t> offsets;
  for (const FontGlyph& g : font.glyphs) {
    offsets.push_back(at);
    at += g.shape.size();
  }
  offsets.push_back(at);
  for (size_t o : offsets) {
    if (wideOffsets)
      body.U32((uint32_t)o);
    else
      body.U16((uint32_t)o);
  }
  for (const FontGlyph& g : font.glyphs) body.Raw(g.shape);
  for (const FontGlyph& g : font.glyphs) {
    if (wideCodes)
      body.U16(g.code);
    else
      body.U8(g.code);
  }
  // Bit 0x80 announces the layout part. Its advances and bounds have no counts, so there must be
  // exactly one of each per glyph.
  if (font.flags & 0x80) {
    body.U16(font.ascent).U16(font.descent).U16((uint16_t)font.leading);
    for (const FontGlyph& g : font.glyphs) body.U16((uint16_t)g.advance);
    // A forced width of 0 leaves five zero bits, padded to one byte for each glyph.
    for (size_t i = 0; i < n; i++) body.PutRect({}, 0);
    body.U16(0);  // kerning count
  }
  return body;
}

SwfBuilder& SwfBuilder::DefineFont2(const Font2& font) { return Tag(TagDefineFont2, Font2Body(font)); }

SwfBuilder& SwfBuilder::DefineFont(uint16_t id, const std::vector<SwfBytes>& shapes) {
  SwfBuilder body;
  body.U16(id);
  // Lays out the same tag as the overload above, but from raw bytes, so a glyph may be malformed
  // on purpose.
  size_t at = shapes.size() * 2;
  for (const SwfBytes& s : shapes) {
    body.U16((uint32_t)at);
    at += s.size();
  }
  for (const SwfBytes& s : shapes) body.Raw(s);
  return Tag(TagDefineFont, body);
}

// --- result and edits ---

namespace {

// With VANTREL_FUZZ_SEED_DIR set, every movie a test finishes is also written
// there, named by a hash of its bytes, so the fuzz targets start from every
// fixture of the test suite.
void DumpSeed(const SwfBytes& bytes) {
  const char* dir = std::getenv("VANTREL_FUZZ_SEED_DIR");
  if (!dir || !*dir || bytes.empty()) return;
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  // Equal bytes give equal names, so a fixture finished by several tests overwrites its own file
  // instead of piling up copies.
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  char path[4096];
  std::snprintf(path, sizeof path, "%s/%016llx.swf", dir, (unsigned long long)h);
  // A file that cannot be opened is skipped silently, so the dump does not affect the test's
  // result.
  if (std::FILE* f = std::fopen(path, "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

}  // namespace

SwfBytes SwfBuilder::Finish() {
  Align();
  // The patch writes bytes 4 to 7, so a movie cut below 8 bytes is left alone. Otherwise each call
  // sets the length anew: to keep a false length, patch or cut after Finish() and read bytes().
  if (isMovie_ && buf_.size() >= 8) {
    PatchU32(4, static_cast<uint32_t>(buf_.size()));
    DumpSeed(buf_);
  }
  return buf_;
}

SwfBuilder& SwfBuilder::Truncate(size_t n) {
  // Only shortens; a larger n leaves the bytes alone. Aligning then makes later bits start a new
  // byte instead of filling the last one kept.
  if (n < buf_.size()) buf_.resize(n);
  return Align();
}

SwfBuilder& SwfBuilder::PatchU8(size_t offset, uint8_t v) {
  if (offset >= buf_.size()) {
    ADD_FAILURE() << "SwfBuilder: patch at " << offset << " past " << buf_.size() << " bytes";
    return *this;
  }
  buf_[offset] = v;
  return *this;
}

SwfBuilder& SwfBuilder::PatchU16(size_t offset, uint16_t v) {
  // Goes byte by byte, so a patch across the end still writes the bytes that exist and reports
  // each one that does not.
  PatchU8(offset, v & 0xFF);
  return PatchU8(offset + 1, v >> 8);
}

SwfBuilder& SwfBuilder::PatchU32(size_t offset, uint32_t v) {
  PatchU16(offset, v & 0xFFFF);
  return PatchU16(offset + 2, v >> 16);
}

// --- actions ---

SwfActions& SwfActions::Op(uint8_t code) {
  // Codes from 0x80 up are followed by a 16-bit length, which this call would leave out. A reader
  // would then take the next two bytes for it.
  if (code >= 0x80) ADD_FAILURE() << "SwfActions: code " << int(code) << " carries a length";
  buf_.push_back(code);
  return *this;
}

SwfActions& SwfActions::RecordDeclaring(uint8_t code, uint16_t declaredLength,
                                        const SwfBytes& data) {
  if (code < 0x80) ADD_FAILURE() << "SwfActions: code " << int(code) << " has no length";
  buf_.push_back(code);
  // The length covers only the data, not the code or the length field itself. It may differ from
  // data.size(), and the data is appended in full either way.
  buf_.push_back(declaredLength & 0xFF);
  buf_.push_back(declaredLength >> 8);
  buf_.insert(buf_.end(), data.begin(), data.end());
  return *this;
}

SwfActions& SwfActions::Record(uint8_t code, const SwfBytes& data) {
  if (data.size() > 0xFFFF) ADD_FAILURE() << "SwfActions: record of " << data.size() << " bytes";
  return RecordDeclaring(code, static_cast<uint16_t>(data.size()), data);
}

SwfActions& SwfActions::Record(uint8_t code, const SwfBuilder& data) {
  return Record(code, data.bytes());
}

SwfActions& SwfActions::Raw(const SwfBytes& bytes) {
  buf_.insert(buf_.end(), bytes.begin(), bytes.end());
  return *this;
}

SwfActions& SwfActions::Push(std::initializer_list<Item> items) {
  SwfBuilder data;
  for (const Item& item : items) {
    // A type byte precedes each value: 0 for a string, 1 for a float. All items share one record,
    // so "a" and 0.5 take 3 + 5 = 8 bytes.
    if (item.isString) {
      data.U8(0).String(item.text);
    } else {
      data.U8(1).Float(item.number);
    }
  }
  return Record(ActPush, data);
}

SwfActions& SwfActions::GotoFrame(uint16_t frame) {
  return Record(ActGotoFrame, SwfBuilder().U16(frame));
}

SwfActions& SwfActions::GetUrl(const std::string& url, const std::string& target) {
  return Record(ActGetUrl, SwfBuilder().String(url).String(target));
}

SwfActions& SwfActions::WaitForFrame(uint16_t frame, uint8_t skipCount) {
  return Record(ActWaitForFrame, SwfBuilder().U16(frame).U8(skipCount));
}

SwfActions& SwfActions::SetTarget(const std::string& path) {
  return Record(ActSetTarget, SwfBuilder().String(path));
}

SwfActions& SwfActions::GotoLabel(const std::string& label) {
  return Record(ActGotoLabel, SwfBuilder().String(label));
}

SwfActions& SwfActions::Jump(int16_t offset) {
  // The offset counts from the end of this record, so 0 simply goes on with the next one. Use
  // PatchBranch() when the target isn't known yet.
  return Record(ActJump, SwfBuilder().U16(static_cast<uint16_t>(offset)));
}

SwfActions& SwfActions::If(int16_t offset) {
  return Record(ActIf, SwfBuilder().U16(static_cast<uint16_t>(offset)));
}

SwfActions& SwfActions::PatchBranch(size_t branchAt, size_t target) {
  // One byte of code, two of length and two of offset.
  const size_t kBranchSize = 5;
  // Rejects a position that was not taken at the start of a Jump or If, since the write below
  // would corrupt another record.
  if (branchAt + kBranchSize > buf_.size() ||
      (buf_[branchAt] != ActJump && buf_[branchAt] != ActIf)) {
    ADD_FAILURE() << "SwfActions: no branch record at " << branchAt;
    return *this;
  }
  // Computed in a signed type, as a backward branch is negative: a target of 0 from a branch at 23
  // gives 0 - 28 = -28.
  long offset = static_cast<long>(target) - static_cast<long>(branchAt + kBranchSize);
  if (offset < -32768 || offset > 32767) ADD_FAILURE() << "SwfActions: branch of " << offset;
  uint16_t v = static_cast<uint16_t>(static_cast<int16_t>(offset));
  buf_[branchAt + 3] = v & 0xFF;
  buf_[branchAt + 4] = v >> 8;
  return *this;
}

SwfBytes SwfActions::bytes() const {
  // The end marker goes onto a copy, so more records can still be added later. A branch to the
  // final Here() lands on that marker.
  SwfBytes out = buf_;
  out.push_back(ActEnd);
  return out;
}

SwfBuilder& SwfBuilder::PutSoundInfo(const SoundInfo& info) {
  // As in PlaceObject2(), an optional that is set to 0 still gets its flag and field. An empty
  // envelope has neither flag nor count.
  uint8_t flags = (uint8_t)((info.stop ? 0x20 : 0) | (info.noMultiple ? 0x10 : 0) |
                            (info.envelope.empty() ? 0 : 0x08) | (info.loops ? 0x04 : 0) |
                            (info.outPoint ? 0x02 : 0) | (info.inPoint ? 0x01 : 0));
  U8(flags);
  if (info.inPoint) U32(*info.inPoint);
  if (info.outPoint) U32(*info.outPoint);
  if (info.loops) U16(*info.loops);
  if (!info.envelope.empty()) {
    U8((uint32_t)info.envelope.size());
    // Each point takes 8 bytes: a 32-bit position and two 16-bit levels.
    for (const EnvelopePoint& p : info.envelope) U32(p.position).U16(p.left).U16(p.right);
  }
  return *this;
}

SwfBuilder& SwfBuilder::DefineSound(uint16_t id, uint8_t format, uint32_t sampleCount, const SwfBytes& data) {
  return Tag(TagDefineSound, SwfBuilder().U16(id).U8(format).U32(sampleCount).Raw(data));
}

SwfBuilder& SwfBuilder::StartSound(uint16_t id, const SoundInfo& info) {
  return Tag(TagStartSound, SwfBuilder().U16(id).PutSoundInfo(info));
}

SwfBuilder& SwfBuilder::StartSound(uint16_t id) { return StartSound(id, SoundInfo()); }

SwfBuilder& SwfBuilder::SoundStreamHead(uint8_t playback, uint8_t format, uint16_t samplesPerBlock, uint16_t code,
                                        int16_t latency) {
  SwfBuilder body;
  body.U8(playback).U8(format).U16(samplesPerBlock);
  // The upper four bits of the format hold the coding, and 2 is MP3 in SWF. Only then does the
  // header have this extra field; the cast keeps a negative latency in two's complement.
  if ((format & 0xF0) == 0x20) body.U16((uint16_t)latency);
  return Tag(code, body);
}

SwfBuilder& SwfBuilder::SoundStreamBlock(const SwfBytes& data) { return Tag(TagSoundStreamBlock, data); }
