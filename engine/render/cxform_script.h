// The colour-transform work scripts need: after a script changes a pair,
// the flags say again which terms apply.
#ifndef LUMARIND_RENDER_CXFORM_SCRIPT_H
#define LUMARIND_RENDER_CXFORM_SCRIPT_H

#include "render/cxform.h"

// Bit 0 when any multiplier differs from 256, bit 1 when any add is not 0.
void Cxform_UpdateFlags(Cxform* cx);

#endif
