// SwfBuilder: writes SWF byte strings in memory for hand-built test movies.
//
// One builder is one growing byte string. It can start with a movie header
// (SwfBuilder::Movie) or be a bare body (a tag body, a sprite's tags, shape
// data) that another builder wraps in a tag. Bytes and bit fields share the
// buffer: bit fields are written most significant bit first, and any byte
// write first pads an open bit field to the next whole byte with zeros, as
// SWF records are byte-aligned.
//
//   SwfBuilder movie = SwfBuilder::Movie(4, {0, 3520, 0, 4160}, 0x0C00, 2);
//   movie.DefineRectShape(1, {0, 200, 0, 200}, {255, 0, 0});
//   SwfBuilder::Place place;
//   place.depth = 1;
//   place.id = 1;
//   movie.PlaceObject2(place);
//   movie.DoAction(SwfActions().Push({"v", 1}).Op(SwfActions::ActSetVariable));
//   movie.ShowFrame().ShowFrame().End();
//   SwfBytes swf = movie.Finish();   // patches the file length at offset 4
//
// Bad input is made with the same builder: TagDeclaring() writes a header
// whose length differs from the body, Truncate() cuts the bytes anywhere,
// Patch*() overwrite fields after the fact (Finish() may be followed by
// Truncate(), which leaves the declared file length longer than the data),
// and Bits()/Raw() write anything the record helpers would refuse.
//
// Misuse (a value that does not fit its field) is reported as a non-fatal
// gtest failure in the calling test; the field is then written truncated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

using SwfBytes = std::vector<uint8_t>;

class SwfActions;

class SwfBuilder {
 public:
  enum TagCode : uint16_t {
    TagEnd = 0,
    TagShowFrame = 1,
    TagDefineShape = 2,
    TagFreeCharacter = 3,
    TagPlaceObject = 4,
    TagRemoveObject = 5,
    TagDefineBits = 6,
    TagDefineButton = 7,
    TagJpegTables = 8,
    TagSetBackgroundColor = 9,
    TagDefineFont = 10,
    TagDefineText = 11,
    TagDoAction = 12,
    TagDefineFontInfo = 13,
    TagDefineSound = 14,
    TagStartSound = 15,
    TagDefineButtonSound = 17,
    TagSoundStreamHead = 18,
    TagSoundStreamBlock = 19,
    TagDefineBitsLossless = 20,
    TagDefineBitsJpeg2 = 21,
    TagDefineShape2 = 22,
    TagDefineButtonCxform = 23,
    TagPlaceObject2 = 26,
    TagRemoveObject2 = 28,
    TagDefineShape3 = 32,
    TagDefineText2 = 33,
    TagDefineButton2 = 34,
    TagDefineBitsJpeg3 = 35,
    TagDefineBitsLossless2 = 36,
    TagDefineEditText = 37,
    TagDefineSprite = 39,
    TagFrameLabel = 43,
    TagSoundStreamHead2 = 45,
    TagDefineMorphShape = 46,
    TagDefineFont2 = 48,
    TagExportAssets = 56,
    TagImportAssets = 57,
    TagRawBitmap = 199,
  };

  // Twips.
  struct Rect {
    int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  };

  // a, b, c, d in 16.16; tx, ty in twips (x' = a·x + c·y + tx,
  // y' = b·x + d·y + ty). The scale pair is written when a or d is not 1.0,
  // the rotate pair when b or c is not 0.
  struct Matrix {
    int32_t a = 0x10000, b = 0, c = 0, d = 0x10000;
    int32_t tx = 0, ty = 0;
    static Matrix Translate(int32_t tx, int32_t ty) { return {0x10000, 0, 0, 0x10000, tx, ty}; }
  };

  // Multipliers in 8.8 (256 = 1.0) and additive terms. The multiply terms
  // are written when one of them differs from 256, the add terms when one is
  // not 0; the alpha pair counts only in the alpha form.
  struct Cxform {
    int32_t multR = 256, multG = 256, multB = 256, multA = 256;
    int32_t addR = 0, addG = 0, addB = 0, addA = 0;
  };

  struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
  };

  // FILLSTYLE: type 0x00 solid, 0x10 linear / 0x12 radial gradient,
  // 0x40 repeating / 0x41 clipped bitmap.
  struct GradientStop {
    uint8_t ratio = 0;
    Color color = {};
  };
  struct FillStyle {
    uint8_t type = 0x00;
    Color color = {};
    uint16_t bitmapId = 0;
    Matrix matrix = {};
    std::vector<GradientStop> stops = {};
    static FillStyle Solid(Color c);
    static FillStyle Bitmap(uint8_t type, uint16_t id, const Matrix& m);
    static FillStyle Gradient(uint8_t type, const Matrix& m, std::vector<GradientStop> stops);
  };
  struct LineStyle {
    uint16_t width = 20;  // twips
    Color color = {};
  };

  // A style-change shape record; unset fields are left out. moveX/moveY
  // are absolute pen positions in twips.
  struct StyleChange {
    std::optional<int32_t> moveX = {}, moveY = {};  // both or neither
    std::optional<uint32_t> fill0 = {}, fill1 = {}, line = {};
    bool newStyles = false;  // follow the record with ShapeStyles()
  };

  // PlaceObject2 (tag 26); flags are derived from the fields present.
  struct Place {
    uint16_t depth = 1;
    bool move = false;
    std::optional<uint16_t> id = {};
    std::optional<Matrix> matrix = {};
    std::optional<Cxform> cxform = {};  // written with alpha
    std::optional<uint16_t> ratio = {};
    std::optional<std::string> name = {};
    std::optional<uint16_t> clipDepth = {};
  };

  SwfBuilder() = default;

  // "FWS", version, u32 file length (fixed up by Finish), frame RECT,
  // u16 rate in 8.8 frames per second, u16 frame count. The defaults are a
  // 176 × 208 pixel stage at 12 frames per second.
  static SwfBuilder Movie(uint8_t version = 4, const Rect& frame = {0, 3520, 0, 4160},
                          uint16_t rate88 = 0x0C00, uint16_t frameCount = 1);

  // --- bytes (little-endian) ---
  SwfBuilder& U8(uint32_t v);
  SwfBuilder& U16(uint32_t v);
  SwfBuilder& U32(uint32_t v);
  SwfBuilder& Float(float v);                 // IEEE single, little-endian
  SwfBuilder& Raw(const SwfBytes& bytes);
  SwfBuilder& Raw(const void* data, size_t n);
  SwfBuilder& String(const std::string& s);   // bytes and a zero terminator

  // --- bit fields (most significant bit first) ---
  SwfBuilder& Bits(uint32_t value, int n);    // low n bits of value, n 0..32
  SwfBuilder& SignedBits(int32_t value, int n);
  SwfBuilder& Flag(bool set);
  SwfBuilder& Align();                        // pads the open byte with zeros

  // --- records ---
  // nbits < 0 picks the smallest field width that holds every value.
  SwfBuilder& PutRect(const Rect& r, int nbits = -1);
  SwfBuilder& PutMatrix(const Matrix& m);
  SwfBuilder& PutCxform(const Cxform& cx, bool withAlpha);
  SwfBuilder& PutRgb(const Color& c);
  SwfBuilder& PutRgba(const Color& c);

  // --- shape data (FILLSTYLEARRAY, LINESTYLEARRAY, index bits, records) ---
  // Writes both style arrays (counts of 255 or more use the 0xFF escape)
  // and the index-bits byte sized for the counts; colours are RGBA when
  // withAlpha (DefineShape3), else RGB. The index widths are kept for the
  // style-change records that follow.
  SwfBuilder& ShapeStyles(const std::vector<FillStyle>& fills,
                          const std::vector<LineStyle>& lines, bool withAlpha);
  // The index-bits byte alone (glyph shapes, or widths that lie).
  SwfBuilder& ShapeBits(int fillBits, int lineBits);
  SwfBuilder& StyleChangeRecord(const StyleChange& sc);
  // Horizontal or vertical when one delta is 0, else a general line; force
  // the general form with general = true.
  SwfBuilder& StraightEdge(int32_t dx, int32_t dy, bool general = false);
  SwfBuilder& CurvedEdge(int32_t controlDx, int32_t controlDy, int32_t anchorDx, int32_t anchorDy);
  SwfBuilder& EndShape();  // six zero bits, then byte-aligned

  // --- tags ---
  // Short header for bodies under 63 bytes, else (or when forceLong) the
  // long form with a u32 length.
  SwfBuilder& Tag(uint16_t code, const SwfBytes& body, bool forceLong = false);
  SwfBuilder& Tag(uint16_t code, const SwfBuilder& body, bool forceLong = false);
  // A header that declares declaredLength while the body written is body
  // (long form when declaredLength >= 63 or forceLong).
  SwfBuilder& TagDeclaring(uint16_t code, uint32_t declaredLength, const SwfBytes& body,
                           bool forceLong = false);

  SwfBuilder& End();
  SwfBuilder& ShowFrame();
  SwfBuilder& FrameLabel(const std::string& label);
  SwfBuilder& SetBackgroundColor(const Color& c);
  // PlaceObject (tag 4): id, depth, MATRIX and, when given, a CXFORM
  // without alpha.
  SwfBuilder& PlaceObject(uint16_t id, uint16_t depth);
  SwfBuilder& PlaceObject(uint16_t id, uint16_t depth, const Matrix& m,
                          const std::optional<Cxform>& cx = std::nullopt);
  SwfBuilder& PlaceObject2(const Place& p);
  SwfBuilder& RemoveObject(uint16_t id, uint16_t depth);
  SwfBuilder& RemoveObject2(uint16_t depth);
  // DoAction: the records followed by the terminating zero.
  SwfBuilder& DoAction(const SwfActions& actions);
  // DefineShape (code 2, 22 or 32): u16 id, bounds RECT, then shapeData.
  SwfBuilder& DefineShape(uint16_t id, const Rect& bounds, const SwfBuilder& shapeData,
                          uint16_t code = TagDefineShape);
  // A rectangle filled with one solid colour (fill style 1 on the right of
  // a clockwise path), no line styles; code 32 writes the colour as RGBA.
  SwfBuilder& DefineRectShape(uint16_t id, const Rect& r, const Color& c,
                              uint16_t code = TagDefineShape);
  // DefineFont (tag 10): u16 id, the u16 offset table, then each glyph's
  // shape data (its index-bits byte and records, no style arrays).
  SwfBuilder& DefineFont(uint16_t id, const std::vector<SwfBuilder>& glyphs);
  // One TEXTRECORD of DefineText: the style fields present are written
  // (height with the font), then the glyphs as (index, advance).
  struct TextRecord {
    std::optional<uint16_t> fontId = {};
    uint16_t height = 0;  // twips; written with fontId
    std::optional<Color> color = {};
    std::optional<int16_t> x = {}, y = {};
    std::vector<std::pair<uint32_t, int32_t>> glyphs = {};
  };
  // DefineText (11) or DefineText2 (33, RGBA colours): u16 id, bounds,
  // MATRIX, glyph and advance bit widths sized for the records, the
  // records and the terminating 0.
  SwfBuilder& DefineText(uint16_t id, const Rect& bounds, const Matrix& m, const std::vector<TextRecord>& records,
                         uint16_t code = TagDefineText);
  // DefineMorphShape (46). Styles carry a start and an end value; the two
  // edge lists are each an index-bits byte (ShapeBits) and shape records
  // ending in EndShape. The end-edge offset is computed unless endOffset
  // overrides it (bad data).
  struct MorphStop {
    uint8_t startRatio = 0;
    Color startColor = {};
    uint8_t endRatio = 0;
    Color endColor = {};
  };
  struct MorphFill {
    uint8_t type = 0x00;  // as FillStyle
    Color start = {}, end = {};
    uint16_t bitmapId = 0;
    Matrix startMatrix = {}, endMatrix = {};
    std::vector<MorphStop> stops = {};
  };
  struct MorphLine {
    uint16_t startWidth = 20, endWidth = 20;  // twips
    Color start = {}, end = {};
  };
  SwfBuilder& DefineMorphShape(uint16_t id, const Rect& startBounds, const Rect& endBounds,
                               const std::vector<MorphFill>& fills, const std::vector<MorphLine>& lines,
                               const SwfBuilder& startEdges, const SwfBuilder& endEdges,
                               std::optional<uint32_t> endOffset = std::nullopt);
  // DefineSprite: u16 id, u16 frame count, then the sprite's own tags (End
  // included by the caller).
  SwfBuilder& DefineSprite(uint16_t id, uint16_t frameCount, const SwfBuilder& tags);

  // Fonts. A glyph's shape defaults to an empty SHAPE (one fill bit, no
  // line bits, the end record). Glyphs are written in the order given; the
  // engine's lookups expect ascending codes.
  struct FontGlyph {
    uint16_t code = 0;
    int16_t advance = 0;  // font units (1/1024 em)
    SwfBytes shape = {0x10, 0x00};
  };
  // DefineFont2 flags: 0x80 layout, 0x40 Shift-JIS, 0x08 wide offsets,
  // 0x04 wide codes, 0x02 italic, 0x01 bold. With layout the ascent,
  // descent, leading, advances, empty bounds and no kerning follow the
  // code table.
  struct Font2 {
    uint16_t id = 1;
    std::string name = "Font";
    uint8_t flags = 0x80;
    uint8_t language = 0;
    uint16_t ascent = 0, descent = 0;
    int16_t leading = 0;
    std::vector<FontGlyph> glyphs = {};
  };
  // The DefineFont2 body, for tests that cut or patch it; Font2TableStart
  // is where the offset table begins in it (the font data the engine keeps).
  static SwfBuilder Font2Body(const Font2& font);
  static size_t Font2TableStart(const Font2& font) { return 2 + 3 + font.name.size() + 2; }
  SwfBuilder& DefineFont2(const Font2& font);
  // DefineFont (tag 10): u16 id, the u16 offset table and the shapes.
  SwfBuilder& DefineFont(uint16_t id, const std::vector<SwfBytes>& shapes);

  // --- sound tags ---
  struct EnvelopePoint {
    uint32_t position = 0;  // 44.1 kHz samples
    uint16_t left = 32768, right = 32768;
  };
  // SOUNDINFO: each optional field is written (and flagged) when given.
  struct SoundInfo {
    bool stop = false, noMultiple = false;
    std::optional<uint32_t> inPoint = {}, outPoint = {};
    std::optional<uint16_t> loops = {};
    std::vector<EnvelopePoint> envelope = {};  // written when not empty
  };
  SwfBuilder& PutSoundInfo(const SoundInfo& info);
  // DefineSound: u16 id, format byte, u32 sample count, then the data.
  SwfBuilder& DefineSound(uint16_t id, uint8_t format, uint32_t sampleCount, const SwfBytes& data);
  // StartSound: u16 id and a SOUNDINFO (without one: a flags byte of 0).
  SwfBuilder& StartSound(uint16_t id, const SoundInfo& info);
  SwfBuilder& StartSound(uint16_t id);
  // SoundStreamHead (18) or SoundStreamHead2 (45): playback format, stream
  // format, u16 samples per block; an MP3 stream format adds the latency.
  SwfBuilder& SoundStreamHead(uint8_t playback, uint8_t format, uint16_t samplesPerBlock,
                              uint16_t code = TagSoundStreamHead, int16_t latency = 0);
  SwfBuilder& SoundStreamBlock(const SwfBytes& data);

  // --- result and after-the-fact edits ---
  // The bytes; for a movie the file length at offset 4 is set to size().
  SwfBytes Finish();
  const SwfBytes& bytes() const { return buf_; }
  size_t size() const { return buf_.size(); }
  SwfBuilder& Truncate(size_t n);
  SwfBuilder& PatchU8(size_t offset, uint8_t v);
  SwfBuilder& PatchU16(size_t offset, uint16_t v);
  SwfBuilder& PatchU32(size_t offset, uint32_t v);

  // Field widths: unsigned significant bits (0 for 0), and the signed width
  // that holds v (0 for 0, 1 for -1).
  static int UnsignedBitsNeeded(uint32_t v);
  static int SignedBitsNeeded(int32_t v);

 private:
  SwfBytes buf_;
  int bitPos_ = 0;  // bits used in the last byte; 0 when aligned
  int fillBits_ = 0, lineBits_ = 0;
  bool isMovie_ = false;
};

// Action records for DoAction bodies and button actions: codes below 0x80
// are one byte; codes 0x80 and above carry a u16 length and their data.
class SwfActions {
 public:
  enum Code : uint8_t {
    ActEnd = 0x00,
    ActNextFrame = 0x04,
    ActPreviousFrame = 0x05,
    ActPlay = 0x06,
    ActStop = 0x07,
    ActToggleQuality = 0x08,
    ActStopSounds = 0x09,
    ActAdd = 0x0A,
    ActSubtract = 0x0B,
    ActMultiply = 0x0C,
    ActDivide = 0x0D,
    ActEquals = 0x0E,
    ActLess = 0x0F,
    ActAnd = 0x10,
    ActOr = 0x11,
    ActNot = 0x12,
    ActStringEquals = 0x13,
    ActStringLength = 0x14,
    ActStringExtract = 0x15,
    ActPop = 0x17,
    ActToInteger = 0x18,
    ActGetVariable = 0x1C,
    ActSetVariable = 0x1D,
    ActSetTarget2 = 0x20,
    ActStringAdd = 0x21,
    ActGetProperty = 0x22,
    ActSetProperty = 0x23,
    ActCloneSprite = 0x24,
    ActRemoveSprite = 0x25,
    ActTrace = 0x26,
    ActStartDrag = 0x27,
    ActEndDrag = 0x28,
    ActStringLess = 0x29,
    ActFsCommand2 = 0x2D,
    ActRandomNumber = 0x30,
    ActMbStringLength = 0x31,
    ActCharToAscii = 0x32,
    ActAsciiToChar = 0x33,
    ActGetTime = 0x34,
    ActMbStringExtract = 0x35,
    ActMbCharToAscii = 0x36,
    ActMbAsciiToChar = 0x37,
    ActIncrement = 0x50,
    ActDecrement = 0x51,
    ActGotoFrame = 0x81,
    ActGetUrl = 0x83,
    ActWaitForFrame = 0x8A,
    ActSetTarget = 0x8B,
    ActGotoLabel = 0x8C,
    ActWaitForFrame2 = 0x8D,
    ActPush = 0x96,
    ActJump = 0x99,
    ActGetUrl2 = 0x9A,
    ActDefineFunction = 0x9B,
    ActIf = 0x9D,
    ActCall = 0x9E,
    ActGotoFrame2 = 0x9F,
  };

  // One Push item: a string (type 0) or a single-precision number (type 1).
  struct Item {
    Item(const char* s) : isString(true), text(s) {}
    Item(const std::string& s) : isString(true), text(s) {}
    Item(int v) : isString(false), number(static_cast<float>(v)) {}
    Item(double v) : isString(false), number(static_cast<float>(v)) {}
    bool isString;
    std::string text;
    float number = 0;
  };

  SwfActions& Op(uint8_t code);                        // code < 0x80
  SwfActions& Record(uint8_t code, const SwfBytes& data);  // code >= 0x80
  SwfActions& Record(uint8_t code, const SwfBuilder& data);
  // A record whose length field says declaredLength; data as given.
  SwfActions& RecordDeclaring(uint8_t code, uint16_t declaredLength, const SwfBytes& data);
  SwfActions& Raw(const SwfBytes& bytes);

  SwfActions& Push(std::initializer_list<Item> items);  // one record
  SwfActions& GotoFrame(uint16_t frame);
  SwfActions& GetUrl(const std::string& url, const std::string& target);
  SwfActions& WaitForFrame(uint16_t frame, uint8_t skipCount);
  SwfActions& SetTarget(const std::string& path);
  SwfActions& GotoLabel(const std::string& label);
  // Offsets count from the end of the 5-byte branch record.
  SwfActions& Jump(int16_t offset);
  SwfActions& If(int16_t offset);

  // Branch patching: remember Here() before writing Jump/If, then point it
  // at a later (or earlier) Here().
  size_t Here() const { return buf_.size(); }
  SwfActions& PatchBranch(size_t branchAt, size_t target);

  SwfBytes bytes() const;                     // records + terminating zero
  const SwfBytes& records() const { return buf_; }  // without it

 private:
  SwfBytes buf_;
};
