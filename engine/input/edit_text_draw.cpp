// Drawing edit-text fields: the border box, the visible lines from the
// scroll line on, in runs between tabs, clipped to the field; and the edge
// lists the renderer keeps for them.
#include <string.h>

#include "core/player.h"
#include "core/pool.h"
#include "core/watchdog.h"
#include "input/edit_text.h"
#include "render/display_render.h"
#include "render/edge_builder.h"
#include "render/fill.h"
#include "swf/character.h"
#include "swf/display.h"
#include "swf/stage.h"

namespace {

// Draw_Run sends at most kStarRun stars per call, and the run loop in EditText_Draw asks about a
// stall after every kRunsPerCheck runs of a line.
enum { kUnitTab = 9, kStarRun = 64, kRunsPerCheck = 5 };

bool Draw_IsLineEnd(uint16_t unit)
{
    return unit == 10 || unit == 13;
}

// The stop is strictly to the right of x, even when x is already on one. With a space width of 5
// the stops are 20 apart, so x 0 goes to 20, 20 to 40 and 47 to 60. A font without a positive
// space width leaves the pen where it is, which also avoids a division by zero.
int32_t Draw_TabStop(const EditText* field, int32_t x)
{
    int32_t stop = 4 * field->font.spaceWidth;
    if (stop <= 0)
        return x;
    return (x / stop + 1) * stop;
}

// A glyph build the step stopped, or a dead player: the pass must end.
bool Draw_Interrupted(Player* player)
{
    return player->dead || player->stepState != 0 || Player_AbortWordSet(player);
}

// Both list heads are cleared, so freeing the same list again does nothing.
void Draw_FreeList(Stage* stage, EditEdgeList* list)
{
    if (list->firstEdge)
        EdgeBuilder_FreeEdges(stage, (ShapeEdge**)&list->firstEdge);
    list->firstEdge = nullptr;
    FillInstance* f = (FillInstance*)list->firstFill;
    list->firstFill = nullptr;
    while (f) {
        // The link is read before the fill goes back to the pool, since f must not be touched
        // after that.
        FillInstance* next = f->nextInObject;
        Fill_Release(f);
        Pool_Free(&stage->fillPool, f);
        f = next;
    }
}

// The clip the line tests use: turned back by the field's rotation about
// its origin, as a box.
void Draw_LineClip(const EditText* field, const Rect* clip, Rect* out)
{
    *out = *clip;
    if (!field->rotation || Rect_IsEmpty(clip))
        return;
    // Line tops are compared as if the field were not rotated, so the clip is turned by the
    // negative angle. The box around a turned clip can be larger than the clip; it only chooses
    // lines, while drawing is still clipped by the rectangle given to TextDraw_SetClip.
    Matrix back;
    Matrix_SetRotationAbout(-field->rotation, field->originX, field->originY, &back);
    Matrix_TransformRect(&back, clip, out);
}

// One run of units (or as many stars in a password field) at the pen x of
// the line whose top is y; returns the run's width.
int32_t Draw_Run(EditText* field, const uint16_t* units, int32_t count, int32_t x, int32_t y)
{
    TextDrawContext* dc = &field->draw;
    // x and y are relative to the field's origin, and the pen sits on the baseline: a line top of
    // 40 with an ascent of 12 gives 52. The rotation is applied to this relative point, so the
    // origin is added only afterwards.
    Point pen = {x, y + field->ascent};
    if (field->rotation) {
        Point turned;
        Matrix_TransformPoint(&field->rotationMatrix, &pen, &turned);
        pen = turned;
    }
    int32_t px = field->originX + pen.x, py = field->originY + pen.y;
    if (!(field->flags & EDIT_PASSWORD)) {
        TextDraw_DrawChars(dc, px, py, units, count, field->font.colour, field->rotation);
        int32_t width = 0;
        TextDraw_MeasureChars(dc, units, count, &width);
        return width;
    }
    // A password run uses only the count, not the units themselves. It is drawn in pieces from one
    // fixed buffer: 150 units become 64, 64 and 22 stars.
    uint16_t stars[kStarRun];
    for (int32_t k = 0; k < kStarRun; k++)
        stars[k] = '*';
    int64_t total = 0;
    for (int32_t done = 0; done < count;) {
        int32_t n = count - done < kStarRun ? count - done : kStarRun;
        // The pen of later pieces moves along the field's rotation.
        Point along = {(int32_t)total, 0}, step = along;
        if (field->rotation)
            Matrix_TransformVector(&field->rotationMatrix, &along, &step);
        TextDraw_DrawChars(dc, px + step.x, py + step.y, stars, n, field->font.colour, field->rotation);
        int32_t width = 0;
        TextDraw_MeasureChars(dc, stars, n, &width);
        total += width;
        done += n;
    }
    return total > INT32_MAX ? INT32_MAX : (int32_t)total;
}

}  // namespace

// Draws from the scroll line down until the clip, the field's height or the last line ends the
// loop. When an abort or a stall cuts the pass short, node->pending is set to mark the text as
// incomplete. Each exit after TextDraw_Begin must go through TextDraw_End.
void EditText_Draw(EditText* field, DeviceTextBatch* batch)
{
    DisplayNode* node = field->node;
    Player* player = field->player;
    if (!node || !player)
        return;
    TextDrawContext* dc = &field->draw;
    TextDraw_Begin(dc, batch);
    if (field->transformDirty) {
        EditText_UpdateTransform(field);
        field->transformDirty = 0;
    }
    bool device = dc->mode == TEXT_DRAW_DEVICE;
    if (!device)
        EditText_DrawBorder(field, batch);
    field->transformDirty = 1;

    Rect clip;
    // A device batch brings its own clip, which is cut against the layout rectangle; a result
    // without width or height ends the pass before any text work. Otherwise the field's own clip
    // is used.
    if (device && batch) {
        Rect_Intersect(&field->layoutRect, &batch->clip, &clip);
        if (Rect_IsEmpty(&clip) || clip.xmax <= clip.xmin || clip.ymax <= clip.ymin) {
            TextDraw_End(dc);
            return;
        }
    } else {
        clip = field->clipInField;
    }
    TextDraw_SetClip(dc, &clip);
    if (Rect_IsEmpty(&clip)) {
        TextDraw_End(dc);
        return;
    }
    Rect lineClip;
    Draw_LineClip(field, &clip, &lineClip);

    TextDraw_SelectFont(dc, &field->font);
    EditText_UpdateMetrics(field);
    bool password = (field->flags & EDIT_PASSWORD) != 0;
    // y is the offset from the field's origin, 0 for the first line at the scroll position. It is
    // kept in 64 bits so that adding line heights and the origin cannot overflow before the tests
    // below.
    int64_t y = 0;
    bool stopped = false;
    for (int32_t i = field->scrollLine < 0 ? 0 : field->scrollLine; i < field->lineCount && !stopped; i++) {
        int64_t top = (int64_t)field->originY + y;
        // Tops only grow from here, so the first line below the clip ends the loop.
        if (lineClip.ymax < top)
            break;
        // A line wholly above the clip is not measured, but its height still counts. With an
        // origin of 0, a line height of 20, ascent plus descent of 18 and a clip starting at 50,
        // the lines at 0 and 20 are skipped and the one at 40 is drawn.
        if (top + field->ascent + field->descent < lineClip.ymin) {
            y += field->lineHeight;
            continue;
        }
        int32_t x = EditText_MeasureLine(field, i, 0, nullptr, false);
        // The abort word is tested before x is used, so a line whose measuring may have been cut
        // short is not drawn.
        if (Player_AbortWordSet(player)) {
            Player_CheckAbortWord(player, 1);
            node->pending = 1;
            break;
        }
        const EditLine* line = field->lines[i];
        // The closing line end is left out of the runs; in a password field it would otherwise
        // show as an extra star.
        int32_t len = line->length;
        if (len > 0 && Draw_IsLineEnd(line->text[len - 1]))
            len--;
        int32_t pos = 0, runs = 0;
        while (pos < len) {
            // Leading tabs move the pen; then the text up to the next tab.
            while (!password && pos < len && line->text[pos] == kUnitTab) {
                x = Draw_TabStop(field, x);
                pos++;
            }
            if (pos >= len)
                break;
            // A run has at least one unit, so the loop always advances. The units tab, a, b, tab,
            // c give a pen move, the run "ab", another move and the run "c". In a password field
            // tabs are not special and become stars like other units.
            int32_t end = pos + 1;
            while (end < len && (password || !field->hasTabs || line->text[end] != kUnitTab))
                end++;
            int64_t next = (int64_t)x + Draw_Run(field, line->text + pos, end - pos, x, (int32_t)y);
            x = next > INT32_MAX ? INT32_MAX : (int32_t)next;
            pos = end;
            // The cheap state test follows each run, the stall check only each fifth, so a long
            // line with many tabs can still be interrupted.
            if (Draw_Interrupted(player) ||
                (++runs % kRunsPerCheck == 0 && Player_CheckStallOrAbort(player, 1))) {
                node->pending = 1;
                stopped = true;
                break;
            }
        }
        if (stopped)
            break;
        if (Player_CheckStallOrAbort(player, 1)) {
            node->pending = 1;
            break;
        }
        y += field->lineHeight;
        // With a height of 50 and lines of 20, the lines at 0, 20 and 40 are drawn and 60 ends the
        // loop.
        if (y > field->height)
            break;
    }
    TextDraw_End(dc);
}

void EditText_DrawBorder(EditText* field, DeviceTextBatch* batch)
{
    DisplayNode* node = field->node;
    if (!node || !node->character || !(field->flags & EDIT_BORDER))
        return;
    TextDraw_Begin(&field->draw, batch);
    if (field->transformDirty)
        EditText_UpdateTransform(field);
    const Rect* b = &node->character->bounds;
    TextDraw_DrawBorder(&field->draw, b->xmin, b->ymin, b->xmax, b->ymax);
    TextDraw_End(&field->draw);
}

// Edges and fills go back to the stage they are reached through, so this has to run while the
// field's node still has its stage; without one the lists stay as they are.
void EditText_FreeEdges(EditText* field)
{
    Stage* stage = field->node ? field->node->stage : nullptr;
    if (!stage)
        return;
    Draw_FreeList(stage, &field->borderEdges);
    Draw_FreeList(stage, &field->textEdges);
}

bool EditText_HasEdges(const EditText* field)
{
    return field->borderEdges.firstEdge || field->borderEdges.firstFill || field->textEdges.firstEdge ||
           field->textEdges.firstFill;
}
