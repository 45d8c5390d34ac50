// The render driver: draws the dirty rects into the frame buffer, one by
// one, each in three phases that may stop when the step's time runs out and
// go on in the next step: the objects' edges are added to the rasteriser
// (phase 2; phase 1 is the device-text walk, which rasterises as it goes),
// then the rect's rows are rasterised (phase 3). Each rect gets the
// background (the movie's colour, the host's, else white) below everything
// and the keypad focus rectangle above.
//
// The display renderer's walks reach the stage through StageRenderOps; an
// empty entry draws nothing, so that a stage without a renderer still
// draws its background.
#ifndef LUMARIND_SWF_STAGE_RENDER_H
#define LUMARIND_SWF_STAGE_RENDER_H

#include <stdint.h>

#include "swf/geom.h"

struct Cxform;
struct DisplayNode;
struct FillInstance;
struct FrameBufferDesc;
struct Player;
struct ShapeEdge;
struct Stage;

struct StageRenderOps {
    // Adds the edges of node's visible subtree to the stage's rasteriser
    // under the matrix (twips to raster units) and colour transform; false
    // when it stopped and must go on: the next call finds restartRender 0
    // and resumes at the object that stopped it.
    bool (*addTree)(Stage* stage, DisplayNode* node, const Matrix* matrix, const Cxform* cxform);
    // The same walk with device-font text, which the host draws into the
    // frame buffer within clip (device pixels) after rasterising what lies
    // below it.
    bool (*drawDeviceText)(Stage* stage, FrameBufferDesc* frameBuffer, const Rect* clip, DisplayNode* node,
                           const Matrix* matrix, const Cxform* cxform);
    // A filled rectangle (raster units, through matrix) pushed onto *edges.
    void (*addRectOutline)(Stage* stage, const Rect* rect, const Matrix* matrix, FillInstance* fill,
                           ShapeEdge** edges);
    // Brings the edges and bounds of changed nodes up to date, dirtying
    // their old and new areas.
    void (*updateDirtyTree)(Stage* stage, DisplayNode* root, const Matrix* matrix);
    // The focus rectangle to draw (raster units) and its thickness in
    // pixels; false when none is shown.
    bool (*focusRect)(Stage* stage, Rect* rect, int32_t* thickness);
};

// Every entry empty.
extern const StageRenderOps Stage_DefaultRenderOps;

// The update pass over the tree when a redraw was requested.
void Stage_ApplyPendingUpdates(Stage* stage);
// Renders the dirty rects from resumeIndex on (node null: the root); stops
// when the step's time check fires between rects or inside one.
void Stage_Render(Stage* stage, DisplayNode* node);
// One rect in device pixels; true when it was finished.
bool Stage_RenderRect(Stage* stage, const Rect* rect, DisplayNode* node);
bool Stage_ResumeRenderRect(Stage* stage, const Rect* rect, DisplayNode* node);
// Adds the focus rectangle (raster units) as four bars of thickness pixels.
void Stage_DrawFocusRect(Stage* stage, const Rect* rect, int32_t thickness);
// Gives up an interrupted render: its focus edges, the background and focus
// fills and the rasteriser's active edges go back; the rects stay dirty and
// are drawn afresh.
void Stage_AbandonRender(Stage* stage);
// Releases what a render holds (used when the stage goes).
void Stage_ReleaseRenderState(Stage* stage);

// The frame driver's hooks.
void Stage_RenderHook(Stage* stage);
int32_t Stage_SubPixelShiftHook(Player* player);
int32_t Stage_RasterResumeRowHook(Player* player);
void Stage_FreeActiveEdgesHook(Player* player);
void Stage_ClearRowsHook(Player* player);

#endif
