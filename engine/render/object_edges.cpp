// Object edge building (see object_edges.h).
//
// A build writes only to the node's edge and fill lists. When it is cut
// short (the host's abort word, or a bitmap decode that used up the step's
// time) the partial lists are freed and the node is built afresh in a later
// step: a cut shape must never be cached as complete.
#include "render/object_edges.h"

#include <string.h>

#include "core/player.h"
#include "core/player_error.h"
#include "core/pool.h"
#include "core/watchdog.h"
#include "input/edit_text.h"
#include "render/display_render.h"
#include "render/edge_builder.h"
#include "render/fill.h"
#include "render/morph.h"
#include "render/raster.h"
#include "render/shape_parser.h"
#include "render/stroker.h"
#include "swf/character.h"
#include "swf/dictionary.h"
#include "swf/display.h"
#include "swf/movie.h"
#include "swf/stage.h"

static void Edges_Corrupt(Player* player)
{
    if (player)
        Player_RaiseFatalError(player, PLAYER_ERR_CORRUPT_SWF);
}

// A build that stopped for the step (not for bad data) must be retried.
bool Render_MustRetryBuild(Player* player)
{
    // The player must not be null. A dead player answers true as well, so its partial lists are
    // freed like those of a step that was cut.
    return player->dead || Player_CheckAbortWord(player, 1) || player->stepState != 0;
}

// The layer goes to the front of the list, where the mask checks look for it. If the pool gives
// nothing, the list stays as it was and the result is null.
FillInstance* Render_NewClipLayer(Stage* stage, FillInstance** list)
{
    FillInstance* clip = (FillInstance*)Pool_Alloc(&stage->fillPool);
    if (!clip)
        return nullptr;
    memset(clip, 0, sizeof(*clip));
    Fill_InitClipLayer(clip, &stage->raster);
    clip->nextInObject = *list;
    *list = clip;
    return clip;
}

// A mask maps every style array to its one clip layer: fills a new-styles
// record made are dropped again, so the list keeps starting with the layer.
static void Edges_MapMaskStyles(ShapeParseContext* ctx, FillInstance* clip)
{
    Stage* stage = ctx->builder.stage;
    FillInstance** list = ctx->styleListPtr;
    // Fills are popped from the front until the layer is reached: a list of two new fills and then
    // the layer ends up as the layer alone. With a null clip the whole list is emptied.
    while (*list && *list != clip) {
        FillInstance* f = *list;
        *list = f->nextInObject;
        // Released before its block returns to the pool, because the release still needs the
        // fill's fields.
        Fill_Release(f);
        Pool_Free(&stage->fillPool, f);
    }
    // Every index now leads to the one layer, so all filled areas add to the same mask. With a
    // null clip the entries become null and nothing is filled.
    for (int32_t i = 1; i <= ctx->fillCount; i++)
        ctx->fillTable[i] = clip;
    // A null fill keeps the record loop from starting a stroke, so lines add nothing to the mask.
    for (int32_t j = 1; j <= ctx->lineCount; j++)
        ctx->lineTable[j].fill = nullptr;
}

bool Render_IsLargeBounds(const Rect* b)
{
    if (Rect_IsEmpty(b))
        return false;
    // Sides and extents are tested separately: sides at minus and plus three quarters of the limit
    // both pass, but the width is one and a half times the limit. A value exactly at the limit
    // isn't large. The extents use 64 bits because the difference of two int32 values may not fit
    // in 32.
    return b->xmin < -EDGE_LARGE_LIMIT || b->ymin < -EDGE_LARGE_LIMIT || b->xmax > EDGE_LARGE_LIMIT ||
           b->ymax > EDGE_LARGE_LIMIT || (int64_t)b->xmax - b->xmin > EDGE_LARGE_LIMIT ||
           (int64_t)b->ymax - b->ymin > EDGE_LARGE_LIMIT;
}

// Without styles the caller must have filled in the context's fill and line tables already, as
// Edges_BuildText does for each glyph.
bool Render_BuildShapeEdges(ShapeParseContext* ctx, bool withStyles, const Rect* deviceBounds)
{
    Stage* stage = ctx->builder.stage;
    RasterContext* rc = ctx->rasterContext;
    Player* player = stage ? stage->player : nullptr;
    DisplayNode* node = ctx->node;
    if (!stage || !rc || !rc->target || !player || !node)
        return false;
    // Edges and strokes go to the same list in the node, so whatever is built before a stop is
    // already visible there.
    ShapeEdge** edges = (ShapeEdge**)&node->cachedEdges;
    ctx->builder.edgeList = edges;
    ctx->styleListPtr = (FillInstance**)&node->cachedFills;
    Stroker_InitForShape(&ctx->stroker, stage, edges);
    uint8_t large = deviceBounds && Render_IsLargeBounds(deviceBounds) ? 1 : 0;
    ctx->builder.largeCoords = large;
    ctx->stroker.builder.largeCoords = large;
    ctx->stroker.unit = rc->aaFactor;
    ctx->builder.fill0 = ctx->builder.fill1 = nullptr;

    bool isMask = node->clipDepth != 0;
    FillInstance* clip = nullptr;
    if (withStyles) {
        if (!ShapeParser_ReadStyles(ctx)) {
            // Only a cut step frees the lists here; after bad data they stay.
            if (Render_MustRetryBuild(player))
                Render_FreeEdges(node);
            return false;
        }
        if (isMask) {
            ShapeParser_UseClipLayer(ctx);
            // The layer is remembered so that Edges_MapMaskStyles can find it again behind fills
            // added later. If the first fill isn't a layer, null is kept instead.
            clip = *ctx->styleListPtr;
            if (clip && clip->kind != FILL_KIND_CLIP)
                clip = nullptr;
        }
    } else {
        uint8_t bits = SwfCursor_ReadU8(&ctx->cursor);
        // The high four bits are the width of a fill index, the low four that of a line index:
        // 0x10 means 1 fill bit and no line bits.
        ctx->fillBits = bits >> 4;
        ctx->lineBits = bits & 0xF;
    }

    bool fillActive = false, lineActive = false;
    CurveSegment seg;
    int64_t end = SwfCursor_End64(&ctx->cursor);
    while (!player->dead && !Player_AbortWordSet(player)) {
        int32_t r = ShapeParser_ReadRecord(ctx, &seg);
        if (r == SHAPE_RECORD_EDGE) {
            if (fillActive)
                EdgeBuilder_AddCurve(&ctx->builder, &seg);
            if (lineActive)
                Stroker_AddSegment(&ctx->stroker, &seg);
        } else if (r == SHAPE_RECORD_END) {
            if (lineActive)
                Stroker_End(&ctx->stroker);
            lineActive = false;
            break;
        } else {
            // This must come before the fill and line lookups below: the same record may also
            // select styles, and they have to come from the remapped tables.
            if ((r & SHAPE_FLAG_NEW_STYLES) && isMask && withStyles)
                Edges_MapMaskStyles(ctx, clip);
            if ((r & (SHAPE_FLAG_FILL0 | SHAPE_FLAG_FILL1)) && ctx->fillTable) {
                FillInstance* f0 = ctx->fillTable[ctx->fill0];
                FillInstance* f1 = ctx->fillTable[ctx->fill1];
                // A lone fill is moved to fill0, so a null fill0 afterwards means neither side is
                // filled.
                if (!f0 && f1) {
                    f0 = f1;
                    f1 = nullptr;
                }
                ctx->builder.fill0 = f0;
                ctx->builder.fill1 = f1;
                // useNonZero is 1 for glyphs and 0 for shapes, so with a fill on one side only,
                // overlapping contours of a glyph add up while those of a shape toggle.
                ctx->builder.rule = (f0 && f1) ? FILL_RULE_TWO_SIDED
                                               : (ctx->useNonZero ? FILL_RULE_NON_ZERO : FILL_RULE_EVEN_ODD);
                fillActive = f0 || f1;
            }
            if ((r & (SHAPE_FLAG_MOVE | SHAPE_FLAG_LINE)) && ctx->lineTable) {
                if (lineActive)
                    Stroker_End(&ctx->stroker);
                const LineStyleEntry* line = &ctx->lineTable[ctx->lineStyle];
                // Only the fill is tested, so unlike in a morph a line of width 0 is still handed
                // to the stroker.
                lineActive = line->fill != nullptr;
                if (lineActive)
                    Stroker_Begin(&ctx->stroker, line->width, line->fill);
            }
        }
        if ((int64_t)ctx->cursor.position > end + 3) {
            Edges_Corrupt(player);
            return false;
        }
    }
    SwfCursor_Realign(&ctx->cursor);
    // Bad data is tested before the retry, so a step that was cut while reading past the end
    // reports the error.
    if ((int64_t)ctx->cursor.position > end || ctx->cursor.overrun) {
        Edges_Corrupt(player);
        return false;
    }
    // Stopped for the step, also inside a new-styles array: not complete.
    if (Render_MustRetryBuild(player)) {
        Render_FreeEdges(node);
        return false;
    }
    if (withStyles && isMask) {
        FillInstance* first = *ctx->styleListPtr;
        if (first && first->kind != FILL_KIND_CLIP) {
            Edges_Corrupt(player);
            return false;
        }
    }
    return true;
}

// A static text's glyphs (DefineText, DefineText2).
static bool Edges_BuildText(DisplayNode* node, CharacterRecord* ch, const RenderTransform* transform)
{
    // One loop reads both record headers and glyphs: glyphsLeft is 0 when a header comes next and
    // otherwise counts the glyphs still to read.
    Stage* stage = node->stage;
    Player* player = stage->player;
    ShapeParseContext* ctx = &player->shapeParsers[0];
    MovieInstance* movie = ch->movie;
    RasterContext* rc = &stage->raster;
    // Tag 33 is DefineText2, whose colours carry an alpha byte; DefineText's don't.
    bool withAlpha = ch->tagCode == 33;
    FillInstance** fills = (FillInstance**)&node->cachedFills;

    SwfCursor cur;
    SwfCursor_Init(&cur, movie, ch->data, 0);
    int64_t end = SwfCursor_End64(&cur);
    Matrix read, textMatrix;
    SwfCursor_ReadMatrix(&cur, &read);
    Matrix_Concat(&read, &transform->matrix, &textMatrix);
    int32_t glyphBits = SwfCursor_ReadU8(&cur);
    int32_t advanceBits = SwfCursor_ReadU8(&cur);
    if (glyphBits > TEXT_MAX_FIELD_BITS || advanceBits > TEXT_MAX_FIELD_BITS) {
        Edges_Corrupt(player);
        return false;
    }
    bool isMask = node->clipDepth != 0;
    // A mask uses this one layer for all its glyphs, whatever colours the records name.
    FillInstance* clip = isMask ? Render_NewClipLayer(stage, fills) : nullptr;
    // Colour, font and placement carry over from record to record until a header replaces them.
    // Before the first colour the fill is null, so those glyphs draw nothing.
    FillInstance* colour = nullptr;
    int32_t colourFills = 0;
    CharacterRecord* font = nullptr;
    Matrix placement;
    Matrix_Identity(&placement);
    bool result = true;
    int32_t glyphsLeft = 0;

    for (;;) {
        if (player->dead)
            return result;
        // The text must close with a zero flags byte, so reaching the end of the data without one
        // is an error, even between records.
        if (cur.overrun || (int64_t)cur.position >= end) {
            Edges_Corrupt(player);
            return false;
        }
        if (glyphsLeft == 0) {
            uint8_t flags = SwfCursor_ReadU8(&cur);
            if (flags == 0)
                return result;
            // The 0x08 flag covers two fields that lie apart: the font id comes here, but the
            // height follows the colour and the offsets, which is why the flag is tested again
            // below.
            if (flags & 0x08) {
                uint16_t id = SwfCursor_ReadU16(&cur);
                font = Dict_FindCharacter(movie, id);
                if (font && font->type != CHAR_FONT) {
                    Edges_Corrupt(player);
                    return false;
                }
            }
            if (flags & 0x04) {
                // Read for a mask too, though unused there, to move the cursor past it.
                uint32_t packed = SwfCursor_ReadPackedColor(&cur, withAlpha);
                if (!isMask) {
                    FillInstance* f = (FillInstance*)Pool_Alloc(&stage->fillPool);
                    if (f) {
                        memset(f, 0, sizeof(*f));
                        Fill_Init(f, rc);
                        // Numbered in the order the colours appear, from 0.
                        f->depth = colourFills++;
                        f->nextInObject = *fills;
                        *fills = f;
                        uint32_t c = Cxform_ApplyColor(&transform->cxform, packed);
                        Fill_SetSolidColour(f, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24);
                        if (rc->target)
                            Fill_Build(f);
                    }
                    colour = f;
                }
            }
            // The offset replaces the position instead of adding to it, and the cast makes it
            // signed: 0xFFEC becomes -20. Without the flag the record goes on where the last
            // advance ended.
            if (flags & 0x01)
                placement.tx = (int16_t)SwfCursor_ReadU16(&cur);
            if (flags & 0x02)
                placement.ty = (int16_t)SwfCursor_ReadU16(&cur);
            if (flags & 0x08) {
                int32_t height = SwfCursor_ReadU16(&cur);
                // Glyphs are drawn on a 1024-unit square and the matrix is 16.16, so a height of
                // 1024 gives 65536, a scale of 1, and 240 gives 15360.
                placement.a = placement.d = height << 6;
            }
            glyphsLeft = SwfCursor_ReadU8(&cur);
            // A count of 0 would make the next pass read a new header, so it is refused.
            if (glyphsLeft == 0) {
                Edges_Corrupt(player);
                return false;
            }
            SwfCursor_ResetBits(&cur);
        }
        // Both fields are read even without a font, so that the cursor and the advance stay right
        // for the glyphs that follow.
        int32_t index = (int32_t)SwfCursor_ReadBits(&cur, glyphBits);
        int32_t advance = SwfCursor_ReadSignedBits(&cur, advanceBits);
        if (font) {
            Matrix glyph;
            Matrix_Concat(&placement, &textMatrix, &glyph);
            // The glyph's offset entry and the shape it names must lie in
            // the font's own data.
            bool wide = font->tagCode == 48 && (font->typeData.font.fontFlags & FONT_FLAG_WIDE_OFFSETS);
            // Computed in 64 bits so that the index can't wrap. Index 5 with wide offsets starts
            // at byte 20 and needs a length of at least 24.
            int64_t size = wide ? 4 : 2, at = (int64_t)index * size;
            if (!font->data || font->length < 0 || at + size > font->length) {
                Edges_Corrupt(player);
                return false;
            }
            const uint8_t* e = font->data + at;
            // Entries are little-endian and count from the start of the font's data. A wide offset
            // with its top bit set turns negative and is caught by the next test.
            int64_t offset = wide ? (int32_t)(e[0] | e[1] << 8 | e[2] << 16 | (uint32_t)e[3] << 24) : (e[0] | e[1] << 8);
            if (offset < 0 || offset >= font->length) {
                Edges_Corrupt(player);
                return false;
            }
            ShapeParser_Begin(ctx, movie, font->data, (int32_t)offset, &glyph);
            ctx->useNonZero = 1;
            ctx->node = node;
            // Fill index 1 is the only one a glyph is given here; it leads to the mask's layer or
            // the current text colour. With lineCount 0 and a null line slot, nothing is stroked.
            ctx->fillTable[1] = isMask ? clip : colour;
            ctx->fillCount = 1;
            ctx->lineCount = 0;
            ctx->lineTable[0].fill = nullptr;
            ctx->lineTable[0].width = 0;
            // A glyph that fails without stopping the step doesn't end the text; the value finally
            // returned is that of the last glyph built.
            result = Render_BuildShapeEdges(ctx, false, &node->deviceBounds);
            // An aborted glyph freed the node's fills: nothing may go on.
            if (!result && (player->dead || !node->cachedFills || player->stepState != 0 || Player_AbortWordSet(player)))
                return false;
        }
        placement.tx = (int32_t)((uint32_t)placement.tx + (uint32_t)advance);
        // Glyph entries are packed in bits, but the next header starts on a whole byte.
        if (--glyphsLeft == 0)
            SwfCursor_Realign(&cur);
    }
}

// True means the node needs no further work now: it is built, has nothing to build, or its data is
// bad. False asks for another try in a later step, and the lists have been freed by then.
bool Render_BuildObjectEdges(DisplayNode* node, const RenderTransform* transform)
{
    CharacterRecord* ch = node->character;
    Stage* stage = node->stage;
    if (!ch || !stage || !stage->player)
        return true;
    // One list being set is enough to count as built, which is why a cut build must free both.
    if (node->cachedEdges || node->cachedFills)
        return true;
    if (ch->movie && ch->movie->sprite.status != 0)
        return true;
    Player* player = stage->player;
    switch (ch->type) {
    case CHAR_SHAPE: {
        ShapeParseContext* ctx = &player->shapeParsers[0];
        ShapeParser_Begin(ctx, ch->movie, ch->data, 0, &transform->matrix);
        ctx->useNonZero = 0;
        // Tag 32 is DefineShape3, whose colours include alpha. The fields are set after
        // ShapeParser_Begin and before the build that reads them.
        ctx->hasAlpha = ch->tagCode == 32;
        ctx->cxform = transform->cxform;
        ctx->node = node;
        if (Render_BuildShapeEdges(ctx, true, &node->deviceBounds))
            return true;
        return !Render_MustRetryBuild(player);
    }
    case CHAR_TEXT: {
        if (Edges_BuildText(node, ch, transform))
            return true;
        // Edges_BuildText can stop between glyphs without freeing what it has made, so the lists
        // are freed here. The shape and morph builders free theirs themselves.
        if (Render_MustRetryBuild(player)) {
            Render_FreeEdges(node);
            return false;
        }
        return true;
    }
    case CHAR_MORPH_SHAPE: {
        ShapeParseContext* ctx = &player->shapeParsers[0];
        ShapeParser_Begin(ctx, ch->movie, ch->data, 0, &transform->matrix);
        ctx->useNonZero = 0;
        // Morph colours are stored with alpha in every case, so no tag is tested.
        ctx->hasAlpha = 1;
        ctx->cxform = transform->cxform;
        ctx->node = node;
        ctx->ratio = node->ratio;
        if (Render_BuildMorphEdges(ctx, &node->deviceBounds))
            return true;
        return !Render_MustRetryBuild(player);
    }
    case CHAR_EDIT_TEXT: {
        // Device-font text is drawn by the host in the device-text walk;
        // outline text becomes glyph edges here.
        EditText* field = node->editText;
        if (!field || EditText_HasEdges(field))
            return true;
        field->cxform = transform->cxform;
        if (!field->deviceFontsOff && !(field->flags & EDIT_USE_OUTLINES))
            return true;
        // The pass marks the node pending when the step cuts it short.
        node->pending = 0;
        EditText_Draw(field, nullptr);
        // pending was cleared just before the draw, so a mark found here comes from this pass and
        // not from an earlier one.
        if (Render_MustRetryBuild(player) || node->pending) {
            Render_FreeEdges(node);
            return false;
        }
        return true;
    }
    default:
        return true;
    }
}

// The side gets a builder of its own, with the fill on one side only, and the large flag comes
// from the bounds of this side, not of the whole node.
void Render_AddRectSide(const Point* p0, const Point* p1, FillInstance* fill, Stage* stage, ShapeEdge** edgeList)
{
    EdgeBuilder b;
    b.stage = stage;
    b.fill0 = fill;
    b.fill1 = nullptr;
    b.edgeList = edgeList;
    b.rule = FILL_RULE_NON_ZERO;
    Rect r;
    Rect_FromPoints(p0->x, p0->y, p1->x, p1->y, &r);
    b.largeCoords = Render_IsLargeBounds(&r) ? 1 : 0;
    EdgeBuilder_AddLine(&b, p0, p1);
}

// With a stroker the outline goes through it at width 1, and stage and edgeList aren't used;
// without one, the four sides become fill edges in edgeList.
void Render_AddRectOutline(const Rect* rect, const Matrix* matrix, FillInstance* fill, Stage* stage,
                           ShapeEdge** edgeList, StrokerContext* stroker)
{
    Point corners[4] = {
        {rect->xmin, rect->ymax}, {rect->xmax, rect->ymax}, {rect->xmax, rect->ymin}, {rect->xmin, rect->ymin}};
    Point p[4];
    // The corners are transformed one by one, so a rotated or skewed rect keeps its true outline
    // instead of turning into its bounding box.
    for (int i = 0; i < 4; i++)
        Matrix_TransformPoint(matrix, &corners[i], &p[i]);
    // The walk runs from (xmin, ymax) to (xmin, ymin), (xmax, ymin), (xmax, ymax) and back. All
    // sides go the same way round, which the non-zero rule needs, and the repeated 0 closes the
    // loop, so order[i + 1] stays in range.
    static const int order[5] = {0, 3, 2, 1, 0};
    if (stroker) {
        Stroker_Begin(stroker, 1, fill);
        for (int i = 0; i < 4; i++) {
            CurveSegment s;
            Curve_SetLine(&p[order[i]], &p[order[i + 1]], &s);
            Stroker_AddSegment(stroker, &s);
        }
        Stroker_End(stroker);
        return;
    }
    for (int i = 0; i < 4; i++)
        Render_AddRectSide(&p[order[i]], &p[order[i + 1]], fill, stage, edgeList);
}
