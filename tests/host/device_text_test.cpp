// Device-font text: fonts made from the engine's descriptions, and runs drawn
// straight into a small frame buffer through the host's slots.
#include <fontconfig/fontconfig.h>
#include <malloc.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/host_call.h"
#include "host/font_helper.h"
#include "host_test_util.h"

namespace {

// Opaque white, the value Clear leaves in each pixel; InkOf counts every other value as ink.
const uint32_t kWhite = 0xFFFFFFFFu;

// Fonts passed to Keep belong to the fixture and are deleted in TearDown. A test that deletes one
// itself must call Forget, or it would be deleted twice. Draw and Width work with whichever font
// was selected last, so UseFont or Host_SelectFont comes before them.
class DeviceText : public HostFixture {
 protected:
  void TearDown() override {
    // A font cannot be deleted while it is selected into a device context, so the context gets its
    // first font back before the loop. The base TearDown comes last because this call still needs
    // the host's helper.
    FontHelper_RestoreFirstFont(host->fontHelper);
    for (HFONT font : fonts_) EXPECT_TRUE(DeleteObject(font));
    HostFixture::TearDown();
  }
  HFONT Keep(HFONT font) {
    EXPECT_NE(font, nullptr);
    fonts_.push_back(font);
    return font;
  }
  // For a font the test deletes itself.
  void Forget(HFONT font) { fonts_.erase(std::find(fonts_.begin(), fonts_.end(), font)); }
  uint32_t MakeFont(const char* name, int16_t size, int32_t encoding = 0, bool bold = false) {
    // The host's slots carry fonts as 32-bit numbers, and tests cast them back to HFONT, so this
    // relies on handles that fit in 32 bits.
    return (uint32_t)(uintptr_t)Keep(FontHelper_CreateFont(host->fontHelper, encoding, name, size, bold, false, false));
  }
  uint32_t UseFont(const char* name, int16_t size, int32_t encoding = 0) {
    uint32_t font = MakeFont(name, size, encoding);
    EXPECT_EQ(Host_SelectFont(player, font), 1u);
    return font;
  }
  void Clear() { memset(host->dibBits, 0xFF, (size_t)kWidth * kHeight * 4); }
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> out((size_t)kWidth * kHeight);
    EXPECT_TRUE(PlayerHost_CopyPixels(host, out.data(), (uint32_t)out.size()));
    return out;
  }
  std::vector<HFONT> fonts_;
  // Only the clip edges survive from the clip argument; text, position and colour are overwritten.
  // Clearing first means the returned picture shows this run alone, so two results can be compared
  // whole.
  std::vector<uint32_t> Draw(const char* text, int16_t x, int16_t y, HostTextRun clip = AllClip(),
                             uint8_t r = 0, uint8_t g = 0, uint8_t b = 0) {
    Clear();
    HostTextRun run = clip;
    run.text = text;
    run.length = (uint16_t)strlen(text);
    run.x = x;
    run.y = y;
    run.red = r, run.green = g, run.blue = b;
    EXPECT_EQ(Host_DrawText(player, &run), 1u) << text;
    return Pixels();
  }
  // The right and bottom edges are exclusive, so kWidth and kHeight take in the last column and
  // row.
  static HostTextRun AllClip() {
    HostTextRun run = {};
    run.clipXMin = 0, run.clipXMax = kWidth, run.clipYMin = 0, run.clipYMax = kHeight;
    return run;
  }
  static HostTextRun Clip(int16_t xmin, int16_t xmax, int16_t ymin, int16_t ymax) {
    HostTextRun run = {};
    run.clipXMin = xmin, run.clipXMax = xmax, run.clipYMin = ymin, run.clipYMax = ymax;
    return run;
  }
  int32_t Width(const char* text) {
    // Starts at -1 so that a width that was never written cannot pass for the valid width 0 of an
    // empty text.
    int32_t width = -1;
    EXPECT_EQ(Host_GetTextWidth(player, 0, text, (uint32_t)strlen(text), &width), 1u);
    return width;
  }
};

// The bounds start inside out, so the first ink pixel sets all four. With no ink they stay that
// way, and callers check count before they trust them.
struct Ink {
  int count = 0, minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};

Ink InkOf(const std::vector<uint32_t>& px, int width) {
  Ink ink;
  for (size_t i = 0; i < px.size(); ++i) {
    if (px[i] == kWhite) continue;
    // Pixels are stored row by row: at a width of 64, index 197 is column 5 of row 3.
    int x = (int)(i % width), y = (int)(i / width);
    ink.count++;
    ink.minX = std::min(ink.minX, x), ink.maxX = std::max(ink.maxX, x);
    ink.minY = std::min(ink.minY, y), ink.maxY = std::max(ink.maxY, y);
  }
  return ink;
}

TEST_F(DeviceText, RunSitsOnTheBaselineInItsColour) {
  UseFont("_sans", 20);
  std::vector<uint32_t> px = Draw("H", 4, 24, AllClip(), 200, 40, 10);
  Ink ink = InkOf(px, kWidth);
  ASSERT_GT(ink.count, 0);
  EXPECT_EQ(ink.maxY, 23);           // a capital stands on the baseline row
  EXPECT_GE(ink.minY, 24 - 20);      // and no higher than the font's height
  EXPECT_GE(ink.minX, 4);
  bool solid = false;
  for (uint32_t p : px) {
    if (p == kWhite) continue;
    // The run's colour 200, 40, 10 is C8, 28, 0A in hex, below an opaque alpha byte. At least one
    // pixel must be fully covered and show exactly that.
    solid = solid || p == 0xFFC8280Au;
    // Edge pixels mix the colour over white, nothing else.
    EXPECT_GE((p >> 16) & 0xFF, 200u);
    EXPECT_GE((p >> 8) & 0xFF, 40u);
    EXPECT_GE(p & 0xFF, 10u);
  }
  EXPECT_TRUE(solid) << "no pixel in the run's exact colour";
}

TEST_F(DeviceText, RunStaysInsideItsClip) {
  UseFont("_sans", 20);
  // An empty or inverted clip is not an error: Draw still expects the call to succeed, and just no
  // ink may appear.
  const struct {
    int16_t xmin, xmax, ymin, ymax;
    bool paints;
  } cases[] = {
      {10, 30, 8, 20, true},
      {0, 64, 0, 32, true},
      {-100, 5000, -100, 5000, true},  // beyond the frame buffer: clipped to it
      {12, 12, 0, 32, false},          // empty
      {0, 64, 20, 10, false},          // inverted
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> px = Draw("HHHHHHHH", 0, 28, Clip(c.xmin, c.xmax, c.ymin, c.ymax));
    Ink ink = InkOf(px, kWidth);
    EXPECT_EQ(ink.count > 0, c.paints) << c.xmin << ".." << c.xmax << " x " << c.ymin << ".." << c.ymax;
    if (ink.count > 0) {
      // The expected bounds are the clip cut down to the frame buffer, so -100 to 5000 is checked
      // as 0 to kWidth.
      EXPECT_GE(ink.minX, std::max<int>(c.xmin, 0));
      EXPECT_LT(ink.maxX, std::min<int>(c.xmax, kWidth));  // right and bottom exclusive
      EXPECT_GE(ink.minY, std::max<int>(c.ymin, 0));
      EXPECT_LT(ink.maxY, std::min<int>(c.ymax, kHeight));
    }
  }
}

TEST_F(DeviceText, PenMovesByTheMeasuredWidth) {
  UseFont("_sans", 16);
  int32_t w = Width("I");
  ASSERT_GT(w, 0);
  // Four equal letters measure exactly four times one, so no rounding or spacing creeps in between
  // characters.
  EXPECT_EQ(Width("IIII"), 4 * w);
  EXPECT_EQ(Width(""), 0);
  std::vector<uint32_t> one = Draw("I", 5, 20);
  std::vector<uint32_t> two = Draw("II", 5, 20);
  Ink first = InkOf(one, kWidth);
  ASSERT_GT(first.count, 0);
  // The glyph fits its advance, so the two copies do not touch.
  ASSERT_GE(first.minX, 5);
  ASSERT_LT(first.maxX, 5 + w);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 5; x < 5 + w; ++x) {
      uint32_t p = one[(size_t)y * kWidth + x];
      ASSERT_EQ(two[(size_t)y * kWidth + x], p) << x << "," << y;
      ASSERT_EQ(two[(size_t)y * kWidth + x + w], p) << x + w << "," << y;
    }
  }
  int16_t ascent = 0, descent = 0, space = 0;
  Host_GetFontMetrics(player, 16, &ascent, &descent, &space);
  EXPECT_GT(ascent, 0);
  EXPECT_GT(descent, 0);
  EXPECT_EQ(space, Width(" "));
  EXPECT_GT(space, 0);
}

TEST_F(DeviceText, BytesAreReadInTheCharacterSetsCodePage) {
  // The euro sign is 0x80 in the Western code page and 0x88 in the Cyrillic
  // one; 0xA4 is the currency sign in both.
  UseFont("_sans", 20, 0);
  std::vector<uint32_t> westernEuro = Draw("\x80", 2, 24);
  std::vector<uint32_t> westernA4 = Draw("\xA4", 2, 24);
  UseFont("_sans", 20, 5);
  std::vector<uint32_t> cyrillicEuro = Draw("\x88", 2, 24);
  EXPECT_GT(InkOf(westernEuro, kWidth).count, 0);
  // Different bytes must give the same picture, as both mean the euro sign. The check after it
  // rules out a match that comes from one substitute glyph drawn for any high byte.
  EXPECT_EQ(westernEuro, cyrillicEuro);
  EXPECT_NE(westernEuro, westernA4);
  // A Shift-JIS lead and trail byte are one character; a lead byte at the end
  // is a character of its own.
  HFONT sjis = Keep(FontHelper_CreateFont(host->fontHelper, -1, "_sans", 20, false, false, true));
  ASSERT_NE(sjis, nullptr);
  ASSERT_EQ(Host_SelectFont(player, (uint32_t)(uintptr_t)sjis), 1u);
  int32_t one = Width("\x82\xA0");
  EXPECT_GT(one, 0);
  // Four bytes measure as two characters; read byte by byte, the single pair would already count
  // as two.
  EXPECT_EQ(Width("\x82\xA0\x82\xA0"), 2 * one);
  EXPECT_EQ(Width("A\x82"), Width("A") + Width("\x82"));
}

TEST(FontDescription, FromTheEnginesRecord) {
  const std::string longName(40, 'Q');
  // A positive size is negated and a negative one or 0 is kept, so 12 becomes -12 and -9 stays -9.
  // The generic names match whatever their case but only as a whole, so "_sansx" passes through
  // unchanged. Forty letters are cut to 31, which with the terminator fills the 32 bytes of
  // lfFaceName.
  const struct {
    const char* name;
    int32_t size;
    bool bold, italic;
    const char* face;
    int32_t height;
  } cases[] = {
      {"_sans", 12, false, false, "Arial", -12},
      {"_SANS", 12, true, false, "Arial", -12},
      {"_Serif", 0, false, true, "Times New Roman", 0},
      {"_typewriter", -9, false, false, "Courier New", -9},
      {"Verdana", 30, false, false, "Verdana", -30},
      {"_sansx", 10, false, false, "_sansx", -10},
      {"", 10, false, false, "", -10},
      {longName.c_str(), 10, false, false, "QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ", -10},
  };
  for (const auto& c : cases) {
    // Left uninitialised on purpose of the check: the call has to write each field tested below,
    // zeros included.
    LOGFONTA font;
    FontHelper_DescribeFont(0, c.name, c.size, c.bold, c.italic, false, &font);
    EXPECT_STREQ(font.lfFaceName, c.face) << c.name;
    EXPECT_EQ(font.lfHeight, c.height) << c.name;
    EXPECT_EQ(font.lfWeight, c.bold ? 700 : 0);
    EXPECT_EQ(font.lfItalic, c.italic ? 1 : 0);
    // The combined value is 0 only when each of the fields is 0.
    EXPECT_EQ(font.lfWidth | font.lfEscapement | font.lfOrientation, 0);
    EXPECT_EQ(font.lfUnderline | font.lfStrikeOut | font.lfPitchAndFamily, 0);
    EXPECT_EQ(font.lfOutPrecision, 3);
    EXPECT_EQ(font.lfClipPrecision, 2);
    EXPECT_EQ(font.lfQuality, 2);
  }
}

TEST(FontDescription, CharacterSetOfEachEncoding) {
  // Encodings 0 to 9 have a character set of their own, and 0 keeps its own even with the
  // Shift-JIS flag. Outside that range the flag decides: -1 and 10 give 128 with it, -1 and 255
  // give 0 without it.
  const struct {
    int32_t encoding;
    bool shiftJis;
    uint8_t charset;
  } cases[] = {
      {0, false, 0},   {1, false, 161}, {2, false, 136}, {3, false, 129}, {4, false, 134},
      {5, false, 204}, {6, false, 162}, {7, false, 238}, {8, false, 186}, {9, false, 136},
      {0, true, 0},    {-1, true, 128}, {-1, false, 0},  {10, true, 128}, {255, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FontHelper_CharsetFor(c.encoding, c.shiftJis), c.charset) << c.encoding << " " << c.shiftJis;
  }
}

TEST(FontHeights, NegativeIsTheCharacterPositiveTheCell) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  const int32_t heights[] = {-12, 12, -30, 30, 0};
  for (int32_t h : heights) {
    LOGFONTA desc;
    FontHelper_DescribeFont(0, "_sans", 0, false, false, false, &desc);
    // Overrides the height from the description, so that both signs reach GDI directly.
    desc.lfHeight = h;
    HFONT font = CreateFontIndirectA(&desc);
    HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICA tm;
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    if (h > 0) {
      EXPECT_NEAR(tm.tmHeight, h, 1) << h;
    } else if (h < 0) {
      EXPECT_GT(tm.tmHeight, -h) << h;  // the cell holds more than the em
      // The cell may exceed the em by about a quarter: for -12 the limit is 12 * 5 / 4 + 1 = 16,
      // for -30 it is 38.
      EXPECT_LE(tm.tmHeight, -h * 5 / 4 + 1) << h;
    } else {
      EXPECT_GT(tm.tmHeight, 0);
    }
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    // The earlier font goes back first, because the new one cannot be deleted while selected.
    SelectObject(dc, previous);
    EXPECT_TRUE(DeleteObject(font));
  }
  DeleteDC(dc);
}

TEST_F(DeviceText, DeletingAnyFontPutsTheFirstFontBack) {
  FontHelper* helper = host->fontHelper;
  HFONT a = (HFONT)(uintptr_t)MakeFont("_sans", 12);
  HFONT b = (HFONT)(uintptr_t)MakeFont("_serif", 14);
  EXPECT_EQ(DeleteObject(nullptr), 0);
  ASSERT_EQ(Host_SelectFont(player, (uint32_t)(uintptr_t)a), 1u);
  // The first selection saves the font the context came with. The second must not overwrite it
  // with a, or restoring would bring back a font that may already be deleted.
  HFONT first = helper->previousFont;
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(Host_SelectFont(player, (uint32_t)(uintptr_t)b), 1u);
  EXPECT_EQ(helper->previousFont, first);  // still the context's own font
  EXPECT_EQ(helper->selectedFont, b);
  // Deleting a puts the first font back even though b was the selected one, so the selection made
  // before a delete does not outlast it.
  EXPECT_EQ(Host_DeleteFont(player, (uint32_t)(uintptr_t)a), 1u);  // not the selected one
  Forget(a);
  EXPECT_EQ(helper->selectedFont, first);
  // b is no longer selected, so it can go.
  EXPECT_TRUE(DeleteObject(b));
  Forget(b);
  EXPECT_EQ(Host_SelectFont(player, 0), 0u);
}

TEST_F(DeviceText, WithoutAHelperNoFontIsMade) {
  FontHelper* helper = host->fontHelper;
  host->fontHelper = nullptr;
  HostFontDesc desc = {"_sans", 5, 12, 0, 0, 0};
  // A nonzero start shows that the failing call really writes 0.
  uint32_t font = 99;
  HostCall_CreateFont(player, &desc, &font);
  EXPECT_EQ(font, 0u);
  EXPECT_EQ(Host_SelectFont(player, 1), 0u);
  // TearDown goes through host->fontHelper, so the helper has to be back by then. The checks in
  // between are EXPECTs, which do not leave the test early.
  host->fontHelper = helper;
  // With the helper the same description gives a font.
  HostCall_CreateFont(player, &desc, &font);
  EXPECT_NE(font, 0u);
  EXPECT_EQ(Host_DeleteFont(player, font), 1u);
}

// A font configuration of its own for one test: copies of one installed font
// file, each renamed to a family of its own when scanned, so that a test can
// use as many distinct font files as it likes.
class CopiedFontFiles {
 public:
  // The process id in the folder name keeps test processes that run at the same time apart.
  explicit CopiedFontFiles(int count) : dir_(testing::TempDir() + "fonts_" + std::to_string(getpid())) {
    previous_ = FcConfigGetCurrent();
    // FcConfigGetCurrent adds no reference, so one is taken here; otherwise making another
    // configuration current could free this one before the destructor restores it.
    FcConfigReference(previous_);
    std::string source = FileOf(previous_, "Liberation Sans");
    std::ifstream in(source, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Stays 0 when the source font could not be read, which makes ok false below.
    size = bytes.str().size();
    mkdir(dir_.c_str(), 0755);
    std::string xml = "<?xml version=\"1.0\"?><fontconfig><dir>" + dir_ + "</dir>";
    for (int i = 0; i < count; ++i) {
      std::string file = dir_ + "/face" + std::to_string(i) + ".ttf";
      std::ofstream(file, std::ios::binary) << bytes.str();
      files.push_back(file);
      families.push_back("Vantrel Copy " + std::to_string(i));
      // The copies are identical inside and would all report the same family. This scan rule gives
      // each file its own name, so a family leads to exactly one file.
      xml += "<match target=\"scan\"><test name=\"file\"><string>" + file +
             "</string></test><edit name=\"family\" mode=\"assign_replace\"><string>" + families.back() +
             "</string></edit></match>";
    }
    xml += "</fontconfig>";
    FcConfig* config = FcConfigCreate();
    ok = size > 0 && FcConfigParseAndLoadFromMemory(config, (const FcChar8*)xml.c_str(), FcTrue) &&
         FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
    FcConfigDestroy(config);  // the current configuration holds its own reference
  }
  ~CopiedFontFiles() {
    // The earlier configuration becomes current before the files vanish; the destroy then drops
    // the reference taken in the constructor.
    FcConfigSetCurrent(previous_);
    FcConfigDestroy(previous_);
    for (const std::string& file : files) remove(file.c_str());
    rmdir(dir_.c_str());
  }
  // The file fontconfig gives for a family.
  static std::string FileOf(FcConfig* config, const char* family) {
    FcPattern* pattern = FcNameParse((const FcChar8*)family);
    // FcFontMatch expects a pattern that has been through both substitutions. A null config stands
    // for the current one.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* found = FcFontMatch(config, pattern, &result);
    FcChar8* file = nullptr;
    // The file name belongs to the found pattern, so it is copied into a string before that
    // pattern is destroyed.
    std::string path = found != nullptr && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch
                           ? (const char*)file
                           : "";
    if (found != nullptr) FcPatternDestroy(found);
    FcPatternDestroy(pattern);
    return path;
  }
  // How many of the copies are mapped into this process.
  int Mapped() const {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::vector<std::string> seen;
    while (std::getline(maps, line)) {
      size_t at = line.find(dir_);
      // One file can take up several lines of the map, one per mapped segment. Comparing the text
      // from the folder name onwards counts it once.
      if (at != std::string::npos && std::find(seen.begin(), seen.end(), line.substr(at)) == seen.end()) {
        seen.push_back(line.substr(at));
      }
    }
    return (int)seen.size();
  }

  bool ok = false;
  size_t size = 0;
  std::vector<std::string> files;
  std::vector<std::string> families;

 private:
  std::string dir_;
  FcConfig* previous_ = nullptr;
};

TEST_F(DeviceText, AnyNumberOfFontFilesDrawAndAreLetGo) {
  CopiedFontFiles copies(24);
  ASSERT_TRUE(copies.ok);
  for (size_t i = 0; i < copies.files.size(); ++i) {
    // Makes sure each family finds its own copy; if some shared a file, the mapped count below
    // would prove nothing.
    ASSERT_EQ(CopiedFontFiles::FileOf(nullptr, copies.families[i].c_str()), copies.files[i]);
  }
  size_t heapBefore = mallinfo2().uordblks;
  std::vector<HFONT> made;
  for (const std::string& family : copies.families) {
    HFONT font = FontHelper_CreateFont(host->fontHelper, 0, family.c_str(), 20, false, false, false);
    ASSERT_NE(font, nullptr);
    // Kept outside the fixture's list because the test deletes these fonts through the host.
    made.push_back(font);
    ASSERT_EQ(Host_SelectFont(player, (uint32_t)(uintptr_t)font), 1u);
    EXPECT_GT(InkOf(Draw("Hg", 4, 24), kWidth).count, 0) << family << " drew nothing";
  }
  // Files are mapped, not read into the heap.
  EXPECT_LT(mallinfo2().uordblks, heapBefore + copies.size);
  EXPECT_EQ(copies.Mapped(), (int)copies.files.size());
  for (HFONT font : made) EXPECT_EQ(Host_DeleteFont(player, (uint32_t)(uintptr_t)font), 1u);
  // With the fonts gone, only the few files used last stay mapped.
  EXPECT_LT(mallinfo2().uordblks, heapBefore + copies.size);
  // Up to four mappings may remain, so the number of files held does not grow with the number of
  // fonts that were used.
  EXPECT_LE(copies.Mapped(), 4);
}

}  // namespace
