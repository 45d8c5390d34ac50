// The display renderer: walks the visible display tree in paint order and
// hands each drawn object's edges and fills to the rasteriser, with the
// clip layer of the mask it lies under. A mask (an object placed with a clip
// depth) is built first, covers the siblings up to its clip depth, and is
// added after them, so that its clip layer is known when they are painted.
//
// It also keeps the cached edges current (a changed node loses them and
// gets new device bounds), frees the render data of removed nodes, and is
// the stage's StageRenderOps.
#ifndef LUMARIND_RENDER_DISPLAY_RENDER_H
#define LUMARIND_RENDER_DISPLAY_RENDER_H

#include <stdint.h>

#include "render/object_edges.h"
#include "swf/geom.h"

struct DisplayNode;
struct FillInstance;
struct FrameBufferDesc;
struct RasterContext;
struct Stage;
struct StageRenderOps;

enum {
    RENDER_WALK_FRAMES = 16,        // frame 0 included
    RENDER_DIRTY_FRAMES = 32,
    RENDER_FRAME_SIZE = 60,
    RENDER_DIRTY_FRAME_SIZE = 32
};

// What the device-text walk hands to text drawing.
struct DeviceTextBatch {
    FrameBufferDesc* target;
    Rect clip;  // device pixels
};

// False when an object must be retried in a later step (or on a nesting
// error).
bool Render_AddTree(DisplayNode* node, RasterContext* rc, const RenderTransform* transform, FillInstance* clipLink);
bool Render_AddTreeWithDeviceText(DisplayNode* node, RasterContext* rc, DeviceTextBatch* batch,
                                  const RenderTransform* transform, FillInstance* clipLink);
bool Render_DrawDeviceText(DeviceTextBatch* batch, const Rect* clip, DisplayNode* node, RasterContext* rc,
                           const RenderTransform* transform);
bool Render_AddObject(DisplayNode* node, RasterContext* rc, const RenderTransform* transform, FillInstance* clipLink);
bool Render_AddObjectWithDeviceText(DisplayNode* node, RasterContext* rc, const RenderTransform* transform,
                                    DeviceTextBatch* batch, FillInstance* clipLink);
// A device-font field: what lies below it and its border rasterised at
// once, then its text drawn by the host. False when it must be retried.
bool Render_DrawDeviceTextField(DisplayNode* node, const RenderTransform* transform, DeviceTextBatch* batch,
                                FillInstance* clipLink);
// Refreshes edges and bounds of changed nodes before a frame is drawn.
void Render_UpdateDirtyTree(DisplayNode* node, const Matrix* matrix, bool ancestorChanged);
void Render_MarkDirty(DisplayNode* node);
// The node's character bounds through matrix (sub-pixel device units).
void Render_UpdateObjectBounds(DisplayNode* node, const Matrix* matrix);
// Focus bounds: a button's hit-test records; empty for other nodes.
void Render_InteractiveBounds(DisplayNode* node, Rect* out);

// The node's cached edges and fills back to the stage's pools.
void Render_FreeEdges(DisplayNode* node);
// The driver's hook after an aborted pass: a node left pending frees its
// edges and is built afresh.
void Render_UnbuildNode(Stage* stage, DisplayNode* node);

extern const StageRenderOps Render_StageOps;

#endif
