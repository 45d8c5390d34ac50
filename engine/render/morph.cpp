// Morph shapes (see morph.h).
//
// The start edges drive everything: their style changes pick the fills and
// strokes, and each start edge takes the next edge of the end list for its
// other shape. The end list only moves the pen; when it has no edge to give
// (it ended, or gave a move and then no edge) the start edge stands alone,
// so a short end list draws the same every time.
#include "render/morph.h"

#include <string.h>

#include "core/player.h"
#include "core/player_error.h"
#include "core/pool.h"
#include "core/watchdog.h"
#include "render/bitmap_fill.h"
#include "render/cxform.h"
#include "render/display_render.h"
#include "render/edge_builder.h"
#include "render/fill.h"
#include "render/gradient.h"
#include "render/object_edges.h"
#include "render/raster.h"
#include "render/shape_parser.h"
#include "render/stroker.h"
#include "swf/display.h"
#include "swf/movie.h"
#include "swf/stage.h"

// The int32 ends are widened before subtracting, and adding 0x8000 rounds the product to nearest.
// From 100 to 200 at 32768: 100 * 32768 + 32768 = 3309568, shifted right by 16 gives 50, so the
// result is 150. At t = 0 the step is 0 and at 65536 it is the whole difference, so both ends come
// out exactly.
int32_t Morph_Lerp(int32_t a, int32_t b, int32_t t)
{
    int64_t d = (int64_t)b - a;
    // |d| < 2^32 and t < 2^17: the product fits; >> of a negative value is
    // an arithmetic shift in every compiler this builds with.
    int64_t step = (d * t + 0x8000) >> 16;
    // A t outside 0 to 65536 extrapolates and may leave the 32-bit range; the low 32 bits are
    // kept.
    return (int32_t)(uint32_t)((uint64_t)(int64_t)a + (uint64_t)step);
}

// The four sides move independently and an empty rect gets no special treatment: whatever numbers
// it holds are interpolated like the others.
void Rect_Lerp(const Rect* start, const Rect* end, int32_t t, Rect* out)
{
    out->xmin = Morph_Lerp(start->xmin, end->xmin, t);
    out->xmax = Morph_Lerp(start->xmax, end->xmax, t);
    out->ymin = Morph_Lerp(start->ymin, end->ymin, t);
    out->ymax = Morph_Lerp(start->ymax, end->ymax, t);
}

// The six terms are interpolated one by one, not as an angle and a scale. If a goes from 65536 to
// -65536, it is 0 at ratio 32768, so a half turn shrinks to nothing midway instead of rotating.
void Matrix_Lerp(const Matrix* start, const Matrix* end, int32_t t, Matrix* out)
{
    out->a = Morph_Lerp(start->a, end->a, t);
    out->b = Morph_Lerp(start->b, end->b, t);
    out->c = Morph_Lerp(start->c, end->c, t);
    out->d = Morph_Lerp(start->d, end->d, t);
    out->tx = Morph_Lerp(start->tx, end->tx, t);
    out->ty = Morph_Lerp(start->ty, end->ty, t);
}

// The two lanes are split before interpolating so that a borrow or carry in the low lane can't
// reach the high one. From 0x00FF0000 to 0x000000FF at 32768, both lanes give 128, so the result
// is 0x00800080. Lanes are taken as unsigned, 0 to 65535.
static uint32_t Morph_LerpLanes(uint32_t a, uint32_t b, int32_t t)
{
    uint32_t lo = (uint32_t)Morph_Lerp((int32_t)(a & 0xFFFF), (int32_t)(b & 0xFFFF), t) & 0xFFFF;
    uint32_t hi = (uint32_t)Morph_Lerp((int32_t)(a >> 16), (int32_t)(b >> 16), t) & 0xFFFF;
    return hi << 16 | lo;
}

void WidePixel_Lerp(const WidePixel* start, const WidePixel* end, int32_t t, WidePixel* out)
{
    out->gb = Morph_LerpLanes(start->gb, end->gb, t);
    out->ar = Morph_LerpLanes(start->ar, end->ar, t);
}

uint32_t Color_Lerp(uint32_t start, uint32_t end, int32_t t)
{
    // Clamping keeps a byte from extrapolating past its range and wrapping under the mask below:
    // 100 to 200 at t = 131072 would give 300, which masks to 44.
    if (t < 1)
        return start;
    if (t > 65535)
        return end;
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        uint32_t v = (uint32_t)Morph_Lerp((int32_t)((start >> s) & 0xFF), (int32_t)((end >> s) & 0xFF), t);
        out |= (v & 0xFF) << s;
    }
    return out;
}

// --- styles ---

static void Morph_Corrupt(Player* player)
{
    if (player)
        Player_RaiseFatalError(player, PLAYER_ERR_CORRUPT_SWF);
}

// A position equal to the end is valid, since the last byte may just have been consumed: with an
// end of 100, position 100 passes and 101 doesn't.
static bool Morph_PastEnd(const SwfCursor* c)
{
    return c->overrun || (int64_t)c->position > SwfCursor_End64(c);
}

// Start and end RGBA at the ratio, through the colour transform,
// premultiplied.
static void Morph_ReadSolid(ShapeParseContext* ctx, FillInstance* fill)
{
    // The start colour precedes the end colour in the data, so the two reads can't be swapped.
    uint16_t s[4], e[4];
    SwfCursor_ReadColor(&ctx->cursor, s, true);
    SwfCursor_ReadColor(&ctx->cursor, e, true);
    WidePixel ws = WidePixel_Make(s[0], s[1], s[2], s[3]);
    WidePixel we = WidePixel_Make(e[0], e[1], e[2], e[3]);
    WidePixel w;
    WidePixel_Lerp(&ws, &we, ctx->ratio, &w);
    // The transform runs on the interpolated colour while it is still unpremultiplied; multiplying
    // by alpha first would scale the colour channels by an alpha the transform may yet change.
    if (ctx->cxform.flags)
        Cxform_ApplyWide(&ctx->cxform, &w, 1);
    // Alpha is taken after the transform, so a fade that comes only from the transform marks the
    // fill transparent too.
    uint32_t a = WidePixel_Alpha(&w);
    fill->colour = WidePixel_Premultiply(w.ar & 0xFF, (w.gb >> 16) & 0xFF, w.gb & 0xFF, a);
    fill->transparent = a < 255;
}

static void Morph_ReadGradient(ShapeParseContext* ctx, FillInstance* fill, uint8_t type, GradientRecord* g)
{
    // Zeroed first, so that stops beyond the count and fields not set below hold zero.
    memset(g, 0, sizeof(*g));
    fill->kind = FILL_KIND_GRADIENT;
    // The caller took g from the gradient pool; the flag and the pointer are set together, before
    // the reads that may fail, so the record is already attached to the fill if parsing stops.
    fill->flags |= FILL_FLAG_OWNS_DATA;
    fill->data = g;
    fill->colour = WidePixel_Make(0, 0, 255, 255);
    g->type = type;
    Matrix ms, me;
    SwfCursor_ReadMatrix(&ctx->cursor, &ms);
    SwfCursor_ReadMatrix(&ctx->cursor, &me);
    Matrix_Lerp(&ms, &me, ctx->ratio, &g->gradientMatrix);
    uint32_t count = SwfCursor_ReadU8(&ctx->cursor);
    // Clamping keeps the loop inside the ratio and colour arrays even though the error has been
    // raised; ShapeParser_ReadMorphStyles then tests player->dead before it goes on.
    if (count > GRADIENT_MAX_STOPS) {
        Morph_Corrupt(ctx->cursor.player);
        count = GRADIENT_MAX_STOPS;
    }
    g->stopCount = (uint8_t)count;
    for (uint32_t i = 0; i < count; i++) {
        // A stop is stored as start ratio, start colour, end ratio, end colour. The reads are
        // separate statements because C++ doesn't fix the order in which call arguments are
        // evaluated.
        int32_t r0 = SwfCursor_ReadU8(&ctx->cursor);
        uint32_t c0 = SwfCursor_ReadPackedColor(&ctx->cursor, true);
        int32_t r1 = SwfCursor_ReadU8(&ctx->cursor);
        uint32_t c1 = SwfCursor_ReadPackedColor(&ctx->cursor, true);
        g->ratios[i] = (uint8_t)Morph_Lerp(r0, r1, ctx->ratio);
        g->colours[i] = Color_Lerp(c0, c1, ctx->ratio);
        // Both ends are tested, not the interpolated colour, so the mark errs towards transparent:
        // alpha 128 to 255 at ratio 65535 rounds to 255, yet the fill is still marked.
        if ((c0 >> 24) != 255 || (c1 >> 24) != 255)
            fill->transparent = 1;
    }
    // With no stops the loop never ran, so the mark has to be set here.
    if (count == 0)
        fill->transparent = 1;
    if (ctx->cxform.flags) {
        Cxform_ApplyStops(&ctx->cxform, &g->stopCount, (uint8_t*)g->colours, 4);
        const CxformPair* a = &ctx->cxform.pairs[CXFORM_ALPHA];
        // A multiplier below 256 or a negative offset can lower an opaque stop's alpha, so the
        // transform alone is enough to mark the fill.
        if (a->mul < 256 || a->add < 0)
            fill->transparent = 1;
    }
}

bool ShapeParser_ReadMorphStyles(ShapeParseContext* ctx)
{
    Player* player = ctx->cursor.player;
    // Kept so that a bitmap fill that can't be read, or an abort, can put the cursor back at the
    // start of the arrays.
    int32_t start = ctx->cursor.position;
    int32_t count;
    // Cleared before anything can fail, so that an early return doesn't leave the counts of an
    // earlier array.
    ctx->fillCount = ctx->lineCount = 0;
    if (!ShapeParser_ReadStyleCount(ctx, &count))
        return false;
    // One slot more than the count: index 0 means no fill, and the styles read here are numbered
    // from 1.
    if (!ShapeParser_ReserveFills(ctx, count + 1))
        return false;
    ctx->fillTable[0] = nullptr;
    for (int32_t i = 1; i <= count; i++) {
        FillInstance* fill = ShapeParser_NewFill(ctx, ctx->styleBase + i);
        if (!fill)
            return false;
        ctx->fillTable[i] = fill;
        // Raised only once the slot is filled, so fillCount never covers an unset entry.
        ctx->fillCount = i;
        uint8_t type = SwfCursor_ReadU8(&ctx->cursor);
        // The gradient bit is tested before the bitmap bit, and a type with neither is read as a
        // solid colour.
        if (type & 0x10) {
            GradientRecord* g = (GradientRecord*)Pool_Alloc(&ctx->rasterContext->pools[RASTER_POOL_GRADIENTS]);
            if (!g)
                return false;
            Morph_ReadGradient(ctx, fill, type, g);
        } else if (type & 0x40) {
            // The id and the start matrix are the shapes' bitmap fill; the
            // end matrix follows.
            ctx->styleType = type;
            if (!ShapeParser_ReadBitmapFill(ctx, fill)) {
                ctx->cursor.position = start;
                SwfCursor_ResetBits(&ctx->cursor);
                return false;
            }
            Matrix end;
            // Read before the kind is tested, because the matrix is in the data whether or not the
            // fill ended up as a bitmap; skipping it would put the next entry out of step.
            SwfCursor_ReadMatrix(&ctx->cursor, &end);
            if (fill->kind == FILL_KIND_BITMAP && fill->data) {
                BitmapFill* bf = (BitmapFill*)fill->data;
                Matrix startMatrix = bf->bitmapMatrix;
                Matrix_Lerp(&startMatrix, &end, ctx->ratio, &bf->bitmapMatrix);
            }
        } else {
            Morph_ReadSolid(ctx, fill);
        }
        if (player && player->dead)
            return false;
        // Tested after each entry, so that a count larger than the data holds stops at the end of
        // the data instead of making styles from whatever lies beyond.
        if (Morph_PastEnd(&ctx->cursor)) {
            Morph_Corrupt(player);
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
    // Slot 0 is the "no line" style: its null fill is what keeps Render_BuildMorphEdges from
    // starting a stroke.
    ctx->lineTable[0].fill = nullptr;
    ctx->lineTable[0].width = 0;
    for (int32_t j = 1; j <= lines; j++) {
        FillInstance* fill = ShapeParser_NewFill(ctx, ctx->styleBase + count + j);
        if (!fill)
            return false;
        ctx->lineTable[j].fill = fill;
        ctx->lineCount = j;
        int32_t w0 = SwfCursor_ReadU16(&ctx->cursor);
        int32_t w1 = SwfCursor_ReadU16(&ctx->cursor);
        // Both widths come first, then both colours. Widths 20 and 60 at ratio 32768 give 40,
        // which is then scaled by the matrix. The mask keeps the value in 16 bits if the ratio
        // lies out of range.
        int32_t width = (int32_t)((uint32_t)Morph_Lerp(w0, w1, ctx->ratio) & 0xFFFF);
        ctx->lineTable[j].width = Matrix_ScaleLength(&ctx->matrix, width);
        Morph_ReadSolid(ctx, fill);
        ShapeParser_PrepareStyle(ctx, fill);
        if (Morph_PastEnd(&ctx->cursor)) {
            Morph_Corrupt(player);
            return false;
        }
    }
    return true;
}

// --- edges ---

// The next record of the end edges: SHAPE_RECORD_EDGE with the segment, a
// move (SHAPE_FLAG_MOVE, the pen moved) or SHAPE_RECORD_END. Style indices
// are skipped: the start edges own the styles. A new-styles record cannot
// belong to an end shape and ends the list as corrupt.
static int32_t Morph_ReadEndRecord(ShapeParseContext* ctx, CurveSegment* out, bool* corrupt)
{
    SwfCursor* c = &ctx->cursor;
    if (SwfCursor_ReadFlag(c)) {
        // Two positions are kept: penX and penY in the shape's own units, lastX and lastY after
        // the matrix. The pen adds up the deltas and the whole point is transformed each time, so
        // rounding in the matrix doesn't pile up along the outline.
        out->x0 = ctx->lastX;
        out->y0 = ctx->lastY;
        Point p, q;
        if (SwfCursor_ReadFlag(c)) {
            // The stored size is 2 less than the real one, so a delta has 2 to 17 bits.
            int32_t n = (int32_t)SwfCursor_ReadBits(c, 4) + 2;
            int32_t dx = 0, dy = 0;
            // The first flag says both deltas follow; without it a second flag picks a vertical
            // line (dy only) or a horizontal one (dx only).
            if (SwfCursor_ReadFlag(c)) {
                dx = SwfCursor_ReadSignedBits(c, n);
                dy = SwfCursor_ReadSignedBits(c, n);
            } else if (SwfCursor_ReadFlag(c)) {
                dy = SwfCursor_ReadSignedBits(c, n);
            } else {
                dx = SwfCursor_ReadSignedBits(c, n);
            }
            // Added as unsigned, so that extreme deltas wrap instead of overflowing a signed
            // integer, which is undefined.
            ctx->penX = (int32_t)((uint32_t)ctx->penX + (uint32_t)dx);
            ctx->penY = (int32_t)((uint32_t)ctx->penY + (uint32_t)dy);
            p = {ctx->penX, ctx->penY};
            Matrix_TransformPoint(&ctx->matrix, &p, &q);
            out->x1 = q.x;
            out->y1 = q.y;
            // A line gets its midpoint as control point, so it can be interpolated against a
            // curve. The sum is taken in 64 bits: two large coordinates could overflow 32.
            out->cx = (int32_t)(((int64_t)out->x0 + out->x1) >> 1);
            out->cy = (int32_t)(((int64_t)out->y0 + out->y1) >> 1);
            out->isLine = 1;
        } else {
            int32_t n = (int32_t)SwfCursor_ReadBits(c, 4) + 2;
            int32_t cdx = SwfCursor_ReadSignedBits(c, n);
            int32_t cdy = SwfCursor_ReadSignedBits(c, n);
            int32_t adx = SwfCursor_ReadSignedBits(c, n);
            int32_t ady = SwfCursor_ReadSignedBits(c, n);
            // The control point is relative to the pen and the end point relative to the control
            // point: from x = 0, deltas 30 and 20 put the control at 30 and the end at 50.
            ctx->penX = (int32_t)((uint32_t)ctx->penX + (uint32_t)cdx);
            ctx->penY = (int32_t)((uint32_t)ctx->penY + (uint32_t)cdy);
            p = {ctx->penX, ctx->penY};
            Matrix_TransformPoint(&ctx->matrix, &p, &q);
            out->cx = q.x;
            out->cy = q.y;
            ctx->penX = (int32_t)((uint32_t)ctx->penX + (uint32_t)adx);
            ctx->penY = (int32_t)((uint32_t)ctx->penY + (uint32_t)ady);
            p = {ctx->penX, ctx->penY};
            Matrix_TransformPoint(&ctx->matrix, &p, &q);
            out->x1 = q.x;
            out->y1 = q.y;
            out->isLine = 0;
        }
        // The transformed end becomes the next segment's start, so neighbouring segments share
        // exactly the same point.
        ctx->lastX = out->x1;
        ctx->lastY = out->y1;
        return SHAPE_RECORD_EDGE;
    }
    int32_t flags = (int32_t)SwfCursor_ReadBits(c, 5);
    if (flags == 0)
        return SHAPE_RECORD_END;
    if (flags & SHAPE_FLAG_NEW_STYLES) {
        *corrupt = true;
        return SHAPE_RECORD_END;
    }
    if (flags & SHAPE_FLAG_MOVE) {
        int32_t m = (int32_t)SwfCursor_ReadBits(c, 5);
        // A move holds an absolute position in shape units, so it replaces the pen instead of
        // adding to it.
        ctx->penX = SwfCursor_ReadSignedBits(c, m);
        ctx->penY = SwfCursor_ReadSignedBits(c, m);
        Point p = {ctx->penX, ctx->penY}, q;
        Matrix_TransformPoint(&ctx->matrix, &p, &q);
        ctx->lastX = q.x;
        ctx->lastY = q.y;
    }
    // The indices go unused, but their bits must be consumed or the next record would start at the
    // wrong bit. The widths are those of the end list's own header byte.
    if (flags & SHAPE_FLAG_FILL0)
        (void)SwfCursor_ReadBits(c, ctx->fillBits);
    if (flags & SHAPE_FLAG_FILL1)
        (void)SwfCursor_ReadBits(c, ctx->fillBits);
    if (flags & SHAPE_FLAG_LINE)
        (void)SwfCursor_ReadBits(c, ctx->lineBits);
    // Also returned for a style change without a move; the caller only tells an edge, the end and
    // anything else apart.
    return SHAPE_FLAG_MOVE;
}

static void Morph_LerpSegment(const CurveSegment* a, const CurveSegment* b, int32_t t, CurveSegment* out)
{
    out->x0 = Morph_Lerp(a->x0, b->x0, t);
    out->y0 = Morph_Lerp(a->y0, b->y0, t);
    out->cx = Morph_Lerp(a->cx, b->cx, t);
    out->cy = Morph_Lerp(a->cy, b->cy, t);
    out->x1 = Morph_Lerp(a->x1, b->x1, t);
    out->y1 = Morph_Lerp(a->y1, b->y1, t);
    // A straight segment's control point is its midpoint: a line and a
    // curve make a curve.
    out->isLine = a->isLine && b->isLine;
}

bool Render_BuildMorphEdges(ShapeParseContext* ctx, const Rect* deviceBounds)
{
    Stage* stage = ctx->builder.stage;
    RasterContext* rc = ctx->rasterContext;
    Player* player = stage ? stage->player : nullptr;
    DisplayNode* node = ctx->node;
    if (!stage || !rc || !rc->target || !player || !node)
        return false;
    // Both builders write straight into the node's cached lists, so a build that stops early
    // leaves partial lists there until they are freed.
    ShapeEdge** edges = (ShapeEdge**)&node->cachedEdges;
    ctx->builder.edgeList = edges;
    ctx->styleListPtr = (FillInstance**)&node->cachedFills;
    Stroker_InitForShape(&ctx->stroker, stage, edges);
    uint8_t large = deviceBounds && Render_IsLargeBounds(deviceBounds) ? 1 : 0;
    ctx->builder.largeCoords = large;
    ctx->stroker.builder.largeCoords = large;
    ctx->stroker.unit = rc->aaFactor;
    ctx->builder.fill0 = ctx->builder.fill1 = nullptr;

    // The end edges start at the byte after the offset field plus the
    // offset, compared in 64 bits so that no offset wraps.
    uint32_t offset = SwfCursor_ReadU32(&ctx->cursor);
    int64_t endAt = (int64_t)ctx->cursor.position + (int32_t)offset;
    // endAt must lie strictly before the end, because the byte with the index widths is read from
    // it. If the offset field ends at byte 24 and holds 100, the end edges start at 124.
    if ((int32_t)offset < 0 || ctx->cursor.overrun || endAt >= SwfCursor_End64(&ctx->cursor)) {
        Morph_Corrupt(player);
        return false;
    }
    // Slot 0 is in use as ctx by Render_BuildObjectEdges, so the end list needs its own parser. It
    // gets the same matrix, which puts both segments in the same space before they are
    // interpolated.
    ShapeParseContext* endCtx = &player->shapeParsers[1];
    ShapeParser_Begin(endCtx, ctx->movie, ctx->cursor.data, (int32_t)endAt, &ctx->matrix);
    uint8_t endBits = SwfCursor_ReadU8(&endCtx->cursor);
    endCtx->fillBits = endBits >> 4;
    endCtx->lineBits = endBits & 0xF;

    bool isMask = node->clipDepth != 0;
    if (!ShapeParser_ReadMorphStyles(ctx)) {
        // Freed only when the step was cut: Render_BuildObjectEdges takes a node with either list
        // set as already built and would never come back to it.
        if (Render_MustRetryBuild(player))
            Render_FreeEdges(node);
        return false;
    }
    if (isMask)
        ShapeParser_UseClipLayer(ctx);
    // The width byte starts on a byte boundary, so bits left over from the styles are dropped
    // first.
    SwfCursor_ResetBits(&ctx->cursor);
    uint8_t bits = SwfCursor_ReadU8(&ctx->cursor);
    ctx->fillBits = bits >> 4;
    ctx->lineBits = bits & 0xF;

    bool fillActive = false, lineActive = false, endDone = false, endCorrupt = false;
    CurveSegment seg, endSeg, out;
    int64_t end = SwfCursor_End64(&ctx->cursor);
    while (!player->dead && !Player_AbortWordSet(player)) {
        int32_t r = ShapeParser_ReadRecord(ctx, &seg);
        if (r == SHAPE_RECORD_EDGE) {
            int32_t e = SHAPE_RECORD_END;
            if (!endDone) {
                e = Morph_ReadEndRecord(endCtx, &endSeg, &endCorrupt);
                // One non-edge record is skipped for each start edge. Given move, edge, move,
                // move, edge, the first start edge takes the first edge, the second reads two
                // moves and stands alone, and the third takes the last edge. Only the end record
                // sets endDone, after which the list isn't read again.
                if (e != SHAPE_RECORD_EDGE && e != SHAPE_RECORD_END)
                    e = Morph_ReadEndRecord(endCtx, &endSeg, &endCorrupt);
                if (e == SHAPE_RECORD_END)
                    endDone = true;
            }
            // Interpolating a segment with itself gives differences of 0, so a start edge without
            // a partner comes out unchanged at any ratio.
            Morph_LerpSegment(&seg, e == SHAPE_RECORD_EDGE ? &endSeg : &seg, ctx->ratio, &out);
            if (fillActive)
                EdgeBuilder_AddCurve(&ctx->builder, &out);
            if (lineActive)
                Stroker_AddSegment(&ctx->stroker, &out);
        } else if (r == SHAPE_RECORD_END) {
            if (lineActive)
                Stroker_End(&ctx->stroker);
            lineActive = false;
            break;
        } else {
            // A move ends the current stroke and begins a new one even if the line style stays the
            // same; otherwise the stroke would join across the gap.
            if ((r & (SHAPE_FLAG_MOVE | SHAPE_FLAG_LINE)) && ctx->lineTable) {
                if (lineActive)
                    Stroker_End(&ctx->stroker);
                const LineStyleEntry* line = &ctx->lineTable[ctx->lineStyle];
                // Width-0 lines draw nothing in a morph.
                lineActive = line->fill != nullptr && line->width >= 1;
                if (lineActive)
                    Stroker_Begin(&ctx->stroker, line->width, line->fill);
            }
            if ((r & (SHAPE_FLAG_FILL0 | SHAPE_FLAG_FILL1)) && ctx->fillTable) {
                // As for shapes: one fill on both sides of an edge is two
                // fills that cancel, not an even-odd toggle.
                FillInstance* f0 = ctx->fillTable[ctx->fill0];
                FillInstance* f1 = ctx->fillTable[ctx->fill1];
                if (!f0 && f1) {
                    f0 = f1;
                    f1 = nullptr;
                }
                ctx->builder.fill0 = f0;
                ctx->builder.fill1 = f1;
                ctx->builder.rule = (f0 && f1) ? FILL_RULE_TWO_SIDED
                                               : (ctx->useNonZero ? FILL_RULE_NON_ZERO : FILL_RULE_EVEN_ODD);
                fillActive = f0 || f1;
            }
        }
        // Up to 3 bytes past the end are let through while bits are being read; the exact test
        // follows once the cursors are realigned. With an end of 200, position 203 passes here but
        // 201 fails there.
        if (endCorrupt || (int64_t)ctx->cursor.position > end + 3 ||
            (int64_t)endCtx->cursor.position > end + 3) {
            Morph_Corrupt(player);
            return false;
        }
    }
    SwfCursor_Realign(&ctx->cursor);
    SwfCursor_Realign(&endCtx->cursor);
    if ((int64_t)ctx->cursor.position > end || ctx->cursor.overrun || endCtx->cursor.overrun ||
        (int64_t)endCtx->cursor.position > end) {
        Morph_Corrupt(player);
        return false;
    }
    // An abort also leaves the loop above, with the outline half built, so completion has to be
    // checked before the lists may stay cached.
    if (Render_MustRetryBuild(player)) {
        Render_FreeEdges(node);
        return false;
    }
    if (isMask) {
        // A mask's fill list must start with the clip layer; an empty list passes.
        FillInstance* first = *ctx->styleListPtr;
        if (first && first->kind != FILL_KIND_CLIP) {
            Morph_Corrupt(player);
            return false;
        }
    }
    return true;
}
