// Drawing text for a field: the clip layer that keeps glyph outlines inside
// the field, colour fills and the border box for the rasteriser, glyph
// outlines of an embedded font as raster edges on the field's node, and
// device text through the host, as runs the host draws or as glyph bitmaps
// the engine copies into the frame buffer itself.
#include <string.h>

#include "core/heap.h"
#include "core/host_call.h"
#include "core/host_context.h"
#include "core/player.h"
#include "core/player_frame_buffer.h"
#include "core/pool.h"
#include "input/edit_text.h"
#include "input/text_ops.h"
#include "render/display_render.h"
#include "render/edge_builder.h"
#include "render/fill.h"
#include "render/font_glyph.h"
#include "render/object_edges.h"
#include "render/raster.h"
#include "render/shape_parser.h"
#include "render/stroker.h"
#include "render/text_bytes.h"
#include "render/text_draw.h"
#include "swf/character.h"
#include "swf/display.h"
#include "swf/fixed.h"
#include "swf/stage.h"

// Paints text for a field by the route the context's mode selects. In outline mode each glyph
// becomes raster edges on the field's display node, using a colour fill found on or added to the
// node's list, and a clip layer bounds them. In device mode the units become host bytes, which the
// host draws as a run or which are copied glyph by glyph into the locked frame buffer. Outlines,
// fills and borders need an owner whose node is on a stage; device text does not. TextDraw_SetClip
// comes before drawing, as device text reads the clip it stores.
static Stage* TextRender_Stage(const TextDrawContext* context)
{
    const EditText* field = context->owner;
    return field && field->node ? field->node->stage : nullptr;
}

// Pins a value to the 16-bit range of the host's run fields; a bare cast would turn 40000 into
// -25536 and move a far-off position to the opposite side.
static int16_t TextRender_Clamp16(int64_t v)
{
    if (v > 0x7FFF)
        return 0x7FFF;
    if (v < -0x8000)
        return -0x8000;
    return (int16_t)v;
}

void TextDraw_SetClip(TextDrawContext* context, const Rect* rect)
{
    context->clip = *rect;
    if (context->mode == TEXT_DRAW_DEVICE)
        return;
    EditText* field = context->owner;
    Stage* stage = TextRender_Stage(context);
    if (!stage)
        return;
    FillInstance* layer = Render_NewClipLayer(stage, (FillInstance**)&field->textEdges.firstFill);
    // An empty clip keeps the layer without an outline: nothing shows.
    if (layer && !Rect_IsEmpty(rect))
        Render_AddRectOutline(rect, &field->deviceMatrix, layer, stage, (ShapeEdge**)&field->textEdges.firstEdge,
                              nullptr);
}

StrokerContext* TextDraw_GetStroker(TextDrawContext* context)
{
    Stage* stage = TextRender_Stage(context);
    HostContext* host = TextDraw_GetHostContext(context);
    if (!stage || !host)
        return nullptr;
    if (!context->stroker) {
        StrokerContext* s = (StrokerContext*)Heap_New(sizeof(StrokerContext), host->heap, PLAYER_OBJECT_TAG);
        if (!s)
            return nullptr;
        Stroker_InitForText(s, stage, (ShapeEdge**)&context->owner->borderEdges.firstEdge);
        context->stroker = s;
    }
    // Refreshed on each call, because the stroker is kept in the context while the stage's factor
    // may differ by the next use.
    context->stroker->unit = stage->raster.aaFactor;
    return context->stroker;
}

FillInstance* TextDraw_GetColorFill(TextDrawContext* context, uint32_t colour, FillInstance** list)
{
    EditText* field = context->owner;
    Stage* stage = TextRender_Stage(context);
    if (!stage)
        return nullptr;
    // Transformed before the search, so the list is compared by final colours and the same input
    // under another transform does not pick up a stale fill.
    if (field->cxform.flags)
        colour = Cxform_ApplyColor(&field->cxform, colour);
    if (field->node->clipDepth)
        return nullptr;
    uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF, a = colour >> 24;
    WidePixel want = WidePixel_Premultiply(r, g, b, a);
    // Tracks the highest low-16-bit depth on the list so that a new fill goes one above it: depths
    // 0 and 1 give 2, and an empty list gives 0.
    int32_t top = -1;
    for (FillInstance* f = *list; f; f = f->nextInObject) {
        if (f->kind == FILL_KIND_SOLID && memcmp(&f->colour, &want, sizeof(want)) == 0)
            return f;
        if ((f->depth & 0xFFFF) > top)
            top = f->depth & 0xFFFF;
    }
    FillInstance* f = (FillInstance*)Pool_Alloc(&stage->fillPool);
    if (!f)
        return nullptr;
    memset(f, 0, sizeof(*f));
    Fill_Init(f, &stage->raster);
    f->nextInObject = *list;
    *list = f;
    Fill_SetSolidColour(f, r, g, b, a);
    f->depth = top + 1;
    if (stage->raster.target)
        Fill_Build(f);
    return f;
}

void TextDraw_DrawBorder(TextDrawContext* context, int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax)
{
    EditText* field = context->owner;
    Stage* stage = TextRender_Stage(context);
    if (!stage)
        return;
    Rect box = {xmin, xmax, ymin, ymax};
    FillInstance** fills = (FillInstance**)&field->borderEdges.firstFill;
    ShapeEdge** edges = (ShapeEdge**)&field->borderEdges.firstEdge;
    FillInstance* white = TextDraw_GetColorFill(context, 0xFFFFFFFFu, fills);
    if (white)
        Render_AddRectOutline(&box, &field->fullMatrix, white, stage, edges, nullptr);
    FillInstance* black = TextDraw_GetColorFill(context, 0xFF000000u, fills);
    StrokerContext* stroker = black ? TextDraw_GetStroker(context) : nullptr;
    if (stroker) {
        Rect device;
        Matrix_TransformRect(&field->fullMatrix, &box, &device);
        // Written both ways because the stroker is reused between boxes, and set before the
        // outline is added, since that call works through this stroker.
        stroker->builder.largeCoords = Render_IsLargeBounds(&device) ? 1 : 0;
        Render_AddRectOutline(&box, &field->fullMatrix, black, stage, edges, stroker);
    }
}

// ---------------------------------------------------------------------------
// Glyph outlines

static void TextRender_Outlines(TextDrawContext* context, int32_t x, int32_t y, const uint16_t* codes, int32_t count,
                                uint32_t colour, int32_t angle)
{
    EditText* field = context->owner;
    Stage* stage = TextRender_Stage(context);
    Player* player = context->player;
    if (!stage || !player || !field->node->character)
        return;
    DisplayNode* node = field->node;
    int32_t codeTable = 0;
    CharacterRecord* font = TextDraw_FindFont(context, &codeTable);
    if (!font)
        return;
    uint16_t* glyphs = TextDraw_MapCodes(context, codes, count);
    if (!glyphs)
        return;
    Rect bounds = node->character->bounds;
    Rect_Inset(40, &bounds);
    Rect deviceBounds;
    Matrix_TransformRect(&field->deviceMatrix, &bounds, &deviceBounds);

    // Widened before negating so that the lowest 32-bit height does not overflow. The shift by 6
    // makes a 16.16 scale of height / 1024: height 240 gives 15360, about 0.234, and 1024 glyph
    // units come out 240 long.
    int64_t h = context->font.height < 0 ? -(int64_t)context->font.height : context->font.height;
    int32_t scale = Fixed_Saturate32(h << 6);
    // Field units to device, turned by the angle about the glyph origin.
    Matrix linear = {scale, 0, 0, scale, 0, 0};
    Matrix turn;
    Matrix_Identity(&turn);
    if (angle) {
        Matrix rotation, turned;
        Matrix_SetRotation(angle, &rotation);
        Matrix_Concat(&linear, &rotation, &turned);
        linear = turned;
        turn = rotation;
    }
    Matrix local = linear;
    local.tx = x;
    local.ty = y;
    Matrix glyphMatrix, advanceMatrix;
    Matrix_Concat(&local, &field->deviceMatrix, &glyphMatrix);
    // The advance matrix leaves out the glyph scale, as Font_GlyphAdvance is already given the
    // height, and drops the translation, as glyphMatrix carries the pen position and only an
    // offset is added to it.
    Matrix_Concat(&turn, &field->deviceMatrix, &advanceMatrix);
    advanceMatrix.tx = advanceMatrix.ty = 0;

    FillInstance* fill = TextDraw_GetColorFill(context, colour, (FillInstance**)&node->cachedFills);
    // Only upright, unmirrored text is snapped and culled; once a glyph is turned or skewed, its
    // width along x no longer gives its extent.
    bool snap = !angle && glyphMatrix.b == 0 && glyphMatrix.c == 0 && glyphMatrix.a >= 1 && glyphMatrix.d >= 1;
    int32_t shift = stage->raster.aaFactor >> 1;
    // A glyph lies within its em square, so one wholly outside the field's
    // columns is not built.
    int64_t em = ((int64_t)glyphMatrix.a * (1 << FONT_EM_SHIFT)) >> 16;
    const Rect* columns = &field->clippedDeviceRect;
    ShapeParseContext* ctx = &player->shapeParsers[0];
    int64_t advanced = 0;
    for (int32_t i = 0; i < count && !player->dead; i++) {
        uint16_t glyph = glyphs[i];
        if (glyph == FONT_NO_GLYPH)
            continue;
        Point along = {Fixed_Saturate32(advanced), 0}, offset;
        Matrix_TransformVector(&advanceMatrix, &along, &offset);
        // Added before the glyph can be skipped as out of view, so later glyphs keep their places.
        // The sum is never snapped, so the rounding of one origin does not carry into the next. A
        // unit without a glyph adds nothing, as in measuring.
        advanced += Font_GlyphAdvance(player, font, codeTable, glyph, context->font.height);
        Matrix m = glyphMatrix;
        m.tx = Fixed_Saturate32((int64_t)m.tx + offset.x);
        m.ty = Fixed_Saturate32((int64_t)m.ty + offset.y);
        if (snap) {
            // Rounds the origin to the nearest multiple of 1 << shift: a factor of 4 gives shift
            // 2, so 7 becomes 8 and 5 becomes 4, and a factor of 1 changes nothing. Multiplying
            // keeps negative origins well defined, which a left shift would not promise.
            m.tx = Fixed_Saturate32((((int64_t)m.tx + shift) >> shift) * ((int64_t)1 << shift));
            if (Rect_IsEmpty(columns) || m.tx + em < columns->xmin || m.tx > columns->xmax)
                continue;
        }
        const uint8_t* shape = nullptr;
        int32_t length = 0;
        if (!Font_GlyphShape(player, font, glyph, &shape, &length))
            break;
        // The parser is the player's shared one, started anew for each glyph. It is given no
        // length here, so the end is set right after to keep reading inside this glyph's shape.
        ShapeParser_Begin(ctx, font->movie, (uint8_t*)shape, 0, &m);
        ctx->cursor.end = (uint8_t*)shape + length;
        ctx->useNonZero = 1;
        ctx->node = node;
        if (!ctx->fillTable || !ctx->lineTable)
            break;
        // Glyph shapes carry no style table of their own and refer to fill 1, so the text colour
        // goes in that slot; line slot 0 is emptied so that no stroke is drawn.
        ctx->fillTable[1] = fill;
        ctx->fillCount = 1;
        ctx->lineCount = 0;
        ctx->lineTable[0].fill = nullptr;
        ctx->lineTable[0].width = 0;
        // A glyph that read past its data, or a build the step stopped
        // (which freed the node's fills), ends the run.
        if (!Render_BuildShapeEdges(ctx, false, &deviceBounds))
            break;
    }
    Heap_Delete(glyphs);
}

// ---------------------------------------------------------------------------
// Device text

// The code the host's glyph slots take for one character of device bytes.
static uint16_t TextRender_CharCode(const uint8_t* p, int32_t n, bool utf8)
{
    // Has to decode as TextDraw_GlyphMetricsWidth does, or drawn glyphs would not match their
    // measured widths. The double-byte pair 82 A0 becomes 0x82A0.
    if (utf8 && n == 2 && (p[0] & 0xE0) == 0xC0)
        return (uint16_t)((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
    if (utf8 && n == 3 && (p[0] & 0xF0) == 0xE0)
        return (uint16_t)((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
    if (!utf8 && n == 2)
        return (uint16_t)(p[0] << 8 | p[1]);
    return p[0];
}

// Where glyph pixels go. The clip has already been cut to the buffer, so a position inside it is
// written without another bounds check.
struct GlyphTarget {
    uint32_t* pixels;
    int32_t stride;  // pixels a row
    Rect clip;       // xmax and ymax exclusive
    uint32_t colour;
};

// Tells whether the glyph has ink at column c, row r, and with what value. Coordinates outside the
// bitmap give false, which lets the turned path probe pixels around the glyph.
static bool TextRender_GlyphPixel(const HostCharMetrics* m, const uint8_t* bits, uint32_t transparent, int32_t c,
                                  int32_t r, uint32_t* value)
{
    if (c < 0 || r < 0 || c >= m->width || r >= m->height)
        return false;
    const uint8_t* row = bits + (size_t)r * m->rowBytes;
    // One-bit rows run from the high bit down: column 10 is byte 1, mask 0x80 >> 2 = 0x20. The
    // value is a filler, as the caller paints its own colour for this format.
    if (m->format == 1) {
        if (!(row[c >> 3] & (0x80 >> (c & 7))))
            return false;
        *value = 0;
        return true;
    }
    uint32_t v;
    // Copied as bytes, since rowBytes need not be a multiple of 4 and a row may start unaligned.
    memcpy(&v, row + (size_t)c * 4, 4);
    if (v == transparent)
        return false;
    *value = v;
    return true;
}

// One glyph bitmap at the pen; one-bit glyphs paint the colour, 32-bit
// glyphs their own pixels.
static void TextRender_PutGlyph(const GlyphTarget* t, const HostCharMetrics* m, const uint8_t* bits,
                                uint32_t transparent, int64_t penX, int64_t penY, int32_t cosA, int32_t sinA,
                                bool turned)
{
    if (!turned) {
        // top counts rows upward from the baseline, so a pen at y 100 and a top of 12 put the
        // first row at 88.
        int64_t x0 = (penX >> 16) + m->left, y0 = (penY >> 16) - m->top;
        for (int32_t r = 0; r < m->height; r++) {
            int64_t py = y0 + r;
            if (py < t->clip.ymin || py >= t->clip.ymax)
                continue;
            for (int32_t c = 0; c < m->width; c++) {
                int64_t px = x0 + c;
                uint32_t v;
                if (px < t->clip.xmin || px >= t->clip.xmax || !TextRender_GlyphPixel(m, bits, transparent, c, r, &v))
                    continue;
                t->pixels[(size_t)py * t->stride + (size_t)px] = m->format == 1 ? t->colour : v;
            }
        }
        return;
    }
    // The glyph's box, one pixel wider a side, turned about the pen, then
    // every device pixel in it mapped back to the nearest glyph pixel.
    int64_t lx[2] = {(int64_t)m->left - 1, (int64_t)m->left + m->width + 1};
    int64_t ly[2] = {-(int64_t)m->top - 1, -(int64_t)m->top + m->height + 1};
    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (int i = 0; i < 2; i++) {
        for (int j = 0; j < 2; j++) {
            int64_t dx = (penX + lx[i] * cosA - ly[j] * sinA) >> 16;
            int64_t dy = (penY + lx[i] * sinA + ly[j] * cosA) >> 16;
            minX = dx < minX ? dx : minX, maxX = dx > maxX ? dx : maxX;
            minY = dy < minY ? dy : minY, maxY = dy > maxY ? dy : maxY;
        }
    }
    if (minX < t->clip.xmin)
        minX = t->clip.xmin;
    if (minY < t->clip.ymin)
        minY = t->clip.ymin;
    // The clip's far edges are exclusive, while the loops below include maxX and maxY.
    if (maxX >= t->clip.xmax)
        maxX = t->clip.xmax - 1;
    if (maxY >= t->clip.ymax)
        maxY = t->clip.ymax - 1;
    for (int64_t py = minY; py <= maxY; py++) {
        for (int64_t px = minX; px <= maxX; px++) {
            // Half a pixel is added to test pixel centres, and the turn is undone by swapping the
            // sign of sinA. At a quarter turn (cosA 0, sinA 0x10000) with the pen at (100, 100),
            // pixel (99, 103) has dx -0.5 and dy 3.5, giving u 3.5 and v 0.5, hence column 3 -
            // left and row 0 + top. Going from device to glyph leaves no holes.
            int64_t dx = px * 65536 + 0x8000 - penX, dy = py * 65536 + 0x8000 - penY;
            int64_t u = (dx * cosA + dy * sinA) >> 16, v = (-dx * sinA + dy * cosA) >> 16;
            int32_t c = (int32_t)((u >> 16) - m->left), r = (int32_t)((v >> 16) + m->top);
            uint32_t value;
            if (TextRender_GlyphPixel(m, bits, transparent, c, r, &value))
                t->pixels[(size_t)py * t->stride + (size_t)px] = m->format == 1 ? t->colour : value;
        }
    }
}

static void TextRender_EngineGlyphs(TextDrawContext* context, int32_t x, int32_t y, const uint8_t* text, int32_t n,
                                    uint32_t colour, int32_t angle)
{
    Player* player = context->player;
    HostContext* host = TextDraw_GetHostContext(context);
    FrameBufferDesc* fb = context->batch ? context->batch->target : nullptr;
    // The lock is tried last, so a failed test leaves nothing to unlock; both ways out below
    // release it.
    if (!host || !fb || !FrameBuffer_Lock(fb))
        return;
    GlyphTarget t;
    t.pixels = (uint32_t*)fb->pixels;
    t.stride = fb->rowBytes / 4;
    t.clip = context->clip;
    if (t.clip.xmin < 0)
        t.clip.xmin = 0;
    if (t.clip.ymin < 0)
        t.clip.ymin = 0;
    if (t.clip.xmax > fb->width)
        t.clip.xmax = fb->width;
    if (t.clip.ymax > fb->height)
        t.clip.ymax = fb->height;
    // Red and blue change places and alpha is forced to opaque: 0xFF0000FF, red in the argument,
    // becomes 0xFFFF0000.
    t.colour = 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    if (!t.pixels || Rect_IsEmpty(&context->clip) || t.clip.xmax <= t.clip.xmin || t.clip.ymax <= t.clip.ymin) {
        FrameBuffer_Unlock(fb);
        return;
    }
    int32_t cosA = 0x10000, sinA = 0;
    if (angle) {
        Point v;
        Vec_FromPolar(0x10000, angle, nullptr, &v);
        cosA = v.x;
        sinA = v.y;
    }
    bool utf8 = context->utf8 != 0;
    int64_t space = context->font.spaceWidth;
    // The pen is 16.16 in 64 bits, so a whole-pixel advance times a 16.16 cosine adds on without
    // scaling: an advance of 10 at cosA 0x8000 moves it 5 pixels.
    int64_t penX = (int64_t)x * 65536, penY = (int64_t)y * 65536;
    uint8_t* buffer = nullptr;
    uint32_t bufferSize = 0;
    const uint8_t* p = text;
    const uint8_t* end = text + n;
    while (p < end) {
        const uint8_t* next = Text_NextChar(player, p, utf8);
        if (next <= p || next > end)
            next = end;
        int32_t len = (int32_t)(next - p);
        int64_t advance = 0;
        // Spaces and line breaks advance as the device measuring counts them: a line feed like a
        // space, a carriage return not at all.
        if (p[0] == ' ' || p[0] == 10) {
            advance = space;
        } else if (!utf8 && len == 2 && p[0] == 0x81 && p[1] == 0x40) {
            advance = 2 * space;
        } else if (p[0] != 13) {
            uint16_t code = TextRender_CharCode(p, len, utf8);
            HostCharMetrics m;
            memset(&m, 0, sizeof(m));
            if (HostCall_GetCharacterInfo(player, (uint16_t)context->pixelSize, code, &m)) {
                advance = m.advance;
                // The smallest row that holds the width: 10 columns need (10 + 7) / 8 = 2 bytes at
                // one bit and 40 bytes at 32 bits.
                uint32_t rowMin = m.format == 1 ? (uint32_t)(m.width + 7) / 8 : (uint32_t)m.width * 4;
                uint64_t need = (uint64_t)m.rowBytes * m.height;
                // A glyph whose rows are shorter than its width is skipped.
                bool drawable = (m.format == 1 || m.format == 0x20) && m.width && m.height && m.rowBytes >= rowMin &&
                                need <= 0xFFFF;
                // One buffer serves the whole run and only grows. Its old contents are not needed,
                // so a new block replaces it; if that fails, the glyph is skipped but its advance
                // still counts, and the old block remains for smaller glyphs.
                if (drawable && need > bufferSize) {
                    uint8_t* grown = (uint8_t*)Heap_New((uint32_t)need, host->heap, PLAYER_OBJECT_TAG);
                    if (grown) {
                        Heap_Delete(buffer);
                        buffer = grown;
                        bufferSize = (uint32_t)need;
                    } else {
                        drawable = false;
                    }
                }
                if (drawable) {
                    HostGlyphBitmap bitmap;
                    bitmap.pixels = buffer;
                    bitmap.bufferSize = (uint16_t)need;
                    bitmap.transparent = 0;
                    if (HostCall_GetBitmapInfo(player, (uint16_t)context->pixelSize, code, &bitmap))
                        TextRender_PutGlyph(&t, &m, buffer, bitmap.transparent, penX, penY, cosA, sinA, angle != 0);
                }
            }
        }
        int64_t at = penX >> 16;
        penX += advance * cosA;
        penY += advance * sinA;
        p = next;
        // at is where the character just handled began. Text heading right stops once that lies
        // past the right edge of the clip, and text heading left once it lies past the left edge.
        if (cosA > 0 ? at > t.clip.xmax : at < t.clip.xmin)
            break;
    }
    Heap_Delete(buffer);
    FrameBuffer_Unlock(fb);
}

static void TextRender_Device(TextDrawContext* context, int32_t x, int32_t y, const uint16_t* codes, int32_t count,
                              uint32_t colour, int32_t angle)
{
    HostContext* host = TextDraw_GetHostContext(context);
    if (!host)
        return;
    int32_t n = 0;
    char* bytes = context->utf8 ? Text_Ucs2ToUtf8(host, codes, count, &n) : Text_Ucs2ToDbcs(host, codes, count, &n);
    if (!bytes)
        return;
    EditText* field = context->owner;
    // Done here because this route does not go through TextDraw_GetColorFill, which applies the
    // transform itself.
    if (field && field->cxform.flags)
        colour = Cxform_ApplyColor(&field->cxform, colour);
    if (host->coreFlags & TEXT_DRAW_ENGINE_GLYPHS) {
        TextRender_EngineGlyphs(context, x, y, (const uint8_t*)bytes, n, colour, angle);
    } else {
        HostTextRun run;
        memset(&run, 0, sizeof(run));
        run.text = bytes;
        // The length field is 16 bits wide, so longer text is cut to 65535 bytes instead of
        // letting its length wrap.
        run.length = (uint16_t)(n > 0xFFFF ? 0xFFFF : n);
        run.pixelSize = (uint16_t)context->pixelSize;
        run.x = TextRender_Clamp16(x);
        run.y = TextRender_Clamp16(y);
        const Rect* clip = &context->clip;
        bool none = Rect_IsEmpty(clip);
        run.clipXMin = none ? 0 : TextRender_Clamp16(clip->xmin);
        run.clipXMax = none ? 0 : TextRender_Clamp16(clip->xmax);
        run.clipYMin = none ? 0 : TextRender_Clamp16(clip->ymin);
        run.clipYMax = none ? 0 : TextRender_Clamp16(clip->ymax);
        run.red = (uint8_t)(colour & 0xFF);
        run.green = (uint8_t)((colour >> 8) & 0xFF);
        run.blue = (uint8_t)((colour >> 16) & 0xFF);
        if (angle)
            HostCall_RotateText(context->player, &run, angle);
        else
            HostCall_DrawText(context->player, &run);
    }
    Heap_Delete(bytes);
}

void TextDraw_DrawChars(TextDrawContext* context, int32_t x, int32_t y, const uint16_t* codes, int32_t count,
                        uint32_t colour, int32_t angle)
{
    if (count <= 0 || !codes)
        return;
    // An idle context draws nothing, whereas measuring treats every mode but device as outlines.
    if (context->mode == TEXT_DRAW_DEVICE)
        TextRender_Device(context, x, y, codes, count, colour, angle);
    else if (context->mode == TEXT_DRAW_OUTLINES)
        TextRender_Outlines(context, x, y, codes, count, colour, angle);
}
