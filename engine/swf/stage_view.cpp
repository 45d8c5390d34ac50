// The view matrix (see stage_view.h). The display rect is taken in raster
// units, so the scale already holds the antialiasing factor; the user's
// view transform is in device pixels and has its translation shifted the
// same way.
#include "swf/stage_view.h"

#include "core/driver.h"
#include "core/player.h"
#include "swf/fixed.h"
#include "swf/stage.h"
#include "swf/stage_dirty.h"

// Fits the movie's frame rect into the display rect with one scale and one anchor point per axis,
// then appends the user's view transform to get the stage's view matrix. The matrix and the
// antialiasing factor are stored together, and only a change in either one redraws the stage. The
// device matrix and view scale are derived from that stored state, so they follow the last view
// that was installed.
static int32_t View_ShiftLeft(int32_t v, int32_t shift) { return (int32_t)((uint32_t)v << shift); }

static int32_t View_Size(int32_t min, int32_t max)
{
    // Unsigned subtraction wraps without undefined behaviour; results below 3, negatives included,
    // become 2, so the divisor in the scale is never zero.
    int32_t size = (int32_t)((uint32_t)max - (uint32_t)min);
    return size < 3 ? 2 : size;
}

static int32_t View_Centre(int32_t min, int32_t max) { return (int32_t)(((int64_t)min + max) >> 1); }

static bool View_SameMatrix(const Matrix* a, const Matrix* b)
{
    return a->a == b->a && a->b == b->b && a->c == b->c && a->d == b->d && a->tx == b->tx && a->ty == b->ty;
}

void Stage_ComputeViewMatrix(Stage* stage, const Rect* movie, const Rect* display, int32_t aaShift, uint32_t flags)
{
    if (Rect_IsEmpty(display) || Rect_IsEmpty(movie))
        return;
    // Only the low bit counts: aaShift 3 gives aa 2 and shift 1, aaShift 2 gives aa 1 and shift 0.
    int32_t aa = 1 << (aaShift & 1);
    int32_t shift = aa >> 1;
    Rect d = {View_ShiftLeft(display->xmin, shift), View_ShiftLeft(display->xmax, shift),
              View_ShiftLeft(display->ymin, shift), View_ShiftLeft(display->ymax, shift)};

    int32_t sx = Fixed_Div(View_Size(d.xmin, d.xmax), View_Size(movie->xmin, movie->xmax));
    int32_t sy = Fixed_Div(View_Size(d.ymin, d.ymax), View_Size(movie->ymin, movie->ymax));
    switch (flags & VIEW_MODE_MASK) {
    case VIEW_SHOW_ALL:
        // The smaller scale keeps the whole movie visible; the larger one below leaves no
        // uncovered border.
        sx = sy = sx < sy ? sx : sy;
        break;
    case VIEW_NO_BORDER:
        sx = sy = sx > sy ? sx : sy;
        break;
    case VIEW_NO_SCALE:
        sx = sy = (aa << 16) / 20;  // one pixel per 20 twips
        break;
    default:
        break;
    }

    int32_t movieX, displayX, movieY, displayY;
    // Left wins when both horizontal flags are set, as top does vertically.
    if (flags & VIEW_ALIGN_LEFT) {
        movieX = movie->xmin;
        displayX = d.xmin;
    } else if (flags & VIEW_ALIGN_RIGHT) {
        movieX = movie->xmax;
        displayX = d.xmax;
    } else {
        movieX = View_Centre(movie->xmin, movie->xmax);
        displayX = View_Centre(d.xmin, d.xmax);
    }
    if (flags & VIEW_ALIGN_TOP) {
        movieY = movie->ymin;
        displayY = d.ymin;
    } else if (flags & VIEW_ALIGN_BOTTOM) {
        movieY = movie->ymax;
        displayY = d.ymax;
    } else {
        movieY = View_Centre(movie->ymin, movie->ymax);
        displayY = View_Centre(d.ymin, d.ymax);
    }

    Matrix view = {sx, 0, 0, sy, 0, 0};
    // Puts the movie's anchor on the display's: movie centre 2400 at scale 0.05 lands on 120, so
    // display centre 150 needs tx 30.
    view.tx = (int32_t)((uint32_t)displayX - (uint32_t)Fixed_MulRound(movieX, sx));
    view.ty = (int32_t)((uint32_t)displayY - (uint32_t)Fixed_MulRound(movieY, sy));
    // Works on a copy, so repeated calls don't shift the stored translation again.
    Matrix base = stage->baseMatrix;
    base.tx = View_ShiftLeft(base.tx, shift);
    base.ty = View_ShiftLeft(base.ty, shift);
    Matrix result;
    Matrix_Concat(&view, &base, &result);

    if (!View_SameMatrix(&result, &stage->viewMatrix) || aa != stage->raster.aaFactor) {
        stage->raster.aaFactor = (uint8_t)aa;
        stage->raster.subRows = aa != 1 ? 2 : 1;
        stage->viewMatrix = result;
        Stage_RedrawAll(stage);
    }
}

void Stage_GetDeviceMatrix(const Stage* stage, Matrix* out) { Raster_MatrixToPixels(&stage->raster, &stage->viewMatrix, out); }

int32_t Stage_GetViewScale(const Stage* stage)
{
    Matrix m;
    Stage_GetDeviceMatrix(stage, &m);
    Point column = {m.a, m.c};
    return Vec_Length(&column);
}

void Stage_UpdatePlayerView(Player* player, int32_t mode)
{
    // Runs before the mode is looked at, so rendering and dirty collection use the new view.
    Stage_ComputeViewMatrix(&player->stage, &player->root.frameRect, &player->displayRect, player->quality,
                            VIEW_SHOW_ALL);
    if (mode == 1)
        Player_Render(player);
    else if (mode == 2)
        Player_UpdateDirtyRegion(player);
}
