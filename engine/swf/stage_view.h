// The view: the matrix from movie twips to the rasteriser's units. It fits
// the movie's frame rect into the display rect by a scale mode and an
// alignment, holds the antialiasing factor (raster units per pixel), and is
// followed by the user's own view transform (zoom, pan, rotation).
#ifndef LUMARIND_SWF_STAGE_VIEW_H
#define LUMARIND_SWF_STAGE_VIEW_H

#include <stdint.h>

#include "swf/geom.h"

struct Player;
struct Stage;

// Scale modes (flags & 0xF; any other value fits exactly) and alignment
// flags; without alignment the centres meet.
enum {
    VIEW_SHOW_ALL = 0,
    VIEW_NO_BORDER = 1,
    VIEW_EXACT_FIT = 2,
    VIEW_NO_SCALE = 3,
    VIEW_MODE_MASK = 0xF,
    VIEW_ALIGN_LEFT = 0x10,
    VIEW_ALIGN_RIGHT = 0x20,
    VIEW_ALIGN_TOP = 0x40,
    VIEW_ALIGN_BOTTOM = 0x80
};

// movie in twips, display in device pixels, aaShift 0 (factor 1) or 1
// (factor 2). A result or factor that differs from the current one is
// installed and redraws everything. An empty display rect changes nothing.
void Stage_ComputeViewMatrix(Stage* stage, const Rect* movie, const Rect* display, int32_t aaShift, uint32_t flags);
// Movie twips to device pixels (the view without the antialiasing factor).
void Stage_GetDeviceMatrix(const Stage* stage, Matrix* out);
// 16.16 length of the device matrix's x column.
int32_t Stage_GetViewScale(const Stage* stage);

// The player's view update: the view from the root's frame rect, the
// display rect and the quality (show all, centred); then mode 1 renders,
// mode 2 collects the dirty region, any other mode does nothing more.
void Stage_UpdatePlayerView(Player* player, int32_t mode);

#endif
