// The dirty region of the stage (see stage_dirty.h).
//
// Areas are 32-bit, as the stage keeps them; they are formed in 64 bits and
// capped, so that a frame buffer wider than 32767 pixels cannot turn a cost
// negative.
#include "swf/stage_dirty.h"

#include "core/player_frame_buffer.h"
#include "swf/display.h"
#include "swf/stage.h"
#include "swf/stage_render.h"

// Collects changed rects in raster units in the stage's short dirty list and joins or splits them
// to keep the area to redraw small. Stage_Invalidate cuts a rect to clipRect, appends it and may
// merge a pair; Stage_Render later normalises the list and walks it from resumeIndex. dirtyRects
// and dirtyAreas run in parallel, with dirtyCount entries in use. Rects are cut against clipRect,
// so it has to match the frame buffer first: the full-redraw functions recompute it before they
// invalidate.
enum { STAGE_NO_FRAME_BUFFER_SIZE = 2000 };  // pixels of the clip without a frame buffer

static int64_t Dirty_Area64(const Rect* r)
{
    int64_t w = (int64_t)r->xmax - r->xmin;
    int64_t h = (int64_t)r->ymax - r->ymin;
    if (w <= 0 || h <= 0)
        return 0;
    return w * h;
}

// 40000 x 60000 units make 2400000000, too much for 32 bits, and are stored as 2147483647.
static int32_t Dirty_Area(const Rect* r)
{
    int64_t a = Dirty_Area64(r);
    return a > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)a;
}

// The bounding rect of two non-empty rects (zero-height bands included).
static Rect Dirty_Bound(const Rect* a, const Rect* b)
{
    Rect u;
    u.xmin = a->xmin < b->xmin ? a->xmin : b->xmin;
    u.xmax = a->xmax > b->xmax ? a->xmax : b->xmax;
    u.ymin = a->ymin < b->ymin ? a->ymin : b->ymin;
    u.ymax = a->ymax > b->ymax ? a->ymax : b->ymax;
    return u;
}

int32_t Stage_SubPixelShift(const Stage* stage) { return stage->raster.aaFactor >> 1; }

void Stage_RectToDevicePixels(const Stage* stage, const Rect* rect, Rect* out)
{
    *out = *rect;
    int32_t shift = Stage_SubPixelShift(stage);
    // An empty rect stays unshifted, so that it is still recognised as empty afterwards.
    if (shift > 0 && !Rect_IsEmpty(out)) {
        out->xmin >>= shift;
        out->xmax >>= shift;
        out->ymin >>= shift;
        out->ymax >>= shift;
    }
}

void Stage_Invalidate(Stage* stage, const Rect* rect, bool inflate)
{
    if (!rect)
        return;
    Rect r = *rect;
    if (!Rect_IsEmpty(&r) && inflate)
        Rect_Inset(-2 * (int32_t)stage->raster.aaFactor, &r);
    if (Rect_Intersects(&r, &stage->clipRect)) {
        Rect cut;
        Rect_Intersect(&r, &stage->clipRect, &cut);
        // A rect that only touches the clip, or has no width or height,
        // covers no pixel: keeping it would only cost a merge.
        if (Dirty_Area64(&cut) > 0) {
            if (stage->dirtyCount >= STAGE_DIRTY_RECTS)
                Stage_MergeDirtyPair(stage, true);
            int32_t n = stage->dirtyCount;
            stage->dirtyRects[n] = cut;
            stage->dirtyAreas[n] = Dirty_Area(&cut);
            Rect_Union(&stage->dirtyUnion, &cut, &stage->dirtyUnion);
            stage->dirtyCount = n + 1;
            // The fourth rect forces a merge at once, so at most three remain and the next append
            // has a free slot.
            Stage_MergeDirtyPair(stage, stage->dirtyCount == STAGE_DIRTY_RECTS);
        }
    }
    if (stage->renderPhase != 0)
        Stage_AbandonRender(stage);
    // Needed even when no phase was interrupted: a step that stopped between two rects is idle but
    // has left resumeIndex pointing into the list that may just have changed.
    stage->restartRender = 1;
    stage->resumeIndex = 0;
}

bool Stage_MergeDirtyPair(Stage* stage, bool forced)
{
    int32_t count = stage->dirtyCount;
    if (count < 2)
        return false;
    int64_t best = forced ? 0x7FFFFFFF : 0;
    int32_t bi = -1;
    int32_t bj = -1;
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t j = i + 1; j < count; ++j) {
            Rect u = Dirty_Bound(&stage->dirtyRects[i], &stage->dirtyRects[j]);
            // The area a union would add. Two 10 x 10 rects shifted by 5 in x give 150 - 200 = -50
            // and merge; side by side they give 0 and stay apart unless forced.
            int64_t cost = Dirty_Area64(&u) - stage->dirtyAreas[j] - stage->dirtyAreas[i];
            if (cost < best) {
                best = cost;
                bi = i;
                bj = j;
            }
        }
    }
    // A forced merge must make room even when every union is huge.
    if (bi < 0 && forced) {
        bi = 0;
        bj = 1;
    }
    if (bi < 0)
        return false;
    stage->dirtyRects[bi] = Dirty_Bound(&stage->dirtyRects[bi], &stage->dirtyRects[bj]);
    stage->dirtyAreas[bi] = Dirty_Area(&stage->dirtyRects[bi]);
    // bj lies above bi, so closing the gap leaves the merged rect where it is.
    for (int32_t k = bj; k + 1 < count; ++k) {
        stage->dirtyRects[k] = stage->dirtyRects[k + 1];
        stage->dirtyAreas[k] = stage->dirtyAreas[k + 1];
    }
    stage->dirtyCount = count - 1;
    return true;
}

void Stage_NormalizeDirtyRects(Stage* stage)
{
    // Ends because each successful merge removes a rect.
    while (Stage_MergeDirtyPair(stage, false)) {
    }
    for (int32_t i = 0; i < stage->dirtyCount; ++i) {
        for (int32_t j = i + 1; j < stage->dirtyCount; ++j) {
            if (Rect_Overlaps(&stage->dirtyRects[i], &stage->dirtyRects[j]))
                Rect_SplitOverlapping(&stage->dirtyRects[i], &stage->dirtyRects[j]);
        }
    }
}

// Expects rects that overlap in y. With x 0..10, y 0..10 and x 8..12, y 8..20, the first split
// costs 120 + 40 and the second 80 + 144, so a becomes x 0..12, y 0..10 and b x 8..12, y 10..20. A
// tie takes the second split.
void Rect_SplitOverlapping(Rect* a, Rect* b)
{
    const Rect* upper = a->ymin <= b->ymin ? a : b;
    const Rect* lower = upper == a ? b : a;
    const Rect* bottom = a->ymax >= b->ymax ? a : b;
    int32_t higherBottom = bottom == a ? b->ymax : a->ymax;

    // Equal tops give this band no height; if it is stored like that, Stage_Render skips it.
    Rect top = {upper->xmin, upper->xmax, upper->ymin, lower->ymin};
    Rect low = {bottom->xmin, bottom->xmax, higherBottom, bottom->ymax};
    Rect middle = {a->xmin < b->xmin ? a->xmin : b->xmin, a->xmax > b->xmax ? a->xmax : b->xmax, lower->ymin,
                   higherBottom};

    Rect topMiddle = Dirty_Bound(&top, &middle);
    Rect middleLow = Dirty_Bound(&middle, &low);
    if (Dirty_Area64(&topMiddle) + Dirty_Area64(&low) < Dirty_Area64(&top) + Dirty_Area64(&middleLow)) {
        *a = topMiddle;
        *b = low;
    } else {
        *a = top;
        *b = middleLow;
    }
}

void Stage_UpdateClipRect(Stage* stage)
{
    const FrameBufferDesc* fb = stage->frameBuffer;
    int32_t width = fb ? fb->width : STAGE_NO_FRAME_BUFFER_SIZE;
    int32_t height = fb ? fb->height : STAGE_NO_FRAME_BUFFER_SIZE;
    int32_t shift = Stage_SubPixelShift(stage);
    stage->clipRect.xmin = 0;
    // 2000 pixels at aaFactor 2 become 4000 units.
    stage->clipRect.xmax = (int32_t)((uint32_t)width << shift);
    stage->clipRect.ymin = 0;
    stage->clipRect.ymax = (int32_t)((uint32_t)height << shift);
}

void Stage_RedrawAll(Stage* stage)
{
    Stage_UpdateClipRect(stage);
    Rect all = stage->clipRect;
    // The inflated margin is cut off again at the clip.
    Stage_Invalidate(stage, &all, true);
    Display_MarkDirty(&stage->rootNode);
}

void Stage_SetFrameBuffer(Stage* stage, FrameBufferDesc* frameBuffer)
{
    stage->frameBuffer = frameBuffer;
    Stage_UpdateClipRect(stage);
    Rect all = stage->clipRect;
    Stage_Invalidate(stage, &all, true);
}
