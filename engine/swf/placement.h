// PlacementRecord: what a placement tag (or the script runtime) asks the
// stage to place or change at one depth. Callers take it from the player's
// scratch arena and restore the arena afterwards; the record owns nothing.
#ifndef LUMARIND_SWF_PLACEMENT_H
#define LUMARIND_SWF_PLACEMENT_H

#include <stdint.h>

#include "render/cxform.h"
#include "swf/geom.h"

struct CharacterRecord;
struct Sprite;

enum PlacementFlags {
    PLACE_MOVE = 0x1,          // modify the node at the depth
    PLACE_CHARACTER = 0x2,
    PLACE_MATRIX = 0x4,
    PLACE_CXFORM = 0x8,
    PLACE_RATIO = 0x10,
    PLACE_NAME = 0x20,
    PLACE_CLIP_DEPTH = 0x40,
    PLACE_SHARED_MOVIE = 0x100  // a further instance of a loaded movie
};

enum { PLACEMENT_RECORD_SIZE = 72 };

struct PlacementRecord {
    Matrix matrix;
    Cxform cxform;
    uint32_t flags;               // PlacementFlags
    CharacterRecord* character;
    Sprite* placer;               // the sprite whose PlaceObject2 built it, else null
    int32_t depth;
    uint16_t ratio;
    uint16_t clipDepth;
    uint8_t scriptFlag;           // becomes the node's script-transformed bit
    uint8_t pad[3];
    const char* name;             // not owned
};
static_assert(sizeof(PlacementRecord) == PLACEMENT_RECORD_SIZE, "a placement record is 72 bytes");

// Identity matrix and colour transform, no flags, no character.
void Placement_Init(PlacementRecord* placement);
void Placement_IdentityCxform(Cxform* cx);
// Equal as transforms: same flags and, where the flags use them, same pairs.
bool Placement_CxformEqual(const Cxform* a, const Cxform* b);
bool Placement_MatrixEqual(const Matrix* a, const Matrix* b);

#endif
