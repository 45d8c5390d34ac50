// Stage: the display root of one player (embedded in the Player). It owns
// the display tree, the pools that display nodes, edges and fill instances
// come from, the frame-action queue and the list of running sprites.
//
// The sprite list: new sprites go to the front. A sprite's tag loop can only
// remove its own descendants, which were made after it and so stand nearer
// the front; a pass from the front that reads a sprite's `nextSprite` after
// advancing it therefore never meets a removed sprite, and sprites made
// during the pass are not advanced in it.
#ifndef LUMARIND_SWF_STAGE_H
#define LUMARIND_SWF_STAGE_H

#include <stdint.h>

#include "core/pool.h"
#include "render/cxform.h"
#include "render/raster.h"
#include "swf/display.h"
#include "swf/geom.h"
#include "swf/stage_actions.h"

struct FrameBufferDesc;
struct HostContext;
struct Player;
struct Sprite;
struct StageRenderOps;
struct TimelineHooks;

enum {
    STAGE_DIRTY_RECTS = 4,
    STAGE_EDGE_SIZE = 28,
    STAGE_EDGES_PER_CHUNK = 72,
    STAGE_FILL_SIZE = 48,
    STAGE_FILLS_PER_CHUNK = 22,
    STAGE_NODES_PER_CHUNK = 8,
    STAGE_DEPTH_FINGERS = 4,
    STAGE_HOST_BACKGROUND_PRIORITY = -999  // the host's colour wins over the movie's
};

#define STAGE_NO_BACKGROUND 0xFFFFFFFFu
#define STAGE_FOCUS_COLOUR 0xFF00FFFFu  // opaque yellow, 0xAABBGGRR

struct Stage {
    Matrix viewMatrix;          // movie twips to sub-pixel device units
    Cxform cxform;              // the root colour transform (identity)
    DisplayNode rootNode;
    Matrix baseMatrix;          // the user's view transform
    FrameBufferDesc* frameBuffer;
    Player* player;
    Rect clipRect;
    Rect drawnUnion;
    Rect dirtyUnion;
    Rect updateRect;
    int32_t dirtyCount;
    int32_t dirtyAreas[STAGE_DIRTY_RECTS];
    Rect dirtyRects[STAGE_DIRTY_RECTS];
    RasterContext raster;
    uint16_t resumeIndex;
    DisplayNode* detachedChildren;  // the old children during a rebuild
    DisplayNode* rebuildNode;       // the node being rebuilt, or null
    DisplayNode* detachedFinger;    // where the last search in detachedChildren ended, or null
    uint32_t adoptedCount;          // NODE_ADOPTED nodes in the rebuilt list
    uint8_t mergeEarly;             // the replayed frame touches each depth once: 0 no, 1 yes, 2 not looked at yet
    int32_t mergeFrom;              // where that frame's tags start (display.cpp)
    uint32_t focusColour;           // 0xAABBGGRR
    uint32_t backgroundColour;      // 0xAABBGGRR; STAGE_NO_BACKGROUND renders white
    int32_t backgroundPriority;
    // The background is one solid fill between two vertical edges at the
    // sides of each rect's clip; the focus rectangle is four bars of its own
    // fill. Both are drawn by the render driver (stage_render.h).
    ShapeEdge backgroundEdges[2];
    ShapeEdge* focusEdges;
    FillInstance backgroundFill;
    FillInstance focusFill;
    uint8_t backgroundFillInUse;
    uint8_t focusFillInUse;
    uint8_t backgroundAlpha;
    uint8_t transparentBackground;
    Sprite* spriteList;             // running sprites, newest first
    Rect extraClip;
    uint8_t extraClipOn;
    int32_t instanceCounter;        // the number of the last automatic instance name
    uint8_t deviceText;             // an edit text without outlines was defined
    uint8_t redrawRequested;
    uint8_t editTextPlaced;         // an edit text was placed under rebuildNode
    uint8_t restartRender;
    uint8_t renderPhase;            // 0 idle, 1..3 an interrupted render
    ActionQueue actionQueue;        // frame actions
    ActionQueueIndex actionIndex;   // where each sprite's entries wait in it
    void* nestedQueues;             // the interpreter's nested action contexts
    Pool edgePool;
    Pool fillPool;
    Pool nodePool;
    const TimelineHooks* timelineHooks;  // the tag work of the sound and bitmap modules
    const StageRenderOps* renderOps;     // the display renderer's walks (stage_render.h)
    // For the parents searched last, the node after which the last depth
    // search in its child list ended (null, or a node linked in that list):
    // a frame's placements come in ascending depth, so each search goes on
    // from the previous one, also when placing a clip runs the clip's first
    // frame in between.
    DisplayNode* depthFingers[STAGE_DEPTH_FINGERS];
    uint8_t nextFinger;         // the entry a parent without one takes
};

void Stage_Construct(Stage* stage, Player* player, HostContext* hostContext);
// Frees the display tree, detaches the running sprites, releases the pools
// and the action queue; flag bit 0 also frees the stage.
void Stage_Destroy(Stage* stage, uint32_t flags);
HostContext* Stage_GetHostContext(const Stage* stage);

void Stage_AddSprite(Stage* stage, Sprite* sprite);
// Purges the sprite's queued actions and unlinks it from the sprite list.
void Stage_RemoveSprite(Stage* stage, Sprite* sprite);
// The sprite's waiting actions leave every queue of the stage and every
// action context forgets it (a running list of it ends).
void Stage_PurgeSprite(Stage* stage, Sprite* sprite);

// colour 0xAABBGGRR. Priority STAGE_HOST_BACKGROUND_PRIORITY always sets the
// colour (and raises the priority to at least 1); any other priority sets it
// only when above the current one, which it then becomes.
void Stage_SetBackgroundColor(Stage* stage, uint32_t colour, int32_t priority);

// alpha above 255 counts as 255; a change of either value redraws the
// whole clip.
void Stage_SetBackgroundAlpha(Stage* stage, uint16_t alpha, uint8_t transparent);

// Returns the cached render data of the tree and trims the pools. An
// interrupted render is abandoned first: its edges and fills are among
// what goes back.
void Stage_FlushCaches(Stage* stage);

#endif
