// Image fixtures made at test time: JPEG streams from libjpeg's compressor,
// zlib blocks from zlib's compress, and the bodies of the bitmap tags built
// from them. Everything is deterministic: the same call gives the same bytes.
//
//   SwfBytes jpeg = MakeJpeg({16, 8});                  // RGB, tables + image
//   JpegPair split = MakeJpegPair({16, 8, true});       // grey, two streams
//   movie.Tag(SwfBuilder::TagJpegTables, split.tables);
//   movie.Tag(SwfBuilder::TagDefineBits, SwfBuilder().U16(1).Raw(split.image), true);
//
// Bitmap tags are read in their long-header form, so pass forceLong when
// wrapping these bodies in a tag.
#pragma once

#include <cstdint>
#include <vector>

#include "support/swf_builder.h"

struct JpegParams {
  int width = 8;
  int height = 8;
  bool grey = false;
  bool cmyk = false;         // four components, CMYK (not grey); colour is 4:2:0 otherwise
  bool progressive = false;
  int quality = 90;
  // Interleaved R, G, B (or grey, or C, M, Y, K) bytes, width × height × components;
  // empty means MakePattern (width, height, components).
  std::vector<uint8_t> pixels = {};
};

// Red grows left to right, green top to bottom, blue stays mid-grey, and a
// diagonal stripe brightens or darkens every channel: a decode that swaps
// rows, columns or channels shows.
std::vector<uint8_t> MakePattern(int width, int height, int components);

// One stream holding tables and image (SOI ... EOI).
SwfBytes MakeJpeg(const JpegParams& params);

// A tables-only stream (SOI, quantisation and Huffman tables, EOI) and an
// abbreviated image stream that needs those tables.
struct JpegPair {
  SwfBytes tables;
  SwfBytes image;
};
JpegPair MakeJpegPair(const JpegParams& params);

// Decodes with libjpeg's integer inverse DCT, to RGB or grey. data may be a tables-only
// stream directly followed by an image stream. False on any libjpeg error.
struct JpegDecoded {
  int width = 0;
  int height = 0;
  int components = 0;  // 1 grey, 3 RGB
  std::vector<uint8_t> pixels;  // interleaved, rows top-down
};
bool DecodeJpeg(const SwfBytes& data, JpegDecoded* out);

// zlib's compress2 at the given level.
SwfBytes ZlibCompress(const SwfBytes& data, int level = 9);

// Bytes per row of lossless pixel data by format: 0-2 are 1, 2 and 4-bit
// palette indexes, 3 8-bit indexes, 4 16-bit, 5 32-bit; rows are padded to
// 4 bytes. 0 for other formats.
int LosslessRowBytes(int format, int width);

// DefineBitsLossless (colorEntryBytes 3) or DefineBitsLossless2 (4) body:
// u16 id, u8 format, u16 width, u16 height, for formats 0-3 the entry count
// less one, then zlib (colour table + pixels). Rows must be padded as
// LosslessRowBytes says; the helper does not check the data.
SwfBytes MakeLosslessBody(uint16_t id, uint8_t format, uint16_t width, uint16_t height,
                          const SwfBytes& colorTable, int colorEntryBytes,
                          const SwfBytes& pixels);

// DefineBitsJpeg3 body: u16 id, u32 JPEG length, the JPEG data, then
// zlib (alpha bytes, one per pixel).
SwfBytes MakeJpeg3Body(uint16_t id, const SwfBytes& jpeg, const SwfBytes& alpha);
