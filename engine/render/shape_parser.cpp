// The shape parser (see shape_parser.h).
//
// Every read goes through the cursor, which hands out zeros (and raises the
// corrupt-data error once) for anything outside the movie's bytes, so a
// cut or lying shape can make the parse fail but never read outside them.
#include "render/shape_parser.h"

#include <string.h>

#include "core/heap.h"
#include "core/host_context.h"
#include "core/player.h"
#include "core/player_error.h"
#include "core/pool.h"
#include "core/watchdog.h"
#include "render/bitmap_fill.h"
#include "render/bitmap_tag.h"
#include "render/fill.h"
#include "render/gradient.h"
#include "render/raster.h"
#include "swf/character.h"
#include "swf/dictionary.h"
#include "swf/movie.h"
#include "swf/stage.h"

// Turns the style tables and edge records of one shape into pool-allocated fills, scaled line
// widths and transformed curve segments. ShapeParser_Construct prepares the context once,
// ShapeParser_Begin aims it at a shape, ShapeParser_ReadStyles fills the tables, and
// ShapeParser_ReadRecord then yields one record per call, replacing the tables itself when a
// record carries new ones. The fills are owned by a linked list reached through styleListPtr,
// while the tables merely index them. A style table interrupted by an abort or an unfinished
// bitmap decode puts the cursor back on its count, so that it can be read again.
static Player* Shape_Player(const ShapeParseContext* ctx) { return ctx->cursor.player; }

// Without a player nothing is reported, so callers must still return failure themselves.
static void Shape_Corrupt(ShapeParseContext* ctx)
{
    if (Shape_Player(ctx))
        Player_RaiseFatalError(Shape_Player(ctx), PLAYER_ERR_CORRUPT_SWF);
}

// A position equal to the end is still good: the last byte may have been the last one needed.
static bool Shape_PastEnd(const ShapeParseContext* ctx)
{
    return ctx->cursor.overrun || (int64_t)ctx->cursor.position > SwfCursor_End64(&ctx->cursor);
}

static int64_t Shape_BytesLeft(const ShapeParseContext* ctx)
{
    return SwfCursor_End64(&ctx->cursor) - ctx->cursor.position;
}

// Null without a host context; the table code then behaves as for a failed allocation.
static EngineHeap* Shape_Heap(const ShapeParseContext* ctx)
{
    return ctx->hostContext ? ctx->hostContext->heap : nullptr;
}

// The context points into itself (inline tables, styleListPtr), so it must not be moved or copied
// bytewise after this. Comparing a table pointer with its inline array later tells whether the
// heap owns the table.
void ShapeParser_Construct(ShapeParseContext* ctx, HostContext* hostContext)
{
    memset(ctx, 0, sizeof(*ctx));
    ctx->hostContext = hostContext;
    ctx->fillTable = ctx->inlineFills;
    ctx->lineTable = ctx->inlineLines;
    ctx->fillCapacity = SHAPE_INLINE_STYLES;
    ctx->lineCapacity = SHAPE_INLINE_STYLES;
    ctx->styleListPtr = &ctx->styleList;
    Matrix_Identity(&ctx->matrix);
    Cxform_SetIdentity(&ctx->cxform);
    Stroker_InitDefault(&ctx->stroker);
}

void ShapeParser_Begin(ShapeParseContext* ctx, MovieInstance* movie, uint8_t* data, int32_t position,
                       const Matrix* matrix)
{
    // Has to come before builder.stage is replaced below, since the old fills go back to the pool
    // of the stage still recorded there.
    ShapeParser_ReleaseStyles(ctx);
    SwfCursor_Init(&ctx->cursor, movie, data, position);
    SwfCursor_ResetBits(&ctx->cursor);
    ctx->movie = movie;
    ctx->styleList = nullptr;
    ctx->styleListPtr = &ctx->styleList;
    ctx->matrix = *matrix;
    ctx->ratio = 0;
    ctx->styleBase = 0;
    ctx->fillCount = ctx->lineCount = 0;
    ctx->lineStyle = ctx->fill0 = ctx->fill1 = 0;
    ctx->penX = ctx->penY = 0;
    // The pen starts at 0,0, which the matrix maps to its translation, so no transform is needed.
    ctx->lastX = matrix->tx;
    ctx->lastY = matrix->ty;
    // A caller that wants a colour transform or alpha colours sets them after this call and before
    // the styles are read, because colours are converted while they are read.
    Cxform_SetIdentity(&ctx->cxform);
    Stage* stage = movie ? movie->sprite.stage : nullptr;
    ctx->builder.stage = stage;
    ctx->rasterContext = stage ? &stage->raster : nullptr;
    ctx->hasAlpha = 0;
    // Tables of an earlier parse may still name its (released) fills.
    ctx->fillTable[0] = nullptr;
    ctx->lineTable[0].fill = nullptr;
    ctx->lineTable[0].width = 0;
}

// Makes room for n entries, slot 0 included. Growing drops the old entries instead of copying
// them, so ShapeParser_ReadStyles zeroes the counts first; the fills themselves survive on the
// style list. On failure the inline table is put back, so fillTable never dangles.
bool ShapeParser_ReserveFills(ShapeParseContext* ctx, int32_t n)
{
    if (n <= ctx->fillCapacity)
        return true;
    EngineHeap* heap = Shape_Heap(ctx);
    if (ctx->fillTable != ctx->inlineFills && heap)
        Heap_Free(heap, ctx->fillTable);
    // ShapeParser_ReadStyles asks for at most 65535 + 1 entries, so the 32-bit size cannot
    // overflow.
    ctx->fillTable = heap ? (FillInstance**)Heap_Alloc(heap, (uint32_t)n * sizeof(FillInstance*)) : nullptr;
    if (!ctx->fillTable) {
        ctx->fillTable = ctx->inlineFills;
        ctx->fillCapacity = SHAPE_INLINE_STYLES;
        return false;
    }
    ctx->fillCapacity = n;
    return true;
}

// Same contract as ShapeParser_ReserveFills: old entries are lost, and a failure falls back to the
// inline table.
bool ShapeParser_ReserveLines(ShapeParseContext* ctx, int32_t n)
{
    if (n <= ctx->lineCapacity)
        return true;
    EngineHeap* heap = Shape_Heap(ctx);
    if (ctx->lineTable != ctx->inlineLines && heap)
        Heap_Free(heap, ctx->lineTable);
    ctx->lineTable = heap ? (LineStyleEntry*)Heap_Alloc(heap, (uint32_t)n * sizeof(LineStyleEntry)) : nullptr;
    if (!ctx->lineTable) {
        ctx->lineTable = ctx->inlineLines;
        ctx->lineCapacity = SHAPE_INLINE_STYLES;
        return false;
    }
    ctx->lineCapacity = n;
    return true;
}

// Walks only the context's own list; fills pushed while styleListPtr designated another list are
// not touched. Table entries still name the released fills afterwards and must not be followed.
void ShapeParser_ReleaseStyles(ShapeParseContext* ctx)
{
    Stage* stage = ctx->builder.stage;
    FillInstance* f = ctx->styleList;
    while (f) {
        // Read before the record goes back to the pool, which may reuse its memory.
        FillInstance* next = f->nextInObject;
        Fill_Release(f);
        if (stage)
            Pool_Free(&stage->fillPool, f);
        f = next;
    }
    ctx->styleList = nullptr;
}

void ShapeParser_Destroy(ShapeParseContext* ctx, uint32_t flags)
{
    ShapeParser_ReleaseStyles(ctx);
    EngineHeap* heap = Shape_Heap(ctx);
    if (heap) {
        if (ctx->fillTable != ctx->inlineFills)
            Heap_Free(heap, ctx->fillTable);
        if (ctx->lineTable != ctx->inlineLines)
            Heap_Free(heap, ctx->lineTable);
    }
    // Back to the inline tables, so that a context that is kept can begin another parse without
    // touching the freed ones.
    ctx->fillTable = ctx->inlineFills;
    ctx->lineTable = ctx->inlineLines;
    ctx->fillCapacity = ctx->lineCapacity = SHAPE_INLINE_STYLES;
    if (flags & 1)
        Heap_Delete(ctx);
}

// A fresh fill from the stage's pool, initialised and pushed onto the list
// the context designates; null when the pool has none.
FillInstance* ShapeParser_NewFill(ShapeParseContext* ctx, int32_t depth)
{
    Stage* stage = ctx->builder.stage;
    if (!stage || !ctx->rasterContext)
        return nullptr;
    FillInstance* fill = (FillInstance*)Pool_Alloc(&stage->fillPool);
    if (!fill)
        return nullptr;
    memset(fill, 0, sizeof(*fill));
    Fill_Init(fill, ctx->rasterContext);
    fill->depth = depth;
    // Linked before its style is read, so that a parse failing halfway still releases it with the
    // list. Pushing at the front leaves the list in reverse reading order.
    fill->nextInObject = *ctx->styleListPtr;
    *ctx->styleListPtr = fill;
    return fill;
}

// A solid colour at the cursor through the context's colour transform,
// premultiplied.
static void Shape_ReadSolid(ShapeParseContext* ctx, FillInstance* fill)
{
    uint16_t lanes[4];
    SwfCursor_ReadColor(&ctx->cursor, lanes, ctx->hasAlpha != 0);
    WidePixel w = WidePixel_Make(lanes[0], lanes[1], lanes[2], lanes[3]);
    // The transform works on straight colour, so it must precede the premultiplication.
    if (ctx->cxform.flags)
        Cxform_ApplyWide(&ctx->cxform, &w, 1);
    uint32_t a = WidePixel_Alpha(&w);
    fill->colour = WidePixel_Premultiply(w.ar & 0xFF, (w.gb >> 16) & 0xFF, w.gb & 0xFF, a);
    // Even alpha 254 counts as transparent; otherwise the layers below would be skipped as hidden.
    fill->transparent = a < 255;
}

static void Shape_ReadGradient(ShapeParseContext* ctx, FillInstance* fill, uint8_t type, GradientRecord* g)
{
    memset(g, 0, sizeof(*g));
    fill->kind = FILL_KIND_GRADIENT;
    // From here the fill owns the gradient record, so a later failure needs no separate clean-up.
    fill->flags |= FILL_FLAG_OWNS_DATA;
    fill->data = g;
    fill->colour = WidePixel_Make(0, 0, 255, 255);
    g->type = type;
    SwfCursor_ReadMatrix(&ctx->cursor, &g->gradientMatrix);
    uint32_t count = SwfCursor_ReadU8(&ctx->cursor);
    if (count > GRADIENT_MAX_STOPS) {
        Shape_Corrupt(ctx);
        // Clamped even after the error, to keep the loop inside ratios and colours.
        count = GRADIENT_MAX_STOPS;
    }
    g->stopCount = (uint8_t)count;
    for (uint32_t i = 0; i < count; i++) {
        g->ratios[i] = SwfCursor_ReadU8(&ctx->cursor);
        g->colours[i] = SwfCursor_ReadPackedColor(&ctx->cursor, ctx->hasAlpha != 0);
        // One stop below full alpha makes the whole fill transparent.
        if ((g->colours[i] >> 24) != 255)
            fill->transparent = 1;
    }
    // Without stops the ramp is transparent black: nothing may cover below.
    if (count == 0)
        fill->transparent = 1;
    if (ctx->cxform.flags) {
        Cxform_ApplyStops(&ctx->cxform, &g->stopCount, (uint8_t*)g->colours, 4);
        // The flag is only ever raised here. A stop of alpha 128 lifted to 255 by the transform
        // still counts as transparent, which costs painting the layers below but never hides them
        // wrongly.
        const CxformPair* a = &ctx->cxform.pairs[CXFORM_ALPHA];
        if (a->mul < 256 || a->add < 0)
            fill->transparent = 1;
    }
}

// False means out of memory or a bitmap not ready in this step, and the caller rewinds. An
// unusable character is no failure: it returns true with the red fill. ctx->styleType must be set
// before the call.
bool ShapeParser_ReadBitmapFill(ShapeParseContext* ctx, FillInstance* fill)
{
    // The id and matrix are consumed before any return, so that the next style is read from the
    // right place whatever becomes of this one.
    uint16_t id = SwfCursor_ReadU16(&ctx->cursor);
    Matrix m;
    SwfCursor_ReadMatrix(&ctx->cursor, &m);
    // Anything unusable is drawn opaque red.
    fill->kind = FILL_KIND_SOLID;
    fill->colour = WidePixel_Make(0, 0, 255, 255);
    fill->transparent = 0;
    CharacterRecord* ch = Dict_FindCharacter(ctx->movie, id);
    if (!ch || ch->type != CHAR_BITMAP || ch->state != 0)
        return true;
    EngineHeap* heap = Shape_Heap(ctx);
    BitmapFill* bf = heap ? (BitmapFill*)Heap_Alloc(heap, sizeof(BitmapFill)) : nullptr;
    if (!bf)
        return false;
    memset(bf, 0, sizeof(*bf));
    BitmapRecord* bmp = Character_Bitmap(ch);
    bf->styleType = (uint16_t)(ctx->styleType | BITMAP_FILL_OF_CHARACTER);
    bf->bitmap = bmp;
    bf->bitmapMatrix = m;
    bf->cxform = ctx->cxform;
    fill->kind = FILL_KIND_BITMAP;
    fill->flags |= FILL_FLAG_OWNS_DATA;
    // Attached before decoding, so that an early return leaves the record to the fill.
    fill->data = bf;
    Player* player = Shape_Player(ctx);
    // A bitmap that has data but still holds a jpeg object is passed to the decoder again.
    if (player && (!Bitmap_HasData(bmp) || bmp->jpeg)) {
        BitmapTag_Decode(player, ch);
        if (player->stepState != 0) {
            // Built again in a later step; a decode that is not pending
            // starts over then.
            if (!bmp->jpeg) {
                ch->state = (uint8_t)player->stepState;
                if (!Bitmap_IsLocked(bmp))
                    Bitmap_Destroy(bmp);
            }
            return false;
        }
    }
    return true;
}

// The device matrix applied after the bitmap matrix, inverted: device
// pixels to bitmap pixels, both 16.16. Translations become 16.16 in 64
// bits, so that large offsets neither wrap nor saturate.
static void Shape_DeviceToBitmap(const Matrix* bm, const Matrix* dm, Matrix* out)
{
    // Two 16.16 factors give 32 fraction bits, and the shift brings them back to 16: 2.0 times 0.5
    // is 131072 * 32768 >> 16 = 65536.
    int64_t a = ((int64_t)bm->a * dm->a + (int64_t)bm->b * dm->c) >> 16;
    int64_t b = ((int64_t)bm->a * dm->b + (int64_t)bm->b * dm->d) >> 16;
    int64_t c = ((int64_t)bm->c * dm->a + (int64_t)bm->d * dm->c) >> 16;
    int64_t d = ((int64_t)bm->c * dm->b + (int64_t)bm->d * dm->d) >> 16;
    // Translations are whole units here, so times a 16.16 element they are already 16.16; the
    // device offset is scaled to match, 3 becoming 196608.
    int64_t tx = (int64_t)bm->tx * dm->a + (int64_t)bm->ty * dm->c + (int64_t)dm->tx * 65536;
    int64_t ty = (int64_t)bm->tx * dm->b + (int64_t)bm->ty * dm->d + (int64_t)dm->ty * 65536;
    double det = (double)a * (double)d - (double)b * (double)c;
    // A mapping collapsed to a line or point has no inverse; the zero matrix sends every device
    // pixel to bitmap position 0.
    if (det == 0) {
        memset(out, 0, sizeof(*out));
        return;
    }
    // Elements in 16.16: the inverse of a 16.16 matrix is adj * 2^32 / det.
    double k = 4294967296.0 / det;
    // For a scale of 20, a and d are 1310720 and ia is 2^32 / 1310720 = 3276.8, which is 0.05 in
    // 16.16.
    double ia = (double)d * k, ib = -(double)b * k, ic = -(double)c * k, id = (double)a * k;
    // The inverse's offset is the negated offset run through the inverse elements; the product has
    // 32 fraction bits, hence the division.
    double itx = -((double)tx * ia + (double)ty * ic) / 65536.0;
    double ity = -((double)tx * ib + (double)ty * id) / 65536.0;
    double v[6] = {ia, ib, ic, id, itx, ity};
    int32_t r[6];
    for (int i = 0; i < 6; i++) {
        // Rounds half away from zero (3276.8 becomes 3277), then clamps, as converting an
        // out-of-range double to int32_t is undefined. The lower limit is -0x7FFFFFFF, so that
        // Shape_SnapUnit can negate the result without overflow.
        double x = v[i] < 0 ? v[i] - 0.5 : v[i] + 0.5;
        r[i] = x >= 2147483647.0 ? 0x7FFFFFFF : (x <= -2147483647.0 ? -0x7FFFFFFF : (int32_t)x);
    }
    out->a = r[0];
    out->b = r[1];
    out->c = r[2];
    out->d = r[3];
    out->tx = r[4];
    out->ty = r[5];
}

// Magnitudes 65281 to 65791 become exactly 65536 and keep their sign, so mirrored bitmaps snap
// too; 65280 stays as it is.
static inline int32_t Shape_SnapUnit(int32_t v)
{
    int32_t mag = v < 0 ? -v : v;
    if (mag - 65536 > -256 && mag - 65536 < 256)
        return v > 0 ? 65536 : -65536;
    return v;
}

// Needs the fill's kind and data complete and the context's matrix final, because the inverse
// mapping is computed from them once. Without a raster context the fill is left unbuilt.
void ShapeParser_PrepareStyle(ShapeParseContext* ctx, FillInstance* fill)
{
    RasterContext* rc = ctx->rasterContext;
    if (!rc)
        return;
    if (fill->kind == FILL_KIND_GRADIENT && fill->data) {
        GradientRecord* g = (GradientRecord*)fill->data;
        Matrix device, gm = g->gradientMatrix, both;
        Raster_MatrixToPixels(rc, &ctx->matrix, &device);
        // Translations in 24.8, as the samplers' positions.
        gm.tx = (int32_t)((uint32_t)gm.tx << 8);
        // Shifted as unsigned, since a negative offset may be shifted here; offsets too large for
        // 24 bits wrap.
        gm.ty = (int32_t)((uint32_t)gm.ty << 8);
        device.tx = (int32_t)((uint32_t)device.tx << 8);
        device.ty = (int32_t)((uint32_t)device.ty << 8);
        // Gradient matrix first, device matrix second; the inverse then leads from device
        // positions back into gradient space.
        Matrix_Concat(&gm, &device, &both);
        Matrix_Invert(&both, &g->deviceToGradient);
    } else if (fill->kind == FILL_KIND_BITMAP && fill->data) {
        BitmapFill* bf = (BitmapFill*)fill->data;
        Matrix device;
        Raster_MatrixToPixels(rc, &ctx->matrix, &device);
        Matrix* inv = &bf->deviceToBitmap;
        Shape_DeviceToBitmap(&bf->bitmapMatrix, &device, inv);
        // A pixel-for-pixel mapping within 1/256 is made exact, so that it
        // copies rows rather than stepping through them.
        if (inv->b == 0 && inv->c == 0) {
            // Both axes snap or neither does: with a at 65500 and d at 131072 the matrix stays
            // untouched.
            int32_t sa = Shape_SnapUnit(inv->a), sd = Shape_SnapUnit(inv->d);
            if ((sa == 65536 || sa == -65536) && (sd == 65536 || sd == -65536)) {
                inv->a = sa;
                inv->d = sd;
            }
        }
        const CxformPair* pa = &ctx->cxform.pairs[CXFORM_ALPHA];
        fill->transparent = bf->bitmap->hasAlpha || (ctx->cxform.flags && (pa->mul < 256 || pa->add < 0));
        if (!Bitmap_HasData(bf->bitmap)) {
            // The record is freed here, so data and the ownership flag must be cleared with it, or
            // the fill would still own freed memory.
            Heap_Free(Shape_Heap(ctx), bf);
            fill->data = nullptr;
            fill->flags &= ~FILL_FLAG_OWNS_DATA;
            fill->kind = FILL_KIND_SOLID;
            fill->colour = WidePixel_Make(0, 0, 255, 255);
            fill->transparent = 0;
        }
    }
    // Comes last, so that it sees the final kind, including a bitmap turned into a solid fill.
    Fill_Build(fill);
}

// Writes count only on success. A count of 0 is accepted even with no bytes left.
bool ShapeParser_ReadStyleCount(ShapeParseContext* ctx, int32_t* count)
{
    int32_t n = SwfCursor_ReadU8(&ctx->cursor);
    // 0xFF announces a 16-bit count: the bytes FF 2C 01 mean 300.
    if (n == 0xFF)
        n = SwfCursor_ReadU16(&ctx->cursor);
    // Every style takes at least one byte: a count beyond the bytes left is
    // corrupt, and is refused before any table is reserved for it.
    if (Shape_PastEnd(ctx) || n > Shape_BytesLeft(ctx)) {
        Shape_Corrupt(ctx);
        return false;
    }
    *count = n;
    return true;
}

// Reads the fill styles, the line styles and the index widths, in that order. After a false return
// the tables hold just the entries counted so far, and the fills made stay on the style list.
bool ShapeParser_ReadStyles(ShapeParseContext* ctx)
{
    Player* player = Shape_Player(ctx);
    int32_t start = ctx->cursor.position;
    int32_t count;
    ctx->fillCount = ctx->lineCount = 0;
    if (!ShapeParser_ReadStyleCount(ctx, &count))
        return false;
    // One more than the count, because index 0 in a record means no style.
    if (!ShapeParser_ReserveFills(ctx, count + 1))
        return false;
    ctx->fillTable[0] = nullptr;
    for (int32_t i = 1; i <= count; i++) {
        FillInstance* fill = ShapeParser_NewFill(ctx, ctx->styleBase + i);
        if (!fill)
            return false;
        ctx->fillTable[i] = fill;
        // Raised entry by entry, so that a table cut short never counts an unset slot.
        ctx->fillCount = i;
        uint8_t type = SwfCursor_ReadU8(&ctx->cursor);
        if (type & 0x10) {
            // rasterContext cannot be null here, as ShapeParser_NewFill would have failed without
            // it.
            GradientRecord* g = (GradientRecord*)Pool_Alloc(&ctx->rasterContext->pools[RASTER_POOL_GRADIENTS]);
            if (!g)
                return false;
            Shape_ReadGradient(ctx, fill, type, g);
        } else if (type & 0x40) {
            ctx->styleType = type;
            if (!ShapeParser_ReadBitmapFill(ctx, fill)) {
                // Back to the fill count, not to this style: a later attempt reads the whole table
                // again.
                ctx->cursor.position = start;
                SwfCursor_ResetBits(&ctx->cursor);
                return false;
            }
        } else {
            Shape_ReadSolid(ctx, fill);
        }
        if (player && player->dead)
            return false;
        // Checked before the style is prepared, so that one made up of the cursor's zeros is not
        // built.
        if (Shape_PastEnd(ctx)) {
            Shape_Corrupt(ctx);
            return false;
        }
        ShapeParser_PrepareStyle(ctx, fill);
        if (player && Player_CheckAbortWord(player, 1)) {
            ctx->cursor.position = start;
            SwfCursor_ResetBits(&ctx->cursor);
            return false;
        }
    }

    int32_t lines;
    if (!ShapeParser_ReadStyleCount(ctx, &lines))
        return false;
    if (!ShapeParser_ReserveLines(ctx, lines + 1))
        return false;
    ctx->lineTable[0].fill = nullptr;
    ctx->lineTable[0].width = 0;
    for (int32_t j = 1; j <= lines; j++) {
        FillInstance* fill = ShapeParser_NewFill(ctx, ctx->styleBase + count + j);
        if (!fill)
            return false;
        ctx->lineTable[j].fill = fill;
        ctx->lineCount = j;
        int32_t width = SwfCursor_ReadU16(&ctx->cursor);
        // Scaled by the same matrix as the edge points, so width and outline share one space.
        ctx->lineTable[j].width = Matrix_ScaleLength(&ctx->matrix, width);
        Shape_ReadSolid(ctx, fill);
        ShapeParser_PrepareStyle(ctx, fill);
        if (Shape_PastEnd(ctx)) {
            Shape_Corrupt(ctx);
            return false;
        }
    }
    uint8_t bits = SwfCursor_ReadU8(&ctx->cursor);
    if (Shape_PastEnd(ctx)) {
        Shape_Corrupt(ctx);
        return false;
    }
    // Bits per style index in the following records: 0x21 means 2 bits for a fill and 1 for a
    // line.
    ctx->fillBits = bits >> 4;
    ctx->lineBits = bits & 0xF;
    return true;
}

// Replaces every fill style by a single clip layer and drops the line fills, so that the shape
// only marks out an area. It works on the current tables, so it must follow ShapeParser_ReadStyles
// and be repeated once a record has brought new ones. If the pool has no record, the fill entries
// become null.
void ShapeParser_UseClipLayer(ShapeParseContext* ctx)
{
    Stage* stage = ctx->builder.stage;
    FillInstance* clip = nullptr;
    if (stage && ctx->rasterContext) {
        clip = (FillInstance*)Pool_Alloc(&stage->fillPool);
        if (clip) {
            memset(clip, 0, sizeof(*clip));
            Fill_InitClipLayer(clip, ctx->rasterContext);
            clip->nextInObject = *ctx->styleListPtr;
            *ctx->styleListPtr = clip;
        }
    }
    for (int32_t i = 1; i <= ctx->fillCount; i++)
        ctx->fillTable[i] = clip;
    for (int32_t j = 1; j <= ctx->lineCount; j++)
        ctx->lineTable[j].fill = nullptr;
}

// Callers pass the absolute pen position instead of a delta, so rounding errors do not add up
// along an outline.
static inline void Shape_Transform(const ShapeParseContext* ctx, int32_t x, int32_t y, int32_t* ox, int32_t* oy)
{
    Point p = {x, y}, q;
    Matrix_TransformPoint(&ctx->matrix, &p, &q);
    *ox = q.x;
    *oy = q.y;
}

// Fills out only for SHAPE_RECORD_EDGE. A style change returns its non-zero flags, with the new
// state in the context. SHAPE_RECORD_END stands for the end of the shape as well as for a failed
// style table or a bad index.
int32_t ShapeParser_ReadRecord(ShapeParseContext* ctx, CurveSegment* out)
{
    SwfCursor* c = &ctx->cursor;
    if (SwfCursor_ReadFlag(c)) {
        // Reuses the previous transformed end point, so that consecutive edges meet exactly.
        out->x0 = ctx->lastX;
        out->y0 = ctx->lastY;
        if (SwfCursor_ReadFlag(c)) {
            // The 4-bit field stores the width less 2, giving deltas of 2 to 17 bits.
            int32_t n = (int32_t)SwfCursor_ReadBits(c, 4) + 2;
            int32_t dx = 0, dy = 0;
            // A set bit means both deltas follow; otherwise a second bit chooses a vertical line
            // (dy only) or a horizontal one (dx only).
            if (SwfCursor_ReadFlag(c)) {
                dx = SwfCursor_ReadSignedBits(c, n);
                dy = SwfCursor_ReadSignedBits(c, n);
            } else if (SwfCursor_ReadFlag(c)) {
                dy = SwfCursor_ReadSignedBits(c, n);
            } else {
                dx = SwfCursor_ReadSignedBits(c, n);
            }
            // Added as unsigned, so that hostile or huge deltas wrap instead of overflowing a
            // signed int.
            ctx->penX = (int32_t)((uint32_t)ctx->penX + (uint32_t)dx);
            ctx->penY = (int32_t)((uint32_t)ctx->penY + (uint32_t)dy);
            Shape_Transform(ctx, ctx->penX, ctx->penY, &out->x1, &out->y1);
            // A line gets its midpoint as control point, so it is also a valid quadratic. The sum
            // is 64-bit because two large coordinates could overflow 32.
            out->cx = (int32_t)(((int64_t)out->x0 + out->x1) >> 1);
            out->cy = (int32_t)(((int64_t)out->y0 + out->y1) >> 1);
            out->isLine = 1;
        } else {
            int32_t n = (int32_t)SwfCursor_ReadBits(c, 4) + 2;
            int32_t cdx = SwfCursor_ReadSignedBits(c, n);
            int32_t cdy = SwfCursor_ReadSignedBits(c, n);
            int32_t adx = SwfCursor_ReadSignedBits(c, n);
            int32_t ady = SwfCursor_ReadSignedBits(c, n);
            // The control point is relative to the pen and the end point to the control point:
            // from 0, cdx 10 and adx 5 give a control at 10 and an end at 15.
            ctx->penX = (int32_t)((uint32_t)ctx->penX + (uint32_t)cdx);
            ctx->penY = (int32_t)((uint32_t)ctx->penY + (uint32_t)cdy);
            Shape_Transform(ctx, ctx->penX, ctx->penY, &out->cx, &out->cy);
            ctx->penX = (int32_t)((uint32_t)ctx->penX + (uint32_t)adx);
            ctx->penY = (int32_t)((uint32_t)ctx->penY + (uint32_t)ady);
            Shape_Transform(ctx, ctx->penX, ctx->penY, &out->x1, &out->y1);
            out->isLine = 0;
        }
        ctx->lastX = out->x1;
        ctx->lastY = out->y1;
        return SHAPE_RECORD_EDGE;
    }
    int32_t flags = (int32_t)SwfCursor_ReadBits(c, 5);
    if (flags == 0)
        return SHAPE_RECORD_END;
    if (flags & SHAPE_FLAG_MOVE) {
        int32_t m = (int32_t)SwfCursor_ReadBits(c, 5);
        // A move is absolute from the shape's origin, unlike the edge deltas, so the old pen
        // position is overwritten.
        ctx->penX = SwfCursor_ReadSignedBits(c, m);
        ctx->penY = SwfCursor_ReadSignedBits(c, m);
        Shape_Transform(ctx, ctx->penX, ctx->penY, &ctx->lastX, &ctx->lastY);
    }
    // The indices precede any new tables in the data, so they are read with the old widths.
    if (flags & SHAPE_FLAG_FILL0)
        ctx->fill0 = (int32_t)SwfCursor_ReadBits(c, ctx->fillBits);
    if (flags & SHAPE_FLAG_FILL1)
        ctx->fill1 = (int32_t)SwfCursor_ReadBits(c, ctx->fillBits);
    if (flags & SHAPE_FLAG_LINE)
        ctx->lineStyle = (int32_t)SwfCursor_ReadBits(c, ctx->lineBits);
    if (flags & SHAPE_FLAG_NEW_STYLES) {
        // Must come before ShapeParser_ReadStyles zeroes the counts. It lifts the new styles above
        // the old: after 3 fills and 2 lines at base 0, the next fill has depth 6.
        ctx->styleBase += ctx->fillCount + ctx->lineCount;
        // Style tables are read bytewise, so the bit reader is aligned before them and restarted
        // after them.
        SwfCursor_Realign(c);
        bool ok = ShapeParser_ReadStyles(ctx);
        SwfCursor_ResetBits(c);
        if (!ok)
            return SHAPE_RECORD_END;
    }
    // Also catches indices kept from earlier records: fill1 still at 5 after a new table of 3
    // fills is corrupt. Passing this check keeps later lookups inside the counted entries.
    if (ctx->fill0 > ctx->fillCount || ctx->fill1 > ctx->fillCount || ctx->lineStyle > ctx->lineCount) {
        ctx->fill0 = ctx->fill1 = ctx->lineStyle = 0;
        Shape_Corrupt(ctx);
        return SHAPE_RECORD_END;
    }
    return flags;
}
