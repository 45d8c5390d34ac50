// JPEG decoding for the bitmap tags (see jpeg_decoder.h).
//
// Every libjpeg call goes through a small wrapper that sets the error
// manager's jump buffer first; libjpeg's error exit jumps back there and the
// wrapper returns -1. The wrappers keep nothing in locals across the jump.
#include "render/jpeg_decoder.h"

#include <stddef.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/heap.h"
#include "core/host_context.h"
#include "core/player.h"
#include "core/player_error.h"
#include "core/watchdog.h"
#include "render/bitmap_record.h"
#include "render/bitmap_tag.h"
#include "swf/movie.h"
#include "swf/sprite.h"

enum { JPEG_MARK_SOI = 0xD8, JPEG_MARK_EOI = 0xD9 };

static_assert(sizeof(JpegDecoder) <= JPEG_DECODER_SIZE, "the decoder fits its 2400-byte block");
static_assert(offsetof(JpegDecoder, cinfo) == sizeof(JpegMemHeader),
              "the memory header lies directly in front of the decompressor");

// --- error manager: every error is a jump back into the wrapper ---

static void JpegError_Exit(j_common_ptr cinfo)
{
    longjmp(((JpegErrorMgr*)cinfo->err)->jump, 1);
}

static void JpegError_Emit(j_common_ptr, int) {}

static void JpegError_Output(j_common_ptr) {}

static void JpegError_Format(j_common_ptr, char* buffer) { buffer[0] = 0; }

static void JpegError_Reset(j_common_ptr cinfo)
{
    cinfo->err->num_warnings = 0;
    cinfo->err->msg_code = 0;
}

static void JpegError_Init(JpegErrorMgr* err)
{
    memset(&err->pub, 0, sizeof(err->pub));
    err->pub.error_exit = JpegError_Exit;
    err->pub.emit_message = JpegError_Emit;
    err->pub.output_message = JpegError_Output;
    err->pub.format_message = JpegError_Format;
    err->pub.reset_error_mgr = JpegError_Reset;
}

// --- source manager ---

static void JpegSource_Init(j_decompress_ptr) {}

static void JpegSource_Term(j_decompress_ptr) {}

// The data is handed over in place, all of it at once: libjpeg's fast
// Huffman path needs several kilobytes in the buffer, and the bytes do not
// move while the movie lives. Only the presented lead-in and the end marker
// come from the source's own buffer.
static boolean JpegSource_Fill(j_decompress_ptr cinfo)
{
    JpegSource* s = (JpegSource*)cinfo->src;
    int64_t left = (int64_t)s->end - s->position;
    if (left <= 0 || s->position < 0) {
        // The data ran out: an end marker lets libjpeg finish what it has.
        s->buffer[0] = 0xFF;
        s->buffer[1] = JPEG_MARK_EOI;
        s->pub.next_input_byte = s->buffer;
        s->pub.bytes_in_buffer = 2;
    } else if (s->swapLead) {
        s->swapLead = 0;
        s->buffer[0] = 0xFF;
        s->buffer[1] = JPEG_MARK_SOI;
        s->buffer[2] = 0xFF;
        s->buffer[3] = JPEG_MARK_EOI;
        s->position += 4;
        s->pub.next_input_byte = s->buffer;
        s->pub.bytes_in_buffer = 4;
    } else {
        s->pub.next_input_byte = s->data + s->position;
        s->pub.bytes_in_buffer = (size_t)left;
        s->position = s->end;
    }
    return TRUE;
}

static void JpegSource_Skip(j_decompress_ptr cinfo, long count)
{
    JpegSource* s = (JpegSource*)cinfo->src;
    if (count <= 0)
        return;
    size_t n = (size_t)count;
    if (n <= s->pub.bytes_in_buffer) {
        s->pub.next_input_byte += n;
        s->pub.bytes_in_buffer -= n;
        return;
    }
    n -= s->pub.bytes_in_buffer;
    s->pub.bytes_in_buffer = 0;
    int64_t left = (int64_t)s->end - s->position;
    s->position += left <= 0 ? 0 : (int32_t)((int64_t)n < left ? (int64_t)n : left);
}

static bool JpegSource_StartsWith(const JpegSource* s, int32_t at, uint8_t b0, uint8_t b1)
{
    return (int64_t)at + 2 <= s->end && s->data[at] == b0 && s->data[at + 1] == b1;
}

void BitmapTag_JpegSetSource(JpegDecoder* decoder, const uint8_t* data, int32_t start, int32_t end,
                             int32_t leadIn)
{
    JpegSource* s = &decoder->src;
    s->pub.init_source = JpegSource_Init;
    s->pub.fill_input_buffer = JpegSource_Fill;
    s->pub.skip_input_data = JpegSource_Skip;
    s->pub.resync_to_restart = jpeg_resync_to_restart;
    s->pub.term_source = JpegSource_Term;
    s->pub.next_input_byte = nullptr;
    s->pub.bytes_in_buffer = 0;
    s->data = data;
    s->position = start < 0 ? 0 : start;
    s->end = end;
    s->swapLead = 0;
    decoder->cinfo.src = &s->pub;
    // A leading FF D9 FF D8: an empty stream whose SOI comes after its EOI.
    int32_t p = s->position;
    if (!data || !JpegSource_StartsWith(s, p, 0xFF, JPEG_MARK_EOI) || !JpegSource_StartsWith(s, p + 2, 0xFF, JPEG_MARK_SOI))
        return;
    bool imageFollows = JpegSource_StartsWith(s, p + 4, 0xFF, JPEG_MARK_SOI);
    if (leadIn == JPEG_LEAD_TABLES && imageFollows)
        s->swapLead = 1;               // read as an empty tables stream
    else
        s->position += imageFollows ? 4 : 2;  // straight to the stream's own SOI
}

// --- wrappers: a libjpeg error comes back as -1 ---

static int JpegCall_Create(JpegDecoder* d)
{
    if (setjmp(d->err.jump))
        return -1;
    jpeg_create_decompress(&d->cinfo);
    return 0;
}

static int JpegCall_ReadHeader(JpegDecoder* d, boolean requireImage)
{
    if (setjmp(d->err.jump))
        return -1;
    return jpeg_read_header(&d->cinfo, requireImage);
}

static int JpegCall_Start(JpegDecoder* d)
{
    if (setjmp(d->err.jump))
        return -1;
    return jpeg_start_decompress(&d->cinfo) ? 0 : -1;
}

static int JpegCall_ReadRow(JpegDecoder* d, JSAMPROW* row)
{
    if (setjmp(d->err.jump))
        return -1;
    return (int)jpeg_read_scanlines(&d->cinfo, row, 1);
}

static int JpegCall_Finish(JpegDecoder* d)
{
    if (setjmp(d->err.jump))
        return -1;
    return jpeg_finish_decompress(&d->cinfo) ? 0 : -1;
}

static void JpegCall_Abort(JpegDecoder* d)
{
    if (setjmp(d->err.jump))
        return;
    jpeg_abort_decompress(&d->cinfo);
}

static void JpegCall_Destroy(JpegDecoder* d)
{
    if (setjmp(d->err.jump))
        return;
    jpeg_destroy_decompress(&d->cinfo);
}

// Back to the start state after an error or an abandoned image.
static void JpegDecoder_Abort(JpegDecoder* d)
{
    if (d->created)
        JpegCall_Abort(d);
    d->inImage = 0;
}

static void JpegDecoder_Destroy(JpegDecoder* d)
{
    if (d->created)
        JpegCall_Destroy(d);
    // Whatever libjpeg left behind goes with the object.
    JpegMem_Term(&d->cinfo);
    d->created = 0;
    d->inImage = 0;
}

// --- decoder blocks and holders ---

void BitmapTag_SetJpegAllocator(HostContext* context, JpegDecoder* decoder)
{
    EngineHeap* heap = context ? context->heap : nullptr;
    JpegMem_SetAllocator(&decoder->mem, heap, JpegMem_HeapAlloc, JpegMem_HeapFree);
}

JpegDecoder* BitmapTag_NewJpegDecoder(HostContext* context)
{
    if (!context)
        return nullptr;
    JpegDecoder* d = (JpegDecoder*)Heap_New(JPEG_DECODER_SIZE, context->heap, 1);
    if (!d)
        return nullptr;
    memset(d, 0, sizeof(*d));
    BitmapTag_SetJpegAllocator(context, d);
    return d;
}

void BitmapTag_FreeJpegDecoder(JpegDecoder* decoder)
{
    if (!decoder)
        return;
    JpegDecoder_Destroy(decoder);
    Heap_Delete(decoder);
}

void Bitmap_InitJpegHolder(JpegHolder* holder, JpegDecoder* decoder)
{
    holder->decoder = decoder;
    holder->rowBuffer = nullptr;
    holder->savedPosition = 0;
}

void Bitmap_DestroyJpegHolder(JpegHolder* holder, uint32_t flags)
{
    if (!holder)
        return;
    BitmapTag_FreeJpegDecoder(holder->decoder);
    holder->decoder = nullptr;
    Heap_Delete(holder->rowBuffer);
    holder->rowBuffer = nullptr;
    if (flags & 1)
        Heap_Delete(holder);
}

int32_t BitmapTag_JpegOpen(JpegDecoder* decoder, const uint8_t* data, int32_t start, int32_t end)
{
    JpegDecoder_Destroy(decoder);
    decoder->failed = 0;
    JpegError_Init(&decoder->err);
    decoder->cinfo.err = &decoder->err.pub;
    if (JpegCall_Create(decoder) < 0) {
        JpegMem_Term(&decoder->cinfo);
        decoder->failed = 1;
        return -1;
    }
    decoder->created = 1;
    BitmapTag_JpegSetSource(decoder, data, start, end, JPEG_LEAD_TABLES);
    if (JpegCall_ReadHeader(decoder, FALSE) < 0) {
        JpegDecoder_Destroy(decoder);
        decoder->failed = 1;
        return -1;
    }
    return 0;
}

// --- one decode call ---

// The bitmap loses its pixels but keeps its holder (the caller's).
static void JpegDecode_DropPixels(BitmapRecord* bmp)
{
    JpegHolder* holder = bmp->jpeg;
    bmp->jpeg = nullptr;
    Bitmap_Destroy(bmp);
    bmp->jpeg = holder;
}

static int32_t JpegDecode_Fail(JpegDecoder* d, JpegHolder* holder)
{
    Heap_Delete(holder->rowBuffer);
    holder->rowBuffer = nullptr;
    d->failed = 1;
    JpegDecoder_Abort(d);
    return -1;
}

// RGB565 with each channel cut to its top bits, from rows of R, G, B, X
// bytes (four to a pixel, so that a pixel is one load, shifts and masks;
// with SSE2, eight at a time).
static inline uint16_t JpegDecode_PackWord(uint32_t v)
{
    return (uint16_t)(((v << 8) & 0xF800) | ((v >> 5) & 0x07E0) | ((v >> 19) & 0x001F));
}

static void JpegDecode_PackRgbx(const uint8_t* in, uint16_t* out, int32_t width)
{
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i red = _mm_set1_epi32(0xF800), green = _mm_set1_epi32(0x07E0), blue = _mm_set1_epi32(0x001F);
    for (; x + 8 <= width; x += 8) {
        __m128i a = _mm_loadu_si128((const __m128i*)(const void*)(in + 4 * x));
        __m128i b = _mm_loadu_si128((const __m128i*)(const void*)(in + 4 * x + 16));
        __m128i pa = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi32(a, 8), red),
                                               _mm_and_si128(_mm_srli_epi32(a, 5), green)),
                                  _mm_and_si128(_mm_srli_epi32(a, 19), blue));
        __m128i pb = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi32(b, 8), red),
                                               _mm_and_si128(_mm_srli_epi32(b, 5), green)),
                                  _mm_and_si128(_mm_srli_epi32(b, 19), blue));
        // Sign-extended from 16 bits, the words narrow without saturating.
        pa = _mm_srai_epi32(_mm_slli_epi32(pa, 16), 16);
        pb = _mm_srai_epi32(_mm_slli_epi32(pb, 16), 16);
        _mm_storeu_si128((__m128i*)(void*)(out + x), _mm_packs_epi32(pa, pb));
    }
#endif
    for (; x < width; ++x) {
        uint32_t v;
        memcpy(&v, in + 4 * x, 4);
        out[x] = JpegDecode_PackWord(v);
    }
}

static void JpegDecode_PackGrey(const uint8_t* in, uint16_t* out, int32_t width)
{
    for (int32_t x = 0; x < width; ++x) {
        uint32_t v = in[x];
        out[x] = (uint16_t)((v >> 3) << 11 | (v >> 2) << 5 | v >> 3);
    }
}

// Reads the image header, starts decompression and creates the bitmap.
static bool JpegDecode_Begin(const JpegDecodeArgs* a, BitmapRecord* bmp)
{
    JpegDecoder* d = a->decoder;
    j_decompress_ptr ci = &d->cinfo;
    if (!a->headerRead && JpegCall_ReadHeader(d, TRUE) != JPEG_HEADER_OK)
        return false;
    if (ci->out_color_space != JCS_RGB && ci->out_color_space != JCS_GRAYSCALE)
        return false;  // CMYK and the like
    if (ci->image_width < 1 || ci->image_height < 1 || ci->image_width > BITMAP_MAX_SIDE ||
        ci->image_height > BITMAP_MAX_SIDE)
        return false;
    if (a->is32)
        ci->out_color_space = JCS_EXT_BGRA;  // the bytes of 0xFF000000 | R << 16 | G << 8 | B
    else if (ci->out_color_space == JCS_RGB)
        ci->out_color_space = JCS_EXT_RGBX;  // packed to RGB565 from whole words
    ci->dct_method = JDCT_ISLOW;
    if (JpegCall_Start(d) < 0)
        return false;
    d->inImage = 1;
    HostContext* context = a->player->hostContext;
    int32_t format = a->is32 ? BITMAP_ARGB32 : BITMAP_RGB565;
    int32_t w = (int32_t)ci->output_width, h = (int32_t)ci->output_height;
    JpegHolder* holder = bmp->jpeg;
    bmp->jpeg = nullptr;
    bool made = Bitmap_Create(bmp, context, format, w, h, nullptr);
    if (!made && a->purgeAllowed) {
        BitmapTag_Purge(a->player, (uint32_t)((uint64_t)h * (uint32_t)Bitmap_RowBytes(format, w)), bmp);
        a->player->deferredError = 0;
        made = Bitmap_Create(bmp, context, format, w, h, nullptr);
    }
    bmp->jpeg = holder;
    return made;
}

int32_t BitmapTag_JpegDecode(const JpegDecodeArgs* a)
{
    JpegDecoder* d = a->decoder;
    BitmapRecord* bmp = Character_Bitmap(a->character);
    JpegHolder* holder = bmp->jpeg;
    j_decompress_ptr ci = &d->cinfo;
    if (!holder || !d->created)
        return -1;
    if (d->inImage) {
        // A continuation: the pause kept the lock and the libjpeg state.
        d->src.position = holder->savedPosition;
    } else {
        if (!JpegDecode_Begin(a, bmp)) {
            JpegDecode_DropPixels(bmp);
            return JpegDecode_Fail(d, holder);
        }
        // One lock for the whole decode, however many calls it takes.
        Bitmap_Lock(bmp);
    }
    int32_t width = (int32_t)ci->output_width;
    if (!a->is32 && !holder->rowBuffer) {
        uint64_t n = (uint64_t)(uint32_t)ci->output_components * (uint32_t)width;
        holder->rowBuffer = (uint8_t*)Heap_New((uint32_t)n, a->player->hostContext->heap, 1);
        if (!holder->rowBuffer) {
            Bitmap_Unlock(bmp);
            JpegDecode_DropPixels(bmp);
            return JpegDecode_Fail(d, holder);
        }
    }
    bool grey = ci->out_color_space == JCS_GRAYSCALE;
    int32_t slice = 0;
    while (ci->output_scanline < ci->output_height) {
        uint8_t* row = bmp->pixels + (size_t)ci->output_scanline * (size_t)bmp->rowBytes;
        JSAMPROW target = a->is32 ? row : holder->rowBuffer;
        if (JpegCall_ReadRow(d, &target) != 1) {
            Bitmap_Unlock(bmp);
            JpegDecode_DropPixels(bmp);
            Player_RaiseError(a->player, PLAYER_ERR_BAD_JPEG);
            return JpegDecode_Fail(d, holder);
        }
        if (!a->is32) {
            if (grey)
                JpegDecode_PackGrey(holder->rowBuffer, (uint16_t*)(void*)row, width);
            else
                JpegDecode_PackRgbx(holder->rowBuffer, (uint16_t*)(void*)row, width);
        }
        if (++slice > JPEG_SLICE_ROWS) {
            if (ci->output_scanline < ci->output_height && Player_CheckStallOrAbort(a->player, 1)) {
                holder->savedPosition = d->src.position;
                return 1;
            }
            slice = 0;
        }
    }
    Heap_Delete(holder->rowBuffer);
    holder->rowBuffer = nullptr;
    Bitmap_Unlock(bmp);
    d->inImage = 0;
    if (JpegCall_Finish(d) < 0) {
        // Every row is there; only the trailer was bad.
        d->failed = 1;
        JpegDecoder_Abort(d);
    }
    return 0;
}

// --- DefineBitsJPEG2 and JPEG3: a decoder of their own ---

static bool JpegTag_Unfinished(const BitmapRecord* bmp)
{
    return bmp->jpeg && bmp->jpeg->decoder && bmp->jpeg->decoder->inImage;
}

// Drops the bitmap's decode: its decoder, holder and pixels.
static void JpegTag_Discard(BitmapRecord* bmp)
{
    Bitmap_Destroy(bmp);
}

// A new holder and decoder opened on the data; false (the bitmap without
// either) when that fails, after one purge when memory ran out.
static bool JpegTag_Open(Player* player, BitmapRecord* bmp, const uint8_t* data, int32_t start, int32_t end,
                         bool purgeAllowed)
{
    HostContext* context = player->hostContext;
    JpegHolder* holder = (JpegHolder*)Heap_New(sizeof(JpegHolder), context->heap, 1);
    JpegDecoder* d = holder ? BitmapTag_NewJpegDecoder(context) : nullptr;
    if (!d) {
        Heap_Delete(holder);
        return false;
    }
    Bitmap_InitJpegHolder(holder, d);
    bmp->jpeg = holder;
    int32_t r = BitmapTag_JpegOpen(d, data, start, end);
    if (r < 0 && player->deferredError && purgeAllowed) {
        BitmapTag_Purge(player, 0, bmp);
        player->deferredError = 0;
        r = BitmapTag_JpegOpen(d, data, start, end);
    }
    if (r < 0) {
        JpegTag_Discard(bmp);
        return false;
    }
    return true;
}

bool BitmapTag_DecodeJpeg(Player* player, CharacterRecord* character, const uint8_t* data, int32_t start,
                          int32_t end, bool is32, bool purgeAllowed)
{
    BitmapRecord* bmp = Character_Bitmap(character);
    if (JpegTag_Unfinished(bmp)) {
        JpegSource* s = &bmp->jpeg->decoder->src;
        s->data = data;
        s->end = end;
    } else {
        if (bmp->jpeg)
            JpegTag_Discard(bmp);
        if (!JpegTag_Open(player, bmp, data, start, end, purgeAllowed)) {
            Player_RaiseError(player, PLAYER_ERR_BAD_JPEG);
            return false;
        }
    }
    if (Player_AbortWordSet(player)) {
        Player_RaiseError(player, PLAYER_ERR_BAD_JPEG);
        if (!bmp->jpeg->decoder->inImage)
            JpegTag_Discard(bmp);
        return false;
    }
    JpegDecodeArgs args = {player, bmp->jpeg->decoder, character, is32, false, purgeAllowed};
    int32_t r = BitmapTag_JpegDecode(&args);
    if (r < 0 && player->deferredError && purgeAllowed && player->stepState == PLAYER_STEP_STATE_NORMAL) {
        // After a libjpeg error the decompressor can only start over: from
        // the first byte of the data, with a fresh decoder.
        BitmapTag_Purge(player, 0, bmp);
        player->deferredError = 0;
        JpegTag_Discard(bmp);
        if (JpegTag_Open(player, bmp, data, start, end, false)) {
            args.decoder = bmp->jpeg->decoder;
            args.purgeAllowed = false;
            r = BitmapTag_JpegDecode(&args);
        }
    }
    if (r == 1)
        return true;
    if (bmp->jpeg) {
        Bitmap_DestroyJpegHolder(bmp->jpeg, 1);
        bmp->jpeg = nullptr;
    }
    if (r < 0) {
        Player_RaiseError(player, PLAYER_ERR_BAD_JPEG);
        return false;
    }
    return true;
}

// --- DefineBits: the movie's shared decoder ---

static JpegDecoder* JpegTables_Shared(const MovieInstance* movie) { return (JpegDecoder*)movie->jpegTables; }

// The shared decoder made afresh from the remembered JPEGTables body: after
// an abandoned or failed decode its state is not the start state.
static JpegDecoder* JpegTables_Reload(Player* player, MovieInstance* movie)
{
    JpegDecoder* old = JpegTables_Shared(movie);
    const uint8_t* tables = old ? old->tables : nullptr;
    int32_t length = old ? old->tablesLength : 0;
    BitmapTag_FreeJpegTables(movie);
    if (tables)
        BitmapTag_LoadJpegTables(player, movie, tables, length);
    return JpegTables_Shared(movie);
}

bool BitmapTag_DecodeDefineBits(Player* player, CharacterRecord* character, const uint8_t* data,
                                int32_t start, int32_t end)
{
    MovieInstance* movie = character->movie;
    JpegDecoder* shared = JpegTables_Shared(movie);
    if (!shared)
        return false;
    BitmapRecord* bmp = Character_Bitmap(character);
    HostContext* context = player->hostContext;
    bool continuing = bmp->jpeg && shared->owner == bmp && shared->inImage;
    if (!continuing) {
        // Another bitmap took the shared decoder meanwhile: this one starts over.
        if (bmp->jpeg)
            Bitmap_Destroy(bmp);
        if (shared->owner || shared->inImage || shared->failed) {
            shared = JpegTables_Reload(player, movie);
            if (!shared) {
                Player_RaiseError(player, PLAYER_ERR_BAD_JPEG);
                return false;
            }
        }
        JpegHolder* holder = (JpegHolder*)Heap_New(sizeof(JpegHolder), context->heap, 1);
        if (!holder) {
            Player_RaiseError(player, PLAYER_ERR_BAD_JPEG);
            return false;
        }
        Bitmap_InitJpegHolder(holder, nullptr);
        bmp->jpeg = holder;
        BitmapTag_JpegSetSource(shared, data, start, end, JPEG_LEAD_IMAGE);
    } else {
        shared->src.data = data;
        shared->src.end = end;
    }
    shared->owner = bmp;
    JpegDecodeArgs args = {player, shared, character, false, false, true};
    int32_t r = BitmapTag_JpegDecode(&args);
    if (r < 0 && player->deferredError && player->stepState == PLAYER_STEP_STATE_NORMAL) {
        BitmapTag_Purge(player, 0, bmp);
        player->deferredError = 0;
        shared->owner = nullptr;
        shared = JpegTables_Reload(player, movie);
        if (shared) {
            shared->owner = bmp;
            BitmapTag_JpegSetSource(shared, data, start, end, JPEG_LEAD_IMAGE);
            args.decoder = shared;
            args.purgeAllowed = false;
            r = BitmapTag_JpegDecode(&args);
        }
    }
    if (r == 1)
        return true;
    if (shared)
        shared->owner = nullptr;
    Bitmap_DestroyJpegHolder(bmp->jpeg, 1);
    bmp->jpeg = nullptr;
    if (r < 0) {
        Player_RaiseError(player, PLAYER_ERR_BAD_JPEG);
        return false;
    }
    return true;
}

void BitmapTag_LoadJpegTables(Player* player, MovieInstance* movie, const uint8_t* tables, int32_t length)
{
    if (!player || !movie || JpegTables_Shared(movie) || !tables || length < 0)
        return;
    JpegDecoder* d = BitmapTag_NewJpegDecoder(player->hostContext);
    if (!d)
        return;
    d->tables = tables;
    d->tablesLength = length;
    if (BitmapTag_JpegOpen(d, tables, 0, length) < 0) {
        BitmapTag_FreeJpegDecoder(d);
        return;
    }
    movie->jpegTables = d;
}

void BitmapTag_OnJpegTablesTag(Sprite* sprite)
{
    MovieInstance* movie = sprite->movie;
    SwfCursor* c = &sprite->cursor;
    Player* player = c->player;
    if (!movie || !player || JpegTables_Shared(movie))
        return;
    int64_t end = c->tagEnd < SwfCursor_End64(c) ? c->tagEnd : SwfCursor_End64(c);
    if (c->position < 0 || c->position > end)
        return;
    // Out of memory here costs the tables, not the player.
    Player_SetErrorDeferral(player, 1);
    BitmapTag_LoadJpegTables(player, movie, c->data + c->position, (int32_t)(end - c->position));
    Player_SetErrorDeferral(player, 0);
}

void BitmapTag_FreeJpegTables(MovieInstance* movie)
{
    if (!movie)
        return;
    BitmapTag_FreeJpegDecoder(JpegTables_Shared(movie));
    movie->jpegTables = nullptr;
}
