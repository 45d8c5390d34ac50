/*
 * Drives libjpeg and zlib to turn parameters into encoded bytes, and JPEG bytes back into pixels.
 * Both JPEG makers go through Jpeg_Make, which settles and checks the pixel rows, then
 * Jpeg_Compress, which writes one stream or two depending on whether a tables vector is given. A
 * libjpeg error jumps back into the function that started the work, which destroys its libjpeg
 * object and returns false. The makers then record a test failure and return empty data, while
 * DecodeJpeg just returns false, so tests can expect a refusal.
 */
#include "support/image_fixtures.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <zlib.h>

#include "support/jpeg_test_memory.h"

namespace {

// libjpeg's default error exit ends the process; fixtures turn every error
// into a failed call instead.
struct JpegError {
  // Must stay the first member: libjpeg knows only the address of mgr, and JpegError_Exit casts
  // that address back to the whole struct to reach jump.
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// libjpeg does not expect this handler to return. The jump lands in the setjmp of Jpeg_Compress or
// Jpeg_Decode, whose frame is still live.
void JpegError_Exit(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

void JpegError_Quiet(j_common_ptr) {}

// Destination manager that appends to whichever vector `out` names, so one
// compressor can write the tables stream and the image stream apart.
struct VectorDest {
  // First member for the same reason as in JpegError: the callbacks cast cinfo->dest back to
  // VectorDest.
  jpeg_destination_mgr mgr;
  SwfBytes* out;
  JOCTET buffer[4096];
};

void VectorDest_Init(j_compress_ptr cinfo) {
  VectorDest* d = reinterpret_cast<VectorDest*>(cinfo->dest);
  d->mgr.next_output_byte = d->buffer;
  d->mgr.free_in_buffer = sizeof d->buffer;
}

// Called when the buffer is full, so all 4096 bytes are appended whatever free_in_buffer says.
// TRUE tells libjpeg to go on rather than suspend.
boolean VectorDest_Empty(j_compress_ptr cinfo) {
  VectorDest* d = reinterpret_cast<VectorDest*>(cinfo->dest);
  d->out->insert(d->out->end(), d->buffer, d->buffer + sizeof d->buffer);
  d->mgr.next_output_byte = d->buffer;
  d->mgr.free_in_buffer = sizeof d->buffer;
  return TRUE;
}

// Appends the partly filled last buffer: with 3996 bytes still free, 100 are written.
// jpeg_write_tables ends with this call too, so the tables are flushed before Jpeg_Compress
// redirects out to the image.
void VectorDest_Term(j_compress_ptr cinfo) {
  VectorDest* d = reinterpret_cast<VectorDest*>(cinfo->dest);
  size_t used = sizeof d->buffer - d->mgr.free_in_buffer;
  d->out->insert(d->out->end(), d->buffer, d->buffer + used);
}

// tables null: one complete stream into image. Else the tables-only stream
// into tables and the abbreviated image into image.
bool Jpeg_Compress(const JpegParams& p, std::vector<uint8_t>* rows, SwfBytes* tables,
                   SwfBytes* image) {
  TestJpegObject<jpeg_compress_struct> object;
  jpeg_compress_struct& c = object.cinfo;
  JpegError err;
  VectorDest dest;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegError_Exit;
  err.mgr.output_message = JpegError_Quiet;
  // Set after the handlers are installed and before the first call that can fail. An error below
  // makes setjmp return a second time, with 1.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    return false;
  }
  jpeg_create_compress(&c);
  dest.mgr.init_destination = VectorDest_Init;
  dest.mgr.empty_output_buffer = VectorDest_Empty;
  dest.mgr.term_destination = VectorDest_Term;
  c.dest = &dest.mgr;
  c.image_width = static_cast<JDIMENSION>(p.width);
  c.image_height = static_cast<JDIMENSION>(p.height);
  c.input_components = p.grey ? 1 : (p.cmyk ? 4 : 3);
  c.in_color_space = p.grey ? JCS_GRAYSCALE : (p.cmyk ? JCS_CMYK : JCS_RGB);
  // The defaults depend on in_color_space, so that is set above; quality and progression adjust
  // the defaults, so they follow.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, p.quality, TRUE);
  if (p.progressive) jpeg_simple_progression(&c);
  if (tables) {
    dest.out = tables;
    jpeg_write_tables(&c);  // marks the tables sent, so the image omits them
    dest.out = image;
    // FALSE respects the sent marks; TRUE in the other branch clears them, so that stream carries
    // its own tables.
    jpeg_start_compress(&c, FALSE);
  } else {
    dest.out = image;
    jpeg_start_compress(&c, TRUE);
  }
  size_t stride = static_cast<size_t>(p.width) * static_cast<size_t>(c.input_components);
  // jpeg_write_scanlines advances next_scanline, and jpeg_finish_compress needs every row written.
  // Rows are unpadded: at 13 RGB pixels the stride is 39, so row 2 starts at byte 78.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = rows->data() + c.next_scanline * stride;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return true;
}

bool Jpeg_Make(const JpegParams& p, SwfBytes* tables, SwfBytes* image) {
  int components = p.grey ? 1 : (p.cmyk ? 4 : 3);
  std::vector<uint8_t> rows = p.pixels.empty() ? MakePattern(p.width, p.height, components)
                                               : p.pixels;
  size_t want = static_cast<size_t>(p.width) * static_cast<size_t>(p.height) *
                static_cast<size_t>(components);
  // 13 x 7 RGB needs 273 bytes. The size tests are separate because a width of 0 wants 0 bytes,
  // which an empty pattern would match.
  if (p.width < 1 || p.height < 1 || rows.size() != want) {
    ADD_FAILURE() << "JPEG fixture: " << p.width << " x " << p.height << " needs " << want
                  << " pixel bytes, got " << rows.size();
    return false;
  }
  if (!Jpeg_Compress(p, &rows, tables, image)) {
    ADD_FAILURE() << "JPEG fixture: libjpeg refused to compress";
    return false;
  }
  return true;
}

bool Jpeg_Decode(const SwfBytes& data, JpegDecoded* out) {
  TestJpegObject<jpeg_decompress_struct> object;
  jpeg_decompress_struct& d = object.cinfo;
  JpegError err;
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegError_Exit;
  err.mgr.output_message = JpegError_Quiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, data.data(), static_cast<unsigned long>(data.size()));
  int r = jpeg_read_header(&d, FALSE);
  // With FALSE, a tables-only stream is reported instead of raising an error. Its tables stay in
  // d, and the second read continues right behind it, now requiring an image, so tables alone fail
  // here.
  if (r == JPEG_HEADER_TABLES_ONLY) r = jpeg_read_header(&d, TRUE);
  if (r != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  // Must follow jpeg_read_header, which resets the decoding parameters to their defaults.
  d.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&d);
  out->width = static_cast<int>(d.output_width);
  out->height = static_cast<int>(d.output_height);
  out->components = d.output_components;
  size_t stride = static_cast<size_t>(d.output_width) * static_cast<size_t>(d.output_components);
  out->pixels.assign(stride * d.output_height, 0);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out->pixels.data() + d.output_scanline * stride;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

}  // namespace

std::vector<uint8_t> MakePattern(int width, int height, int components) {
  std::vector<uint8_t> px;
  if (width < 1 || height < 1) return px;
  px.reserve(static_cast<size_t>(width) * height * components);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The stripe moves all channels alike, so it lives in luma and
      // survives chroma subsampling.
      int stripe = ((x + y) / 4) % 2 == 0 ? 30 : -30;
      // Both ramps run from 30 to 225, so adding the stripe's 30 either way stays within 0 to 255
      // and the casts never wrap. At width 9, x = 8 and y = 0 give 225 + 30 = 255. The divisor of
      // 1 covers a single column or row.
      int across = 30 + (x * 195) / (width > 1 ? width - 1 : 1);
      int down = 30 + (y * 195) / (height > 1 ? height - 1 : 1);
      if (components == 1) {
        px.push_back(static_cast<uint8_t>((across + down) / 2 + stripe));
      } else {
        px.push_back(static_cast<uint8_t>(across + stripe));
        px.push_back(static_cast<uint8_t>(down + stripe));
        px.push_back(static_cast<uint8_t>(128 + stripe));
        if (components == 4) px.push_back(static_cast<uint8_t>(60 + stripe));
      }
    }
  }
  return px;
}

SwfBytes MakeJpeg(const JpegParams& params) {
  SwfBytes image;
  if (!Jpeg_Make(params, nullptr, &image)) image.clear();
  return image;
}

JpegPair MakeJpegPair(const JpegParams& params) {
  JpegPair pair;
  if (!Jpeg_Make(params, &pair.tables, &pair.image)) pair = JpegPair();
  return pair;
}

bool DecodeJpeg(const SwfBytes& data, JpegDecoded* out) {
  *out = JpegDecoded();
  if (data.empty()) return false;
  // An error midway can leave the size and some rows filled in, so a failure resets out again.
  if (!Jpeg_Decode(data, out)) {
    *out = JpegDecoded();
    return false;
  }
  return true;
}

SwfBytes ZlibCompress(const SwfBytes& data, int level) {
  // size goes in as the capacity, the worst case for this input, and comes back as the length
  // written, to which out is then cut.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  SwfBytes out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK) {
    ADD_FAILURE() << "zlib fixture: compress2 failed";
    return SwfBytes();
  }
  out.resize(size);
  return out;
}

// Rounds up to whole 32-bit words: 33 one-bit, 17 two-bit or 9 four-bit pixels each take 8 bytes,
// 13 bytes of format 3 take 16, and 3 pixels of format 4 take 8.
int LosslessRowBytes(int format, int width) {
  switch (format) {
    case 0: return ((width + 31) >> 5) * 4;
    case 1: return ((width + 15) >> 4) * 4;
    case 2: return ((width + 7) >> 3) * 4;
    case 3: return (width + 3) & ~3;
    case 4: return (2 * width + 3) & ~3;
    case 5: return 4 * width;
    default: return 0;
  }
}

SwfBytes MakeLosslessBody(uint16_t id, uint8_t format, uint16_t width, uint16_t height,
                          const SwfBytes& colorTable, int colorEntryBytes,
                          const SwfBytes& pixels) {
  SwfBuilder body;
  body.U16(id).U8(format).U16(width).U16(height);
  if (format <= 3) {
    int entries = colorEntryBytes > 0 ? static_cast<int>(colorTable.size()) / colorEntryBytes : 0;
    // A 9-byte table with 3-byte entries stores 2, and 256 entries store 255. An empty table wraps
    // from -1 to 255 as well.
    body.U8(static_cast<uint32_t>(entries - 1) & 0xFF);
  }
  // Table and pixels form a single zlib stream, so they are joined before compression.
  SwfBytes raw = colorTable;
  raw.insert(raw.end(), pixels.begin(), pixels.end());
  body.Raw(ZlibCompress(raw));
  return body.bytes();
}

SwfBytes MakeJpeg3Body(uint16_t id, const SwfBytes& jpeg, const SwfBytes& alpha) {
  SwfBuilder body;
  // The length counts the JPEG bytes alone: after 600 of them the alpha stream starts at offset
  // 606.
  body.U16(id).U32(static_cast<uint32_t>(jpeg.size())).Raw(jpeg).Raw(ZlibCompress(alpha));
  return body.bytes();
}
