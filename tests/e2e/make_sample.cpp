// Writes the sample theme movie that ships in samples/: a 240 x 320 phone
// screen at 6 frames a second, six frames long, showing what a theme is made
// of. From back to front:
//   - a full-screen linear gradient, navy at the top to sky blue at the
//     bottom (plain colours above y 20 and below y 300);
//   - the title "THEME" in white, drawn with the movie's own glyphs
//     (DefineFont2 outlines through DefineText);
//   - a white panel with a dark outline, holding a device-font text field
//     bound to the variable "status";
//   - a dark track along which the clip "ball" moves 30 pixels a frame: a
//     frame script counts the frames in "n", sets the clip's _x from it and
//     writes "Frame n" into "status";
//   - a lossless bitmap (four colours in quadrants, 5x scaled), a JPEG, and a
//     round yellow shape with a thick outline;
//   - a button shown in its up state (green; over and down are other greens).
// tests/e2e/main_job_test.sh checks known pixels of each of these: keep the
// two in step when moving anything.
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "support/image_fixtures.h"
#include "support/swf_builder.h"

namespace {

using B = SwfBuilder;

const int kTw = 20;  // twips per pixel
const int kFrames = 6;

// Ids of the movie's characters.
enum : uint16_t {
  kGradient = 1,
  kTitleFont,
  kTitle,
  kPanel,
  kFieldFont,
  kField,
  kTrack,
  kBallShape,
  kBall,
  kLossless,
  kLosslessShape,
  kJpeg,
  kJpegShape,
  kRound,
  kButtonUp,
  kButtonOver,
  kButtonDown,
  kButton,
};

// A closed polygon in one fill style (1, on the right of a clockwise path),
// points in whatever units the caller's shape uses.
void Polygon(B& shape, const std::vector<std::pair<int32_t, int32_t>>& points, std::optional<uint32_t> line = {}) {
  B::StyleChange sc;
  sc.moveX = points[0].first;
  sc.moveY = points[0].second;
  sc.fill1 = 1;
  if (line) sc.line = *line;
  shape.StyleChangeRecord(sc);
  for (size_t i = 1; i <= points.size(); ++i) {
    const auto& from = points[i - 1];
    const auto& to = points[i % points.size()];
    shape.StraightEdge(to.first - from.first, to.second - from.second);
  }
}

// A glyph on the 1024-unit em, baseline at 0: one clockwise outline.
B::FontGlyph Glyph(uint16_t code, const std::vector<std::pair<int32_t, int32_t>>& outline) {
  B g;
  g.ShapeBits(1, 0);
  Polygon(g, outline);
  g.EndShape();
  B::FontGlyph glyph;
  glyph.code = code;
  glyph.advance = 960;
  glyph.shape = g.bytes();
  return glyph;
}

// Block capitals for "THEME", 800 units wide with 180-unit strokes; codes
// ascending as the font's lookups expect.
B::Font2 TitleFont() {
  B::Font2 f;
  f.id = kTitleFont;
  f.name = "Block";
  f.flags = 0x80;
  f.ascent = 1024;
  f.descent = 0;
  f.glyphs = {
      Glyph('E', {{0, -1024}, {760, -1024}, {760, -844}, {180, -844}, {180, -602}, {660, -602},
                  {660, -422}, {180, -422}, {180, -180}, {760, -180}, {760, 0}, {0, 0}}),
      Glyph('H', {{0, -1024}, {180, -1024}, {180, -602}, {620, -602}, {620, -1024}, {800, -1024},
                  {800, 0}, {620, 0}, {620, -422}, {180, -422}, {180, 0}, {0, 0}}),
      Glyph('M', {{0, 0}, {0, -1024}, {180, -1024}, {400, -700}, {620, -1024}, {800, -1024},
                  {800, 0}, {620, 0}, {620, -660}, {400, -340}, {180, -660}, {180, 0}}),
      Glyph('T', {{0, -1024}, {800, -1024}, {800, -844}, {490, -844}, {490, 0}, {310, 0},
                  {310, -844}, {0, -844}}),
  };
  return f;
}

// A rectangle in pixels with one solid fill and, when width > 0, an outline.
void OutlinedRect(B& movie, uint16_t id, int w, int h, B::Color fill, int lineTwips, B::Color line) {
  B shape;
  std::vector<B::LineStyle> lines;
  if (lineTwips > 0) lines.push_back({(uint16_t)lineTwips, line});
  shape.ShapeStyles({B::FillStyle::Solid(fill)}, lines, true);
  Polygon(shape, {{0, 0}, {w * kTw, 0}, {w * kTw, h * kTw}, {0, h * kTw}},
          lineTwips > 0 ? std::optional<uint32_t>(1) : std::nullopt);
  shape.EndShape();
  int pad = lineTwips / 2;
  movie.DefineShape(id, {-pad, w * kTw + pad, -pad, h * kTw + pad}, shape, B::TagDefineShape3);
}

// A shape of the bitmap's size times scale, filled with the clipped bitmap.
void BitmapShape(B& movie, uint16_t id, uint16_t bitmap, int w, int h, int scale) {
  B shape;
  int32_t s = scale * kTw << 16;
  shape.ShapeStyles({B::FillStyle::Bitmap(0x41, bitmap, B::Matrix{s, 0, 0, s, 0, 0})}, {}, true);
  Polygon(shape, {{0, 0}, {w * scale * kTw, 0}, {w * scale * kTw, h * scale * kTw}, {0, h * scale * kTw}});
  shape.EndShape();
  movie.DefineShape(id, {0, w * scale * kTw, 0, h * scale * kTw}, shape, B::TagDefineShape3);
}

void Place(B& movie, uint16_t id, uint16_t depth, int x, int y, const char* name = nullptr) {
  B::Place p;
  p.depth = depth;
  p.id = id;
  p.matrix = B::Matrix::Translate(x * kTw, y * kTw);
  if (name) p.name = name;
  movie.PlaceObject2(p);
}

// One BUTTONRECORD of DefineButton2: states, character, depth, matrix and
// a colour transform with alpha.
void ButtonRecord(B& b, uint8_t states, uint16_t id, uint16_t depth) {
  b.U8(states).U16(id).U16(depth).PutMatrix(B::Matrix());
  b.PutCxform(B::Cxform(), true);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUT.swf\n");
    return 2;
  }
  B swf = B::Movie(4, {0, 240 * kTw, 0, 320 * kTw}, 6 << 8, kFrames);
  swf.SetBackgroundColor({0x14, 0x28, 0x5A, 0xFF});

  // The backdrop: the gradient's axis turned to run down the screen, its
  // 32768-unit square mapped onto y 20 to 300.
  {
    B shape;
    const int32_t s = (280 * kTw) * 2;  // 280 px over 32768 units, in 16.16
    shape.ShapeStyles({B::FillStyle::Gradient(0x10, B::Matrix{0, s, -s, 0, 120 * kTw, 160 * kTw},
                                              {{0, {0x14, 0x28, 0x5A, 0xFF}}, {255, {0x5A, 0xB4, 0xDC, 0xFF}}})},
                      {}, true);
    Polygon(shape, {{0, 0}, {240 * kTw, 0}, {240 * kTw, 320 * kTw}, {0, 320 * kTw}});
    shape.EndShape();
    swf.DefineShape(kGradient, {0, 240 * kTw, 0, 320 * kTw}, shape, B::TagDefineShape3);
  }

  // The title, 40 pixels high on a baseline at y 52.
  swf.DefineFont2(TitleFont());
  {
    B::TextRecord r;
    r.fontId = kTitleFont;
    r.height = 40 * kTw;
    r.color = B::Color{0xFF, 0xFF, 0xFF, 0xFF};
    r.x = 20 * kTw;
    r.y = 52 * kTw;
    const uint32_t T = 3, H = 1, E = 0, M = 2;
    for (uint32_t g : {T, H, E, M, E}) r.glyphs.push_back({g, 38 * kTw});
    swf.DefineText(kTitle, {0, 240 * kTw, 0, 60 * kTw}, B::Matrix(), {r});
  }

  // The panel behind the field: white, a 4-pixel outline on its edge.
  OutlinedRect(swf, kPanel, 200, 46, {0xFF, 0xFF, 0xFF, 0xFF}, 4 * kTw, {0x30, 0x20, 0x50, 0xFF});

  // The device-font field: a font that is only a name, black 18-pixel text,
  // centred, read-only, bound to "status".
  {
    B::Font2 f;
    f.id = kFieldFont;
    f.name = "_sans";
    f.flags = 0;
    swf.DefineFont2(f);
    B field;
    field.U16(kField).PutRect({0, 180 * kTw, 0, 32 * kTw});
    field.U16(0x0001 | 0x0004 | 0x0008 | 0x1000 | 0x2000);  // font, colour, read-only, no select, layout
    field.U16(kFieldFont).U16(18 * kTw);
    field.PutRgba({0x00, 0x00, 0x00, 0xFF});
    field.U8(2).U16(0).U16(0).U16(0).U16(0);  // centred, no margins, indent or leading
    field.String("status");
    swf.Tag(B::TagDefineEditText, field);
  }

  // The track and the ball that runs along it.
  OutlinedRect(swf, kTrack, 240, 50, {0x26, 0x3C, 0x70, 0xFF}, 0, {});
  OutlinedRect(swf, kBallShape, 30, 30, {0xE0, 0x30, 0x50, 0xFF}, 0, {});
  {
    B inner;
    inner.PlaceObject(kBallShape, 1).ShowFrame().End();
    swf.DefineSprite(kBall, 1, inner);
  }

  // An 8 x 8 palette bitmap in four quadrants (red, green / blue, white),
  // and a 32 x 24 JPEG of the kit's test pattern.
  {
    SwfBytes palette = {0xD0, 0x20, 0x20, 0x20, 0xA0, 0x30, 0x20, 0x40, 0xC0, 0xF8, 0xF8, 0xF8};
    SwfBytes pixels(LosslessRowBytes(3, 8) * 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) pixels[y * LosslessRowBytes(3, 8) + x] = (uint8_t)((y >= 4) * 2 + (x >= 4));
    swf.Tag(B::TagDefineBitsLossless, MakeLosslessBody(kLossless, 3, 8, 8, palette, 3, pixels), true);
    BitmapShape(swf, kLosslessShape, kLossless, 8, 8, 5);
    // An empty tables stream in front of the image, as phone tools write it.
    swf.Tag(B::TagDefineBitsJpeg2,
            B().U16(kJpeg).Raw(SwfBytes{0xFF, 0xD8, 0xFF, 0xD9}).Raw(MakeJpeg({32, 24})), true);
    BitmapShape(swf, kJpegShape, kJpeg, 32, 24, 2);
  }

  // A round shape: four quarter curves of radius 30 around (30, 30), a
  // 6-pixel outline.
  {
    B shape;
    shape.ShapeStyles({B::FillStyle::Solid({0xF8, 0xD0, 0x30, 0xFF})}, {{6 * kTw, {0x80, 0x30, 0x10, 0xFF}}}, true);
    B::StyleChange sc;
    const int r = 30 * kTw;
    sc.moveX = 2 * r;
    sc.moveY = r;
    sc.fill1 = 1;
    sc.line = 1;
    shape.StyleChangeRecord(sc);
    shape.CurvedEdge(0, r, -r, 0).CurvedEdge(-r, 0, 0, -r).CurvedEdge(0, -r, r, 0).CurvedEdge(r, 0, 0, r);
    shape.EndShape();
    swf.DefineShape(kRound, {-3 * kTw, 2 * r + 3 * kTw, -3 * kTw, 2 * r + 3 * kTw}, shape, B::TagDefineShape3);
  }

  // The button: up, over and down bars of 120 x 38 pixels; up is also the
  // hit area.
  OutlinedRect(swf, kButtonUp, 120, 38, {0x30, 0xB0, 0x60, 0xFF}, 2 * kTw, {0x10, 0x30, 0x20, 0xFF});
  OutlinedRect(swf, kButtonOver, 120, 38, {0x60, 0xD0, 0x90, 0xFF}, 2 * kTw, {0x10, 0x30, 0x20, 0xFF});
  OutlinedRect(swf, kButtonDown, 120, 38, {0x20, 0x80, 0x40, 0xFF}, 2 * kTw, {0x10, 0x30, 0x20, 0xFF});
  {
    B records;
    ButtonRecord(records, 0x01 | 0x08, kButtonUp, 1);
    ButtonRecord(records, 0x02, kButtonOver, 2);
    ButtonRecord(records, 0x04, kButtonDown, 3);
    records.U8(0);
    B button;
    button.U16(kButton).U8(0).U16(0).Raw(records.bytes());  // not a menu, no actions
    swf.Tag(B::TagDefineButton2, button);
  }

  Place(swf, kGradient, 1, 0, 0);
  Place(swf, kTitle, 2, 0, 0);
  Place(swf, kPanel, 3, 20, 60);
  Place(swf, kField, 4, 30, 67);
  Place(swf, kTrack, 5, 0, 125);
  Place(swf, kBall, 6, 20, 135, "ball");
  Place(swf, kLosslessShape, 7, 20, 190);
  Place(swf, kJpegShape, 8, 80, 190);
  Place(swf, kRound, 9, 160, 185);
  Place(swf, kButton, 10, 60, 262);

  // Each frame: n counts the frames (from 1 again when the movie loops),
  // the ball's _x is 30 n - 10, and the field shows "Frame n".
  using A = SwfActions;
  for (int f = 0; f < kFrames; ++f) {
    A script;
    if (f == 0) {
      script.Push({"n", 1}).Op(A::ActSetVariable);
    } else {
      script.Push({"n", "n"}).Op(A::ActGetVariable).Push({1}).Op(A::ActAdd).Op(A::ActSetVariable);
    }
    script.Push({"ball", 0, "n"}).Op(A::ActGetVariable).Push({30}).Op(A::ActMultiply);
    script.Push({10}).Op(A::ActSubtract).Op(A::ActSetProperty);
    script.Push({"status", "Frame ", "n"}).Op(A::ActGetVariable).Op(A::ActStringAdd).Op(A::ActSetVariable);
    swf.DoAction(script);
    swf.ShowFrame();
  }
  swf.End();
  SwfBytes bytes = swf.Finish();
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "make_sample: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
