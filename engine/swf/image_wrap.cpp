// The image-wrapper movie (see image_wrap.h). The layout, byte by byte:
//   "FWS" 04, u32 length, RECT (0, W, 0, H) twips, rate 12.0, 1 frame;
//   the bitmap: DefineBitsJPEG2 (FF D9 FF D8, then the JPEG as loaded) or
//     raw bitmap 199 (id, 1, width, height, hasAlpha, padding, pixels);
//   DefineShape 2: two clipped bitmap fills (an undefined bitmap, then the
//     image, both scaled from pixels to twips), the rectangle from its
//     bottom-right corner round to it, filled with the second style;
//   PlaceObject2 of character 2 at depth 1; ShowFrame. No End tag follows.
// The placement's flags give no matrix, so the centring translation written
// after them is not read and the image stands at the origin.
#include "swf/image_wrap.h"

#include <string.h>

#include "core/heap.h"
#include "core/host_call.h"
#include "core/host_context.h"
#include "core/player.h"
#include "core/player_error.h"
#include "render/bitmap_tag.h"
#include "render/jpeg_decoder.h"
#include "swf/movie.h"
#include "swf/swf_writer.h"
#include "swf/timeline.h"

enum {
    WRAP_BITMAP_ID = 1,
    WRAP_SHAPE_ID = 2,
    WRAP_DEPTH = 1,
    WRAP_FILL_CLIPPED_BITMAP = 0x41,
    WRAP_NO_BITMAP_ID = 0xFFFF,
    WRAP_PLACE_HAS_CHARACTER = 0x02,
    WRAP_RATE_12 = 0x0C00,            // 8.8 frames per second
    WRAP_LENGTH_OFFSET = 4
};

// Width and height of the JPEG in the loader buffer, or false.
static bool ImageWrap_JpegSize(MovieInstance* movie, uint32_t* width, uint32_t* height)
{
    JpegDecoder* d = BitmapTag_NewJpegDecoder(movie->sprite.hostContext);
    if (!d)
        return false;
    bool ok = BitmapTag_JpegOpen(d, movie->loaderBuffer, 0, movie->loaderLength) == 0 && !d->failed &&
              (d->cinfo.out_color_space == JCS_GRAYSCALE || d->cinfo.out_color_space == JCS_RGB);
    *width = d->cinfo.image_width;
    *height = d->cinfo.image_height;
    BitmapTag_FreeJpegDecoder(d);
    return ok;
}

static void ImageWrap_Premultiply(uint8_t* p, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i, p += 4) {
        uint32_t a = p[3];
        if (a == 255)
            continue;
        p[0] = (uint8_t)((p[0] * (a + 1)) >> 8);
        p[1] = (uint8_t)((p[1] * (a + 1)) >> 8);
        p[2] = (uint8_t)((p[2] * (a + 1)) >> 8);
    }
}

// Tag 199 with the host's pixels; an unfinished tag (header left zero, read
// as an End tag) when the host cannot decode them.
static void ImageWrap_PutRawBitmap(SwfWriter* w, Player* player, const HostImageData* image, uint32_t width,
                                   uint32_t height, uint32_t hasAlpha)
{
    SwfWriter_BeginTag(w, SWF_TAG_RAW_BITMAP, true);
    SwfWriter_PutU16(w, WRAP_BITMAP_ID);
    SwfWriter_PutU8(w, 1);
    SwfWriter_PutU16(w, width);
    SwfWriter_PutU16(w, height);
    SwfWriter_PutU8(w, hasAlpha & 0xFF);
    int32_t o = w->length;  // of the pad count: the pixels start at a multiple of 4
    int32_t pad = ((o + 4) & ~3) - (o + 1);
    SwfWriter_PutU8(w, (uint32_t)pad);
    SwfWriter_PutBytes(w, nullptr, pad);
    int32_t start = w->length;
    uint32_t bytes = width * height * 4;
    SwfWriter_PutBytes(w, nullptr, (int32_t)bytes);
    if (w->failed)
        return;
    HostImagePixels out = {w->buffer + start, width * 4};
    if (HostCall_DecodeImage(player, image, &out) != 1) {
        Player_RaiseError(player, PLAYER_ERR_HOST_DECODE);
        return;
    }
    if (hasAlpha & 0xFF)
        ImageWrap_Premultiply(w->buffer + start, width * height);
    SwfWriter_EndTag(w);
}

static void ImageWrap_PutShape(SwfWriter* w, const Rect* frame)
{
    int32_t W = frame->xmax, H = frame->ymax;
    SwfWriter_BeginTag(w, SWF_TAG_DEFINE_SHAPE, true);
    SwfWriter_PutU16(w, WRAP_SHAPE_ID);
    SwfWriter_PutRect(w, frame);
    SwfWriter_PutU8(w, 2);
    SwfWriter_PutU8(w, WRAP_FILL_CLIPPED_BITMAP);
    SwfWriter_PutU16(w, WRAP_NO_BITMAP_ID);
    SwfWriter_PutPixelMatrix(w);
    SwfWriter_PutU8(w, WRAP_FILL_CLIPPED_BITMAP);
    SwfWriter_PutU16(w, WRAP_BITMAP_ID);
    SwfWriter_PutPixelMatrix(w);
    SwfWriter_PutU8(w, 0);     // no line styles
    SwfWriter_PutU8(w, 0x20);  // 2 fill-index bits, 0 line-index bits
    SwfWriter_PutBits(w, 0, 1);     // style change
    SwfWriter_PutBits(w, 0x05, 5);  // fill style 1 and move-to
    int32_t n = SwfWriter_BitsNeeded(SwfWriter_MaxAbs(W, (uint32_t)H)) + 1;
    SwfWriter_PutBits(w, (uint32_t)n, 5);
    SwfWriter_PutBits(w, (uint32_t)W, n);
    SwfWriter_PutBits(w, (uint32_t)H, n);
    SwfWriter_PutBits(w, 2, 2);     // fill style 1: the image
    SwfWriter_PutAxisEdge(w, -W, false);
    SwfWriter_PutAxisEdge(w, -H, true);
    SwfWriter_PutAxisEdge(w, W, false);
    SwfWriter_PutAxisEdge(w, H, true);
    SwfWriter_PutBits(w, 0, 6);     // end of shape
    SwfWriter_FlushBits(w);
    SwfWriter_EndTag(w);
}

static void ImageWrap_PutPlacement(SwfWriter* w, const Rect* frame)
{
    SwfWriter_BeginTag(w, SWF_TAG_PLACE_OBJECT2, false);
    SwfWriter_PutU8(w, WRAP_PLACE_HAS_CHARACTER);
    SwfWriter_PutU16(w, WRAP_DEPTH);
    SwfWriter_PutU16(w, WRAP_SHAPE_ID);
    SwfWriter_PutBits(w, 0, 1);   // no scale
    SwfWriter_PutBits(w, 0, 1);   // no rotation
    SwfWriter_PutBits(w, 16, 5);
    SwfWriter_PutBits(w, (uint32_t)-(frame->xmax / 2), 16);
    SwfWriter_PutBits(w, (uint32_t)-(frame->ymax / 2), 16);
    SwfWriter_FlushBits(w);
    SwfWriter_EndTag(w);
}

static bool ImageWrap_Write(MovieInstance* movie, bool isOther, uint32_t width, uint32_t height,
                            uint32_t hasAlpha, uint64_t dataSize)
{
    Player* player = movie->player;
    SwfWriter w;
    SwfWriter_Init(&w, movie->sprite.hostContext->heap);
    // One reservation for everything, so the pixels the host decodes into stay put.
    uint64_t need = dataSize + IMAGE_WRAP_OVERHEAD;
    bool reserved = need <= 0x7FFFFFFF && SwfWriter_Reserve(&w, (int32_t)need);
    if (!reserved && need <= 0x7FFFFFFF) {
        BitmapTag_Purge(player, (uint32_t)need, nullptr);
        player->deferredError = 0;
        reserved = SwfWriter_Reserve(&w, (int32_t)need);
    }
    if (!reserved)
        return false;

    Rect frame = {0, (int32_t)width * 20, 0, (int32_t)height * 20};
    SwfWriter_PutBytes(&w, "FWS", 3);
    SwfWriter_PutU8(&w, 4);
    SwfWriter_PutU32(&w, 0);
    SwfWriter_PutRect(&w, &frame);
    SwfWriter_PutU16(&w, WRAP_RATE_12);
    SwfWriter_PutU16(&w, 1);
    HostImageData image = {movie->loaderBuffer, (uint32_t)movie->loaderLength};
    if (isOther) {
        ImageWrap_PutRawBitmap(&w, player, &image, width, height, hasAlpha);
    } else {
        static const uint8_t kEmptyStream[4] = {0xFF, 0xD9, 0xFF, 0xD8};
        SwfWriter_BeginTag(&w, SWF_TAG_DEFINE_BITS_JPEG2, true);
        SwfWriter_PutU16(&w, WRAP_BITMAP_ID);
        SwfWriter_PutBytes(&w, kEmptyStream, 4);
        SwfWriter_PutBytes(&w, movie->loaderBuffer, movie->loaderLength);
        SwfWriter_EndTag(&w);
    }
    ImageWrap_PutShape(&w, &frame);
    ImageWrap_PutPlacement(&w, &frame);
    SwfWriter_BeginTag(&w, SWF_TAG_SHOW_FRAME, false);
    SwfWriter_EndTag(&w);
    if (w.failed) {
        SwfWriter_Destroy(&w);
        return false;
    }
    uint32_t total = (uint32_t)w.length;
    for (int i = 0; i < 4; ++i)
        w.buffer[WRAP_LENGTH_OFFSET + i] = (uint8_t)(total >> (8 * i));
    Heap_Delete(movie->loaderBuffer);
    movie->loaderBuffer = w.buffer;
    movie->loaderLength = w.length;
    movie->loaderCapacity = w.capacity;
    return true;
}

bool Movie_WrapImage(MovieInstance* movie, bool isOther)
{
    Player* player = movie->player;
    if (!player || !movie->sprite.hostContext || !movie->loaderBuffer || movie->loaderLength <= 0)
        return false;
    // Running out of memory while wrapping is error 11, never the player's end.
    Player_SetErrorDeferral(player, 1);
    uint32_t width = 0, height = 0, hasAlpha = 0;
    uint64_t dataSize;
    bool sized;
    if (!isOther) {
        sized = ImageWrap_JpegSize(movie, &width, &height) && width >= 1 && height >= 1 &&
                width <= IMAGE_WRAP_MAX_SIDE && height <= IMAGE_WRAP_MAX_SIDE;
        if (!sized)
            Player_RaiseError(player, PLAYER_ERR_BAD_JPEG);
        dataSize = (uint64_t)movie->loaderLength;
    } else {
        HostImageData image = {movie->loaderBuffer, (uint32_t)movie->loaderLength};
        HostImageSize size = {0, 0, 0};
        sized = HostCall_GetImageSize(player, &image, &size) == 1;
        width = size.width;
        height = size.height;
        hasAlpha = size.hasAlpha;
        sized = sized && width >= 1 && height >= 1 && width <= IMAGE_WRAP_MAX_SIDE && height <= IMAGE_WRAP_MAX_SIDE;
        dataSize = (uint64_t)width * height * 4;
    }
    bool ok = sized && ImageWrap_Write(movie, isOther, width, height, hasAlpha, dataSize);
    Player_SetErrorDeferral(player, 0);
    return ok;
}
