// Cxform flags (see cxform_script.h).
#include "render/cxform_script.h"

// Rebuilds the flags from zero, so a term that was set back to neutral loses its bit.
void Cxform_UpdateFlags(Cxform* cx)
{
    int32_t flags = 0;
    for (int i = 0; i < 4; ++i) {
        if (cx->pairs[i].mul != 256)
            flags |= CXFORM_HAS_MUL;
        if (cx->pairs[i].add != 0)
            flags |= CXFORM_HAS_ADD;
    }
    cx->flags = flags;
}
