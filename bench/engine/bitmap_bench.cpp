// Bitmap decoding against its anchors in the same program.
//
// BM_BitmapJpeg16 / BM_BitmapJpeg32: a photo-like 4:2:0 JPEG through the
// bitmap-tag decode (BitmapTag_Decode of a DefineBitsJPEG2 bitmap, RGB565,
// and of a DefineBitsJPEG3 one, 32-bit, whose alpha plane is a single row so
// that the JPEG dominates), the bitmap's data destroyed before each decode.
// BM_AnchorJpegRgb / BM_AnchorJpegBgra: libjpeg-turbo alone on the same
// bytes from a memory source, one row per read like the engine, to RGB and
// to BGRA. Argument: the image's width; heights keep a 3:4 or 4:3 shape.
//
// BM_BitmapLossless2: a 640 x 480 DefineBitsLossless2 (32-bit) through the
// bitmap-tag decode; BM_AnchorUncompress: zlib's uncompress of the same
// zlib data.
//
// Compare each engine figure with its anchor at the same argument. The host
// hands out its 32 KB units from a pool that keeps what the engine gives
// back, as a phone's fixed memory does, so a decode writes into warm pixel
// memory like the anchor's reused buffer; BM_BitmapJpeg32FreshHost shows
// the same decode on a host whose every unit is fresh from the C allocator.
// Run with --benchmark_min_warmup_time=0.5: the first benchmark of a run
// otherwise pays for the CPU's warm-up.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "core/player.h"
#include "core/heap.h"
#include "core/host_context.h"
#include "core/player_frame_buffer.h"
#include "core/pool.h"
#include "render/bitmap_fill.h"
#include "render/bitmap_tag.h"
#include "render/cxform.h"
#include "render/raster.h"
#include "support/fake_host.h"
#include "support/image_fixtures.h"
#include "support/jpeg_test_memory.h"
#include "support/swf_builder.h"
#include "swf/dictionary.h"
#include "swf/movie.h"

namespace {

struct Size {
  int width, height;
};

Size SizeFor(int width) {
  switch (width) {
    case 240: return {240, 320};
    case 640: return {640, 480};
    case 1024: return {1024, 768};
    default: return {1600, 1200};
  }
}

// Smooth gradients with some texture, like a photo: compresses as one does.
std::vector<uint8_t> PhotoPixels(int w, int h, int components) {
  std::vector<uint8_t> px((size_t)w * h * components);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      int noise = (int)(seed >> 27) - 16;
      uint8_t* p = &px[((size_t)y * w + x) * components];
      int base[4] = {(x * 255) / w, (y * 255) / h, ((x + y) * 127) / (w + h) + 64, 200};
      for (int c = 0; c < components; ++c) {
        int v = base[c] + noise + ((x / 37 + y / 23) % 5) * 6;
        p[c] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  return px;
}

SwfBytes PhotoJpeg(Size s) {
  JpegParams p;
  p.width = s.width;
  p.height = s.height;
  p.quality = 85;
  p.pixels = PhotoPixels(s.width, s.height, 3);
  return MakeJpeg(p);
}

// Host memory units that go back into a pool and are handed out again.
struct UnitPool {
  std::multimap<uint32_t, void*> idle;
  std::map<void*, uint32_t> size;
  std::vector<std::unique_ptr<uint8_t[]>> blocks;
  void* Take(uint32_t bytes) {
    auto it = idle.find(bytes);
    if (it != idle.end()) {
      void* b = it->second;
      idle.erase(it);
      return b;
    }
    blocks.emplace_back(new uint8_t[bytes]);
    size[blocks.back().get()] = bytes;
    return blocks.back().get();
  }
  void Give(void* b) { idle.emplace(size[b], b); }
};

// A player holding a movie with one bitmap tag (id 1).
struct BitmapRig {
  UnitPool pool;  // outlives the host, which destroys the player
  FakeHost host;
  Player* p = nullptr;
  SwfBytes bytes;
  CharacterRecord* character = nullptr;
  BitmapRig(uint16_t tag, const SwfBytes& body, bool pooledHost = true) {
    if (pooledHost) {
      host.OnCall(0x04, [this](FakeHost&, const FakeHostCall& c) {
        return (uint32_t)(uintptr_t)pool.Take((c.args[0] & 0xFFFF) * 32768u);
      });
      host.OnCall(0x08, [this](FakeHost&, const FakeHostCall& c) {
        pool.Give(c.Ptr(0));
        return 0u;
      });
    }
    p = host.CreatePlayer();
    SwfBuilder m = SwfBuilder::Movie(4, {0, 2000, 0, 2000}, 0x0C00, 1);
    m.Tag(tag, body, true).ShowFrame().End();
    bytes = m.Finish();
    Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1);
    Movie_StartAfterLoad(&p->root);
    character = Dict_FindCharacter(&p->root, 1);
  }
  bool Decode() {
    Bitmap_Destroy(Character_Bitmap(character));
    return BitmapTag_Decode(p, character) == BITMAP_DECODE_DONE;
  }
};

SwfBytes TwoStreams(const SwfBytes& jpeg) {
  static const uint8_t kEmpty[4] = {0xFF, 0xD8, 0xFF, 0xD9};
  SwfBytes out(4 + jpeg.size());
  memcpy(out.data(), kEmpty, 4);
  memcpy(out.data() + 4, jpeg.data(), jpeg.size());
  return out;
}

void BM_BitmapJpeg16(benchmark::State& state) {
  Size s = SizeFor((int)state.range(0));
  SwfBytes body = SwfBuilder().U16(1).Raw(TwoStreams(PhotoJpeg(s))).bytes();
  BitmapRig rig(SwfBuilder::TagDefineBitsJpeg2, body);
  for (auto _ : state)
    if (!rig.Decode()) state.SkipWithError("decode failed");
  state.SetItemsProcessed(state.iterations() * s.width * s.height);
}

void BitmapJpeg32(benchmark::State& state, bool pooledHost) {
  Size s = SizeFor((int)state.range(0));
  SwfBytes body = MakeJpeg3Body(1, TwoStreams(PhotoJpeg(s)), SwfBytes((size_t)s.width, 0xFF));
  BitmapRig rig(SwfBuilder::TagDefineBitsJpeg3, body, pooledHost);
  for (auto _ : state)
    if (!rig.Decode()) state.SkipWithError("decode failed");
  state.SetItemsProcessed(state.iterations() * s.width * s.height);
}

void BM_BitmapJpeg32(benchmark::State& state) { BitmapJpeg32(state, true); }
void BM_BitmapJpeg32FreshHost(benchmark::State& state) { BitmapJpeg32(state, false); }

struct AnchorError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void Anchor_Exit(j_common_ptr cinfo) { longjmp(((AnchorError*)cinfo->err)->jump, 1); }

bool AnchorDecode(const SwfBytes& jpeg, J_COLOR_SPACE space, int components, std::vector<uint8_t>* out) {
  TestJpegObject<jpeg_decompress_struct> object;
  jpeg_decompress_struct& d = object.cinfo;
  AnchorError err;
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = Anchor_Exit;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg.data(), (unsigned long)jpeg.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = space;
  d.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&d);
  size_t stride = (size_t)d.output_width * components;
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out->data() + d.output_scanline * stride;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

void AnchorJpeg(benchmark::State& state, J_COLOR_SPACE space, int components) {
  Size s = SizeFor((int)state.range(0));
  SwfBytes jpeg = PhotoJpeg(s);
  std::vector<uint8_t> out((size_t)s.width * s.height * components);
  for (auto _ : state) {
    if (!AnchorDecode(jpeg, space, components, &out)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * s.width * s.height);
}

void BM_AnchorJpegRgb(benchmark::State& state) { AnchorJpeg(state, JCS_RGB, 3); }
void BM_AnchorJpegBgra(benchmark::State& state) { AnchorJpeg(state, JCS_EXT_BGRA, 4); }

SwfBytes LosslessPixels() { return PhotoPixels(640, 480, 4); }

void BM_BitmapLossless2(benchmark::State& state) {
  BitmapRig rig(SwfBuilder::TagDefineBitsLossless2, MakeLosslessBody(1, 5, 640, 480, {}, 4, LosslessPixels()));
  for (auto _ : state)
    if (!rig.Decode()) state.SkipWithError("decode failed");
  state.SetBytesProcessed(state.iterations() * 640 * 480 * 4);
}

void BM_AnchorUncompress(benchmark::State& state) {
  SwfBytes z = ZlibCompress(LosslessPixels());
  std::vector<uint8_t> out(640 * 480 * 4);
  for (auto _ : state) {
    uLongf n = (uLongf)out.size();
    if (uncompress(out.data(), &n, z.data(), (uLong)z.size()) != Z_OK) state.SkipWithError("uncompress failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * 640 * 480 * 4);
}

}  // namespace

BENCHMARK(BM_BitmapJpeg16)->Arg(240)->Arg(640)->Arg(1024)->Arg(1600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorJpegRgb)->Arg(240)->Arg(640)->Arg(1024)->Arg(1600)->Unit(benchmark::kMillisecond);
// An unscaled 32-bit bitmap fill span of a 640-pixel row, painted straight
// into the row, beside memcpy of the same bytes. BM_BitmapFillSpan32Tiled:
// the same span across a repeating 64 x 4 bitmap (ten tiles);
// BM_BitmapFillSpan32Cxform: through a colour transform (sampled wide,
// looked up and packed); BM_BitmapFillSpan32Scaled: a x2 clipped span.
enum { kSpan = 640 };

struct SpanRig {
    FakeHost host;
    Player* p = nullptr;
    RasterContext ctx;
    std::vector<uint32_t> frame = std::vector<uint32_t>(kSpan * 4, 0);
    FrameBufferDesc fb;
    BitmapRecord bmp;
    FillInstance* f = nullptr;

    SpanRig(int32_t width, uint16_t styleType, int32_t step, const Cxform* cx)
    {
        p = host.CreatePlayer();
        Raster_Init(&ctx, p, p->hostContext->heap);
        FrameBuffer_Init(&fb, p, frame.data(), 32, kSpan, 4);
        Raster_SetTarget(&ctx, &fb, nullptr, 1);
        memset(&bmp, 0, sizeof(bmp));
        Bitmap_Create(&bmp, p->hostContext, BITMAP_ARGB32, width, 4, nullptr);
        Bitmap_Lock(&bmp);
        for (int i = 0; i < width * 4; i++)
            ((uint32_t*)(void*)bmp.pixels)[i] = 0xFF000000u | (uint32_t)i * 2654435761u;
        Bitmap_Unlock(&bmp);
        f = (FillInstance*)Pool_Alloc(&p->stage.fillPool);
        memset(f, 0, sizeof(*f));
        Fill_Init(f, &ctx);
        BitmapFill* bf = (BitmapFill*)Heap_Alloc(p->hostContext->heap, sizeof(BitmapFill));
        memset(bf, 0, sizeof(*bf));
        bf->styleType = styleType;
        bf->bitmap = &bmp;
        bf->deviceToBitmap = {step, 0, 0, step, 0, 0};
        if (cx)
            bf->cxform = *cx;
        f->kind = FILL_KIND_BITMAP;
        f->flags |= FILL_FLAG_OWNS_DATA;
        f->data = bf;
        Fill_Build(f);
        ctx.rowPixels = frame.data() + kSpan;
        ctx.rowY = 1;
    }
    ~SpanRig()
    {
        Fill_Release(f);
        Pool_Free(&p->stage.fillPool, f);
        Bitmap_Destroy(&bmp);
        Raster_Destroy(&ctx, 0);
    }
    void Run(benchmark::State& state)
    {
        for (auto _ : state) {
            Paint_BitmapDirect(f, 0, kSpan);
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed((int64_t)state.iterations() * kSpan * 4);
    }
};

static void BM_BitmapFillSpan32(benchmark::State& state)
{
    SpanRig rig(kSpan, 0x41, 0x10000, nullptr);
    rig.Run(state);
}

static void BM_BitmapFillSpan32Tiled(benchmark::State& state)
{
    SpanRig rig(64, 0x40, 0x10000, nullptr);
    rig.Run(state);
}

static void BM_BitmapFillSpan32Cxform(benchmark::State& state)
{
    Cxform cx;
    Cxform_SetIdentity(&cx);
    cx.pairs[CXFORM_RED] = {200, 10};
    Cxform_UpdateFlags(&cx);
    SpanRig rig(kSpan, 0x41, 0x10000, &cx);
    rig.Run(state);
}

static void BM_BitmapFillSpan32Scaled(benchmark::State& state)
{
    SpanRig rig(kSpan, 0x41, 0x8000, nullptr);
    rig.Run(state);
}

static void BM_AnchorMemcpySpan32(benchmark::State& state)
{
    std::vector<uint32_t> src(kSpan * 4, 0x12345678u), dst(kSpan * 4, 0);
    for (auto _ : state) {
        memcpy(dst.data() + kSpan, src.data() + kSpan, kSpan * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kSpan * 4);
}

BENCHMARK(BM_BitmapFillSpan32);
BENCHMARK(BM_BitmapFillSpan32Tiled);
BENCHMARK(BM_BitmapFillSpan32Cxform);
BENCHMARK(BM_BitmapFillSpan32Scaled);
BENCHMARK(BM_AnchorMemcpySpan32);
BENCHMARK(BM_BitmapJpeg32)->Arg(240)->Arg(640)->Arg(1024)->Arg(1600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorJpegBgra)->Arg(240)->Arg(640)->Arg(1024)->Arg(1600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapJpeg32FreshHost)->Arg(1600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapLossless2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorUncompress)->Unit(benchmark::kMillisecond);
