// The render driver (see stage_render.h).
//
// One rect's render keeps its place in the stage: renderPhase says which
// phase stopped, the rasteriser keeps its buckets, active edges and resume
// row, the display renderer its retry state (restartRender 0). The next
// step's Stage_Render starts at resumeIndex and Stage_RenderRect resumes the
// phase. Anything that changes the dirty list abandons the phase instead,
// and the rects are drawn afresh.
//
// A rect whose render stops without the time check having fired (the frame
// buffer gave no pixels) is abandoned as well, and the whole dirty region
// stays for the next step: nothing of it may count as drawn.
#include "swf/stage_render.h"

#include "core/driver.h"
#include "core/play_control.h"
#include "core/player.h"
#include "core/player_frame_buffer.h"
#include "core/watchdog.h"
#include "render/edge_builder.h"
#include "render/fill.h"
#include "render/raster.h"
#include "swf/display.h"
#include "swf/stage.h"
#include "swf/stage_dirty.h"

const StageRenderOps Stage_DefaultRenderOps = {
    nullptr,  // addTree
    nullptr,  // drawDeviceText
    nullptr,  // addRectOutline
    nullptr,  // updateDirtyTree
    nullptr,  // focusRect
};

enum {
    RENDER_PHASE_IDLE = 0,
    RENDER_PHASE_DEVICE_TEXT = 1,
    RENDER_PHASE_OBJECTS = 2,
    RENDER_PHASE_RASTER = 3,
    RENDER_DEVICE_FONTS_OFF = 0x800000  // host flag: device fonts switched off
};

static const StageRenderOps* Render_Ops(const Stage* stage)
{
    return stage->renderOps ? stage->renderOps : &Stage_DefaultRenderOps;
}

static int16_t Render_Clamp16(int32_t v)
{
    if (v > 0x7FFF)
        return 0x7FFF;
    if (v < -0x8000)
        return -0x8000;
    return (int16_t)v;
}

// Device text needs the host's fonts; with them switched off the ordinary
// walk draws every field from outlines.
static bool Render_UsesDeviceText(const Stage* stage)
{
    const Player* player = stage->player;
    uint32_t flags = (player && player->hostContext) ? player->hostContext->coreFlags : 0;
    return stage->deviceText && !(flags & RENDER_DEVICE_FONTS_OFF);
}

static void Render_ReleaseBackgroundFill(Stage* stage)
{
    if (stage->backgroundFillInUse) {
        Fill_Release(&stage->backgroundFill);
        stage->backgroundFillInUse = 0;
    }
}

static void Render_ReleaseFocus(Stage* stage)
{
    if (stage->focusEdges)
        EdgeBuilder_FreeEdges(stage, &stage->focusEdges);
    stage->focusEdges = nullptr;
    if (stage->focusFillInUse) {
        Fill_Release(&stage->focusFill);
        stage->focusFillInUse = 0;
    }
}

// Rect bottoms are exclusive: the finished rows end where the next pass
// starts, at a pixel-row boundary.
static void Render_CutToFinishedRows(Stage* stage, Rect* r)
{
    int32_t row = stage->raster.resumeRow >> Stage_SubPixelShift(stage);
    if (row < r->ymax)
        r->ymax = row < r->ymin ? r->ymin : row;
}

static void Render_AddUpdate(Stage* stage, const Rect* r)
{
    if (r->xmax > r->xmin && r->ymax > r->ymin)
        Rect_Union(&stage->updateRect, r, &stage->updateRect);
}

// The background fill and its two edges at the sides of the raster clip,
// below everything of the rect. Without a background (alpha 0 over a
// transparent stage) the objects blend over what the frame buffer holds.
static void Render_AddBackground(Stage* stage)
{
    RasterContext* raster = &stage->raster;
    uint32_t alpha = stage->backgroundAlpha;
    if (alpha == 0 && stage->transparentBackground) {
        raster->readBack = 1;
        return;
    }
    uint32_t colour = stage->backgroundColour == STAGE_NO_BACKGROUND ? 0xFFFFFFFFu : stage->backgroundColour;
    FillInstance* fill = &stage->backgroundFill;
    // A render abandoned before it finished leaves its fill in use.
    Render_ReleaseBackgroundFill(stage);
    Fill_Init(fill, raster);
    Fill_SetSolidColour(fill, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, alpha);
    // An opaque colour covers whatever lies below it, so only a translucent
    // one over a transparent stage needs the compositing path.
    bool blend = alpha < 255 && stage->transparentBackground;
    fill->transparent = blend ? 1 : 0;
    Fill_Build(fill);
    stage->backgroundFillInUse = 1;

    const Rect* clip = &raster->clip;
    for (int32_t i = 0; i < 2; ++i) {
        ShapeEdge* e = &stage->backgroundEdges[i];
        int16_t x = Render_Clamp16(i == 0 ? clip->xmin : clip->xmax);
        e->next = i == 0 ? &stage->backgroundEdges[1] : nullptr;
        e->bucketNext = nullptr;
        e->fill0Slot = fill->slot;
        e->fill1Slot = 0;
        e->x0 = e->cx = e->x1 = x;
        e->y0 = Render_Clamp16(clip->ymin);
        e->y1 = Render_Clamp16(clip->ymax);
        e->cy = (int16_t)(((int32_t)e->y0 + e->y1) >> 1);
        e->isLine = 1;
        e->rule = FILL_RULE_TWO_SIDED;
        e->direction = 1;
        e->pad = 0;
    }
    fill->nextInObject = nullptr;
    if (stage->backgroundEdges[0].y1 > stage->backgroundEdges[0].y0)
        Raster_AddEdges(raster, &stage->backgroundEdges[0], fill, nullptr);
    raster->readBack = blend ? 1 : 0;
}

// Steps 6 to 9 of a rect: the focus rectangle on top, then the rows.
static bool Render_RasteriseRect(Stage* stage, Rect* r)
{
    const StageRenderOps* ops = Render_Ops(stage);
    Rect focus;
    int32_t thickness = 0;
    if (ops->focusRect && ops->focusRect(stage, &focus, &thickness) && !Rect_IsEmpty(&focus)) {
        Render_ReleaseFocus(stage);
        Stage_DrawFocusRect(stage, &focus, thickness);
    }
    Raster_RestartFromTop(&stage->raster);
    bool done = Raster_Render(&stage->raster);
    if (!done) {
        stage->renderPhase = RENDER_PHASE_RASTER;
        Render_CutToFinishedRows(stage, r);
    }
    Render_AddUpdate(stage, r);
    if (done) {
        Render_ReleaseFocus(stage);
        Render_ReleaseBackgroundFill(stage);
        stage->renderPhase = RENDER_PHASE_IDLE;
    }
    return done;
}

// Target and clip for the rect, rows emptied.
static void Render_SetUp(Stage* stage, const Rect* r)
{
    Raster_SetTarget(&stage->raster, stage->frameBuffer, r, 0);
    Raster_ResetRows(&stage->raster);
}

static bool Render_DeviceText(Stage* stage, const Rect* r, DisplayNode* node)
{
    const StageRenderOps* ops = Render_Ops(stage);
    if (!ops->drawDeviceText)
        return true;
    return ops->drawDeviceText(stage, stage->frameBuffer, r, node, &stage->viewMatrix, &stage->cxform);
}

static bool Render_Tree(Stage* stage, DisplayNode* node)
{
    const StageRenderOps* ops = Render_Ops(stage);
    if (!ops->addTree)
        return true;
    return ops->addTree(stage, node, &stage->viewMatrix, &stage->cxform);
}

void Stage_ApplyPendingUpdates(Stage* stage)
{
    if (!stage->redrawRequested)
        return;
    const StageRenderOps* ops = Render_Ops(stage);
    if (ops->updateDirtyTree)
        ops->updateDirtyTree(stage, &stage->rootNode, &stage->viewMatrix);
    stage->redrawRequested = 0;
}

void Stage_Render(Stage* stage, DisplayNode* node)
{
    Player* player = stage->player;
    Stage_ApplyPendingUpdates(stage);
    bool keep = false;
    if (stage->dirtyCount > 0 && stage->frameBuffer && player) {
        // A resumed step renders the list it stopped in, unchanged.
        if (player->stepState == PLAYER_STEP_STATE_NORMAL)
            Stage_NormalizeDirtyRects(stage);
        player->stepState = PLAYER_STEP_STATE_NORMAL;
        Rect display;
        Player_GetDisplayRect(player, &display);
        for (int32_t i = stage->resumeIndex; i < stage->dirtyCount && !player->dead; ++i) {
            Rect r;
            Stage_RectToDevicePixels(stage, &stage->dirtyRects[i], &r);
            Rect_Intersect(&r, &display, &r);
            if (stage->extraClipOn)
                Rect_Intersect(&r, &stage->extraClip, &r);
            if (Rect_IsEmpty(&r) || r.xmax <= r.xmin || r.ymax <= r.ymin) {
                // The interrupted phase was this rect's (the host's clip has
                // moved off it): the next rect must not go on with it.
                if (stage->renderPhase != RENDER_PHASE_IDLE)
                    Stage_AbandonRender(stage);
                continue;
            }
            Rect_Union(&stage->drawnUnion, &r, &stage->drawnUnion);
            if (!Stage_RenderRect(stage, &r, node)) {
                stage->resumeIndex = (uint16_t)i;
                if (player->stepState == PLAYER_STEP_STATE_NORMAL && !player->dead) {
                    Stage_AbandonRender(stage);
                    keep = true;
                }
                break;
            }
            if (i + 1 < stage->dirtyCount && Player_CheckStallOrAbort(player, 1)) {
                stage->resumeIndex = (uint16_t)(i + 1);
                break;
            }
        }
    }
    if (player && player->stepState == PLAYER_STEP_STATE_NORMAL && !keep) {
        Rect_SetEmpty(&stage->dirtyUnion);
        stage->dirtyCount = 0;
        stage->resumeIndex = 0;
    }
}

bool Stage_RenderRect(Stage* stage, const Rect* rect, DisplayNode* node)
{
    if (stage->renderPhase != RENDER_PHASE_IDLE)
        return Stage_ResumeRenderRect(stage, rect, node);
    Player* player = stage->player;
    Rect r = *rect;
    if (!node)
        node = &stage->rootNode;
    Render_SetUp(stage, &r);
    Render_AddBackground(stage);
    if (Render_UsesDeviceText(stage)) {
        if (!Render_DeviceText(stage, &r, node)) {
            stage->renderPhase = RENDER_PHASE_DEVICE_TEXT;
            return false;
        }
    } else if (!Render_Tree(stage, node)) {
        stage->renderPhase = RENDER_PHASE_OBJECTS;
        return false;
    }
    if (player->dead)
        return false;
    return Render_RasteriseRect(stage, &r);
}

bool Stage_ResumeRenderRect(Stage* stage, const Rect* rect, DisplayNode* node)
{
    Player* player = stage->player;
    Rect r = *rect;
    if (!node)
        node = &stage->rootNode;
    bool done;
    switch (stage->renderPhase) {
    case RENDER_PHASE_DEVICE_TEXT:
        // The walk had rasterised what lay below a field; it goes on from
        // that field once those rows are finished.
        done = Raster_Render(&stage->raster);
        if (!done || stage->restartRender) {
            if (!done)
                Render_CutToFinishedRows(stage, &r);
        } else {
            Render_SetUp(stage, &r);
            done = Render_DeviceText(stage, &r, node);
        }
        Render_AddUpdate(stage, &r);
        break;
    case RENDER_PHASE_OBJECTS:
        done = Render_Tree(stage, node);
        break;
    default:
        if (player->dead)
            return false;
        done = Raster_Render(&stage->raster);
        if (!done) {
            Render_CutToFinishedRows(stage, &r);
            Render_AddUpdate(stage, &r);
            return false;
        }
        Render_AddUpdate(stage, &r);
        Render_ReleaseFocus(stage);
        Render_ReleaseBackgroundFill(stage);
        stage->renderPhase = RENDER_PHASE_IDLE;
        return true;
    }
    if (player->dead || !done)
        return false;
    r = *rect;
    return Render_RasteriseRect(stage, &r);
}

void Stage_DrawFocusRect(Stage* stage, const Rect* rect, int32_t thickness)
{
    RasterContext* raster = &stage->raster;
    FillInstance* fill = &stage->focusFill;
    uint32_t colour = stage->focusColour;
    Fill_Init(fill, raster);
    Fill_SetSolidColour(fill, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, colour >> 24);
    Fill_Build(fill);
    fill->nextInObject = nullptr;
    stage->focusFillInUse = 1;

    const StageRenderOps* ops = Render_Ops(stage);
    int32_t t = (int32_t)raster->aaFactor * thickness;
    if (ops->addRectOutline) {
        Matrix identity;
        Matrix_Identity(&identity);
        Rect bars[4] = {
            {rect->xmin, rect->xmin + t, rect->ymin, rect->ymax},
            {rect->xmax - t, rect->xmax, rect->ymin, rect->ymax},
            {rect->xmin, rect->xmax, rect->ymin, rect->ymin + t},
            {rect->xmin, rect->xmax, rect->ymax - t, rect->ymax},
        };
        for (int32_t i = 0; i < 4; ++i)
            ops->addRectOutline(stage, &bars[i], &identity, fill, &stage->focusEdges);
    }
    if (stage->focusEdges)
        Raster_AddEdges(raster, stage->focusEdges, fill, nullptr);
}

void Stage_AbandonRender(Stage* stage)
{
    Render_ReleaseFocus(stage);
    Render_ReleaseBackgroundFill(stage);
    Raster_FreeActiveEdges(&stage->raster);
    stage->restartRender = 1;
    stage->renderPhase = RENDER_PHASE_IDLE;
    stage->resumeIndex = 0;
}

void Stage_ReleaseRenderState(Stage* stage)
{
    Stage_AbandonRender(stage);
}

void Stage_RenderHook(Stage* stage) { Stage_Render(stage, nullptr); }

int32_t Stage_SubPixelShiftHook(Player* player) { return Stage_SubPixelShift(&player->stage); }

int32_t Stage_RasterResumeRowHook(Player* player)
{
    const Stage* stage = &player->stage;
    return stage->renderPhase == RENDER_PHASE_RASTER ? stage->raster.resumeRow : RECT_EMPTY;
}

// Freeing the active edges under an interrupted render would let it resume
// without them, and the caches freed next would take its edges and fills:
// the render is given up instead and drawn again.
void Stage_FreeActiveEdgesHook(Player* player)
{
    Stage* stage = &player->stage;
    if (stage->renderPhase != RENDER_PHASE_IDLE)
        Stage_AbandonRender(stage);
    else
        Raster_FreeActiveEdges(&stage->raster);
}

void Stage_ClearRowsHook(Player* player) { Raster_ClearRowState(&player->stage.raster); }
