// Writes the fuzz targets' starting corpora into a folder of the build tree:
// OUT/movie, OUT/actions, OUT/bitmap, OUT/text and OUT/registry, each file one input in
// the form its target reads. Movies are made with the test kit, like the
// fixtures of the tests (scripts/fuzz.sh adds the fixtures themselves and the
// sample movie).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/image_fixtures.h"
#include "support/swf_builder.h"

namespace {

// Set once by main before a generator runs; Write puts each input under g_out/kind/name.
std::string g_out;
// Counts only the files written and closed without error, so the total main prints can be lower
// than the number of seeds listed below.
int g_count = 0;

// A file that fails is reported and left out of the count, and the run goes on with the next one.
void Write(const std::string& kind, const std::string& name, const SwfBytes& bytes) {
  std::string dir = g_out + "/" + kind;
  // The result is ignored because the folder already exists from the second file of a kind on.
  // mkdir makes one level only, so g_out must exist by now.
  mkdir(dir.c_str(), 0777);
  std::string path = dir + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // Closing is checked too: buffered bytes may reach the disk only then, and a full disk would
  // otherwise go unnoticed.
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
    return;
  }
  ++g_count;
}

// The movie target reads two option bytes first.
void WriteMovie(const std::string& name, const SwfBytes& movie, uint8_t chunk = 0x80, uint8_t run = 0x03) {
  SwfBytes input = {chunk, run};
  input.insert(input.end(), movie.begin(), movie.end());
  Write("movie", name, input);
}

// Draws a closed outline with a closed square inside it. Fill and line numbers count from 1, so
// the second fill is named only when the list has one. withAlpha must suit the tag the caller
// passes to DefineShape: true for DefineShape3, whose colours carry alpha, false for DefineShape2.
SwfBuilder CurvedShape(bool withAlpha, uint16_t code, const std::vector<SwfBuilder::FillStyle>& fills,
                       const std::vector<SwfBuilder::LineStyle>& lines) {
  SwfBuilder shape;
  shape.ShapeStyles(fills, lines, withAlpha);
  SwfBuilder::StyleChange sc;
  sc.moveX = 200;
  sc.moveY = 200;
  sc.fill0 = 1;
  if (fills.size() > 1) sc.fill1 = 2;
  if (!lines.empty()) sc.line = 1;
  shape.StyleChangeRecord(sc);
  // Each edge is relative to the last point. From (200,200) the curves end at (1800,200) and
  // (1800,1800), and the straight edges lead through (200,1800) back to the start. A changed edge
  // needs another to balance it, or the outline stays open.
  shape.CurvedEdge(800, -200, 800, 200).CurvedEdge(200, 800, -200, 800);
  shape.StraightEdge(-1600, 0).StraightEdge(0, -1600, true);
  SwfBuilder::StyleChange hole;
  hole.moveX = 600;
  hole.moveY = 600;
  shape.StyleChangeRecord(hole);
  shape.StraightEdge(400, 0).StraightEdge(0, 400).StraightEdge(-400, 0).StraightEdge(0, -400);
  shape.EndShape();
  (void)code;
  return shape;
}

void Movies() {
  using B = SwfBuilder;
  {
    // The last argument is the frame count and has to match the ShowFrame calls that follow, three
    // here. The same holds for the other movies and for the sprite's own count.
    B m = B::Movie(4, {0, 4800, 0, 6400}, 12 << 8, 3);
    m.SetBackgroundColor({0x10, 0x20, 0x30, 0xFF});
    m.DefineRectShape(1, {0, 2000, 0, 1000}, {255, 0, 0, 255});
    m.DefineRectShape(2, {0, 1000, 0, 3000}, {0, 255, 0, 128}, B::TagDefineShape3);
    m.PlaceObject(1, 1);
    B::Place p;
    p.depth = 2;
    p.id = 2;
    // Matrix terms are 16.16 fixed point, so 0x8000 is 0.5 and 0x4000 is 0.25: the object is
    // shrunk and turned. The last two numbers are an offset in twips, 20 to a pixel.
    p.matrix = B::Matrix{0x8000, 0x4000, -0x4000, 0x8000, 500, 700};
    p.cxform = B::Cxform{200, 256, 128, 128, 0, 20, -20, 0};
    m.PlaceObject2(p);
    m.ShowFrame();
    // Without an id and with move set, the tag changes the object already at depth 2 instead of
    // placing a new one.
    p.id.reset();
    p.move = true;
    p.matrix = B::Matrix::Translate(900, 900);
    m.PlaceObject2(p).ShowFrame();
    m.RemoveObject(1, 1).ShowFrame().End();
    WriteMovie("rects.swf", m.Finish());
    // The same movie under other option bytes, so that one set of tags is loaded in two ways.
    WriteMovie("rects-chunked.swf", m.Finish(), 0x06, 0x0B);
  }
  {
    B m = B::Movie(4, {0, 4800, 0, 6400}, 24 << 8, 2);
    std::vector<B::FillStyle> fills = {
        B::FillStyle::Gradient(0x10, B::Matrix{0x2000, 0, 0, 0x2000, 1000, 1000},
                               {{0, {255, 0, 0, 255}}, {128, {0, 255, 0, 200}}, {255, {0, 0, 255, 255}}}),
        B::FillStyle::Gradient(0x12, B::Matrix{0x1000, 0, 0, 0x1000, 1000, 1000},
                               {{0, {255, 255, 0, 255}}, {255, {0, 0, 0, 0}}})};
    m.DefineShape(1, {0, 2400, 0, 2400}, CurvedShape(true, B::TagDefineShape3, fills, {{60, {0, 0, 0, 255}}}),
                  B::TagDefineShape3);
    m.DefineShape(2, {0, 2400, 0, 2400},
                  CurvedShape(false, B::TagDefineShape2, {B::FillStyle::Solid({20, 200, 90, 255})}, {{0, {9, 9, 9, 255}}}),
                  B::TagDefineShape2);
    // The mask sits at depth 1 and clips up to depth 3, so the body at depth 2 is cut by it while
    // the copy at depth 4 is drawn whole. Moving either across that limit loses one of the two
    // cases.
    B::Place mask;
    mask.depth = 1;
    mask.id = 2;
    mask.clipDepth = 3;
    m.PlaceObject2(mask);
    B::Place body;
    body.depth = 2;
    body.id = 1;
    body.ratio = 100;
    m.PlaceObject2(body);
    m.PlaceObject(1, 4, B::Matrix{0x20000, 0, 0, 0x8000, -300, 4000});
    m.ShowFrame().ShowFrame().End();
    WriteMovie("gradients-mask.swf", m.Finish());
  }
  {
    // Collects the sprite's own tags, with its own End; DefineSprite then wraps them into one tag
    // of the outer movie.
    B inner;
    inner.DefineRectShape(3, {0, 400, 0, 400}, {0, 0, 255, 255});
    inner.PlaceObject(3, 1).ShowFrame();
    inner.DoAction(SwfActions().Op(SwfActions::ActStop));
    inner.ShowFrame().End();
    B m = B::Movie(4, {0, 4800, 0, 6400}, 12 << 8, 3);
    m.DefineSprite(2, 2, inner);
    B::Place p;
    p.depth = 1;
    p.id = 2;
    p.name = "clip";
    m.PlaceObject2(p);
    m.FrameLabel("start").ShowFrame();
    // The path works only because the sprite was placed under the name "clip", and the jump only
    // because the first frame is labelled "start".
    m.DoAction(SwfActions().Push({"/clip:v", 5}).Op(SwfActions::ActSetVariable).GotoLabel("start"));
    m.ShowFrame().ShowFrame().End();
    WriteMovie("sprites-actions.swf", m.Finish());
  }
  {
    B m = B::Movie(4, {0, 4800, 0, 6400}, 12 << 8, 2);
    SwfBytes jpeg = MakeJpeg({16, 16});
    m.Tag(B::TagDefineBitsJpeg2, B().U16(1).Raw(jpeg), true);
    B shape;
    // The scale 0x140000 is 20.0, one bitmap pixel to 20 twips. The 16-pixel image thus covers 320
    // twips of the 3200-twip square, and the rest has to be filled from outside the image.
    shape.ShapeStyles({B::FillStyle::Bitmap(0x41, 1, B::Matrix{0x140000, 0, 0, 0x140000, 0, 0})}, {}, true);
    B::StyleChange sc;
    sc.moveX = 0;
    sc.moveY = 0;
    // The edges run clockwise on the screen, which puts the inside on their right, the side fill1
    // paints.
    sc.fill1 = 1;
    shape.StyleChangeRecord(sc);
    shape.StraightEdge(3200, 0).StraightEdge(0, 3200).StraightEdge(-3200, 0).StraightEdge(0, -3200).EndShape();
    m.DefineShape(2, {0, 3200, 0, 3200}, shape, B::TagDefineShape3);
    m.PlaceObject(2, 1).ShowFrame().ShowFrame().End();
    WriteMovie("bitmap-fill.swf", m.Finish());
  }
}

// Each file is a bare run of action records with no movie around it. Push leaves its last value on
// top of the stack, so operands are listed in the order they are to lie there.
void Actions() {
  using A = SwfActions;
  // Stores x = 3, reads it back, adds 4 and stores 7 in y. The name "y" is pushed after the sum,
  // so the value has to be swapped under it for the store.
  Write("actions", "set-get.bin",
        A().Push({"x", 3}).Op(A::ActSetVariable).Push({"x"}).Op(A::ActGetVariable).Push({4}).Op(A::ActAdd)
            .Push({"y"}).Op(A::ActSetVariable).bytes());
  {
    A loop;
    loop.Push({"i", 0}).Op(A::ActSetVariable);
    size_t top = loop.Here();
    loop.Push({"i"}).Op(A::ActGetVariable).Push({100}).Op(A::ActLess).Op(A::ActNot);
    // The position is taken before the branch is written, because PatchBranch needs the start of
    // the record. The 0 offset is only a placeholder until the target is known.
    size_t exitBranch = loop.Here();
    loop.If(0);
    // The name is pushed twice: the upper copy is used up by the read, the lower one stays for the
    // store. Over i = 0 to 99 this appends 10 + 2 * 90 = 190 digits to s.
    loop.Push({"s", "s"}).Op(A::ActGetVariable).Push({"i"}).Op(A::ActGetVariable).Op(A::ActStringAdd)
        .Op(A::ActSetVariable);
    loop.Push({"i", "i"}).Op(A::ActGetVariable).Op(A::ActIncrement).Op(A::ActSetVariable);
    size_t back = loop.Here();
    loop.Jump(0);
    loop.PatchBranch(back, top);
    // Patched after the jump is in place, so that Here() is the end of the script and the exit
    // skips the jump back.
    loop.PatchBranch(exitBranch, loop.Here());
    Write("actions", "loop.bin", loop.bytes());
  }
  // Characters count from 1, so the extract gives "ello ", of length 5. The comparison with the
  // length of "abc" stays on the stack while 65 goes to "A" and back and is traced.
  Write("actions", "strings.bin",
        A().Push({"hello world", 2, 5}).Op(A::ActStringExtract).Op(A::ActStringLength).Push({"abc"})
            .Op(A::ActMbStringLength).Op(A::ActStringLess).Push({65}).Op(A::ActAsciiToChar)
            .Op(A::ActCharToAscii).Op(A::ActTrace).bytes());
  // The clone is named "b" and removed by that name, so the order of these two matters. The
  // property that is read stays on the stack.
  Write("actions", "targets.bin",
        A().SetTarget("/a").Op(A::ActStop).GotoFrame(1).SetTarget("").Push({"/a", "b", 1})
            .Op(A::ActCloneSprite).Push({"b"}).Op(A::ActRemoveSprite).Push({"/a", 0}).Op(A::ActGetProperty)
            .Push({"/a", 2, 50}).Op(A::ActSetProperty).bytes());
  Write("actions", "urls.bin",
        A().GetUrl("FSCommand:quit", "").GetUrl("movie.swf", "_level1").Push({"vars.txt", "/a"})
            .Record(A::ActGetUrl2, SwfBuilder().U8(0x40)).Push({"getdevice", "r", 2}).Op(A::ActFsCommand2)
            .bytes());
  // The quotient of 7 and 0 is carried on through the multiplication and the subtraction. The
  // final pop leaves the stack empty.
  Write("actions", "math.bin",
        A().Push({7, 0}).Op(A::ActDivide).Push({-3.5}).Op(A::ActToInteger).Op(A::ActMultiply).Push({10})
            .Op(A::ActRandomNumber).Op(A::ActSubtract).Op(A::ActGetTime).Op(A::ActEquals).Op(A::ActPop)
            .bytes());
}

void Bitmaps() {
  // The bitmap target: a selector byte, then the body after the id.
  auto put = [](const std::string& name, uint8_t selector, const SwfBytes& bodyWithId) {
    SwfBytes input = {selector};
    // The makers return bodies that begin with a two-byte id, which the target does not read. A
    // body must therefore hold at least those two bytes.
    input.insert(input.end(), bodyWithId.begin() + 2, bodyWithId.end());
    Write("bitmap", name, input);
  };
  SwfBytes jpeg = MakeJpeg({24, 16});
  SwfBytes withId = SwfBuilder().U16(1).Raw(jpeg).bytes();
  put("jpeg2.bin", 0x00, withId);
  put("jpeg2-repeat.bin", 0x30, withId);
  // One alpha byte for each pixel, so the size must follow the 24 by 16 of the JPEG made below.
  SwfBytes alpha(24 * 16, 0x80);
  put("jpeg3.bin", 0x41, MakeJpeg3Body(1, MakeJpeg({24, 16, true}), ZlibCompress(alpha)));
  SwfBytes table = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  SwfBytes pixels(LosslessRowBytes(3, 8) * 8);
  // Indices run 0 to 3, matching the four three-byte colours of table.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint8_t)(i % 4);
  put("lossless-palette.bin", 0x02, MakeLosslessBody(1, 3, 8, 8, table, 3, pixels));
  // Five 15-bit pixels take 10 bytes, and rows are padded to a multiple of four, so the odd width
  // brings in two bytes of padding.
  SwfBytes rgb15(LosslessRowBytes(4, 5) * 4, 0x5A);
  put("lossless-15.bin", 0x12, MakeLosslessBody(1, 4, 5, 4, {}, 3, rgb15));
  SwfBytes argb(LosslessRowBytes(5, 4) * 4);
  // The cast wraps at 256, so the bytes vary without a table: i = 7 gives 259, stored as 3.
  for (size_t i = 0; i < argb.size(); ++i) argb[i] = (uint8_t)(i * 37);
  put("lossless2-32.bin", 0x0B, MakeLosslessBody(1, 5, 4, 4, {}, 4, argb));
  SwfBytes table4 = {255, 0, 0, 128, 0, 255, 0, 255};
  put("lossless2-palette.bin", 0x03, MakeLosslessBody(1, 3, 8, 8, table4, 4, pixels));
  JpegPair pair = MakeJpegPair({16, 16});
  // DefineBits: the target splits the body in halves, tables first; the
  // shorter stream is padded after its end marker to make the halves equal.
  size_t half = std::max(pair.tables.size(), pair.image.size());
  pair.tables.resize(half, 0);
  pair.image.resize(half, 0);
  SwfBytes split = pair.tables;
  split.insert(split.end(), pair.image.begin(), pair.image.end());
  put("defbits.bin", 0x04, SwfBuilder().U16(1).Raw(split).bytes());
}

void Texts() {
  // The text target: an encoding and kind byte, a flags byte, the text.
  auto put = [](const std::string& name, uint8_t pick, uint8_t flags, const std::string& text) {
    // The target reads the text only up to a zero byte, so none of the texts below holds one.
    SwfBytes input = {pick, flags};
    input.insert(input.end(), text.begin(), text.end());
    Write("text", name, input);
  };
  // Mixes runs of equal letters, a tab and the line ends CR LF, LF CR and CR CR, so wrapping meets
  // each pairing.
  const std::string words = "aaaa zzzz 0000 AAAA\tA\r\nz\n\rAz\r\r";
  put("western-device.bin", 0x00, 0x03, words);
  // In the flags, 0x4B is 0x40 narrow, 0x08 border, 0x02 multiline and 0x01 word wrap. The three
  // added bytes have glyphs in the target's font.
  put("western-outlines.bin", 0x10, 0x4B, words + "\xA4\xE9\xFF");
  // In the pick, 0x39 is 0x10 outlines, 0x20 wide glyphs and encoding index 9. The text has
  // sequences of two, three and four bytes, and a lead byte followed by a space.
  put("utf8-outlines.bin", 0x39, 0x41,
      "\xE3\x81\x82\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80 \xC3 z\xEF\xBC\xA1\xEF\xBC\xA1\xEF\xBC\xA1");
  put("utf8-device.bin", 0x09, 0x85, "a\xE3\x81\x82\xE3\x81\x82 \xC3\xA9\xC3\xA9\n\xE2\x82\xAC");
  // Ends on a lead byte without its second half, so decoding has to stop at the end of the text.
  put("sjis-outlines.bin", 0x3A, 0x47, "\x82\xA0\x82\xA0\x81\x40\x82\xA0 aaaa\x81\x40\x82");
  // The low four bits are 11, which the target maps to encoding -1, where the seed above uses 10.
  put("sjis-device.bin", 0x0B, 0x13, "\x82\xA0\x81\x40\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0");
  put("big5-outlines.bin", 0x32, 0x49, "\xA4\xA4\xA4\xA4 zz \xA4");
  put("gb-password.bin", 0x34, 0x15, "\xB0\xA1\xB0\xA1\tz\tzz");
  put("rotated.bin", 0x90, 0x01, words + words);
  put("rotated-device.bin", 0x80, 0x0B, words);
  // Long texts let inputs grow to many wrapped lines.
  std::string many;
  // 24 copies of 30 bytes make 720, and the target's script then doubles the text.
  for (int i = 0; i < 24; ++i) many += words;
  put("long-wrapped-outlines.bin", 0x10, 0x41, many);
  put("long-wrapped-device.bin", 0x0B, 0xC1, many);
  // The literal is split because a hex escape takes in every hex digit after it, and "aa" would
  // become part of it.
  put("korean-translucent.bin", 0x73, 0x8B, "\xA4\xA4" "aa\xA4\n\xA4\xA4\xA4\xA4\xA4\xA4\xA4\xA4\xA4\xA4");
}

void Registry() {
  auto put = [](const std::string& name, const std::string& text) {
    Write("registry", name, SwfBytes(text.begin(), text.end()));
  };
  // Four backslashes here are two in the file, which the registry format reads as one.
  put("jre.reg",
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Runtime Environment]\n"
      "\"CurrentVersion\"=\"1.7\"\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.7]\n"
      "\"JavaHome\"=\"C:\\\\Program Files\\\\Java\\\\jre7\"\n"
      "\"RuntimeLib\"=\"C:\\\\Program Files\\\\Java\\\\jre7\\\\bin\\\\client\\\\jvm.dll\"\n");
  // Unlike the first file, this one has CR LF line ends. It covers default values, UTF-16 strings
  // given as hex, a dword of 42 and a five-byte blob continued over a line break.
  put("types.reg",
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CLASSES_ROOT\\.png]\r\n@=\"pngfile\"\r\n\r\n"
      "[HKEY_CLASSES_ROOT\\pngfile\\shell\\open\\command]\r\n"
      "@=hex(2):22,00,43,00,3a,00,5c,00,61,00,2e,00,65,00,78,00,65,00,22,00,00,00\r\n"
      "\"Count\"=dword:0000002a\r\n\"Blob\"=hex:01,02,03,\\\r\n  04,05\r\n"
      "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n\"Str\"=hex(1):41,00,00,00\r\n");
  // Uses the older header, then deletes a key and names the same path again in lower case, so
  // deletion and case matching meet.
  put("deep.reg",
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A\\B\\C\\D\\E\\F]\n\"\"=\"empty name\"\n"
      "[-HKEY_LOCAL_MACHINE\\A\\B]\n[HKEY_LOCAL_MACHINE\\a\\b]\n\"X\"=-\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds OUT_DIR\n");
    return 2;
  }
  g_out = argv[1];
  // Must come before the generators, since Write adds only one level below it. An existing folder
  // is fine, so the result is not looked at.
  mkdir(g_out.c_str(), 0777);
  Movies();
  Actions();
  Bitmaps();
  Texts();
  Registry();
  std::printf("fuzz_seeds: %d inputs in %s\n", g_count, g_out.c_str());
  return 0;
}
