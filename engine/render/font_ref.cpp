// Font references.
#include "render/font_ref.h"

#include <string.h>

#include "core/heap.h"
#include "render/text_draw.h"

// Holds a font description together with data derived from it, and tracks when that data is stale.
// Metrics count only while FONT_REF_METRICS_VALID is set in flags, and an embedded font is
// remembered only while cachedFont is non-null. FontRef_SetName drops both when it stores a name,
// and FontRef_EnsureMetrics computes the metrics again on demand.
void FontRef_Init(FontRef* ref)
{
    memset(ref, 0, sizeof(*ref));
    ref->colour = 0xFF000000u;  // opaque black
    ref->height = -1;
    ref->ascent = -1;
    ref->descent = -1;
}

void FontRef_Destroy(FontRef* ref, uint32_t flags)
{
    if (!ref)
        return;
    SharedStr_Release(&ref->name);
    if (flags & 1)
        Heap_Delete(ref);
}

bool FontRef_Set(FontRef* ref, EngineHeap* heap, const char* name, int32_t height, int32_t flags, uint32_t colour)
{
    bool named = SharedStr_Set(&ref->name, heap, name);
    ref->height = height;
    ref->flags = flags;
    ref->colour = colour;
    ref->ascent = -1;
    ref->descent = -1;
    ref->cachedFont = nullptr;
    return named;
}

bool FontRef_SetName(FontRef* ref, EngineHeap* heap, const char* name)
{
    // Without valid metrics even an equal name is stored again, which also forgets the cached
    // font.
    if ((ref->flags & FONT_REF_METRICS_VALID) && name && SharedStr_EqualsNoCase(ref->name, name))
        return true;
    bool named = SharedStr_Set(&ref->name, heap, name);
    ref->cachedFont = nullptr;
    ref->flags &= ~FONT_REF_METRICS_VALID;
    return named;
}

void FontRef_Copy(FontRef* dst, const FontRef* src)
{
    if (dst == src)
        return;
    SharedStr_Assign(&dst->name, src->name);
    // This carries the metrics-valid bit across, so the metrics must follow whenever it is set.
    dst->flags = src->flags;
    dst->colour = src->colour;
    dst->height = src->height;
    dst->deviceFont = src->deviceFont;
    if (src->flags & FONT_REF_METRICS_VALID) {
        dst->ascent = src->ascent;
        dst->descent = src->descent;
        dst->leading = src->leading;
        dst->spaceWidth = src->spaceWidth;
    }
    // The embedded font is not taken over; dst has to find its own.
    dst->cachedFont = nullptr;
}

void FontRef_CopyMetrics(FontRef* dst, const FontRef* src)
{
    if (!(src->flags & FONT_REF_METRICS_VALID))
        return;
    dst->ascent = src->ascent;
    dst->descent = src->descent;
    dst->leading = src->leading;
    dst->spaceWidth = src->spaceWidth;
    // Only this bit is added, so dst keeps its own style bits.
    dst->flags |= FONT_REF_METRICS_VALID;
}

void FontRef_EnsureMetrics(FontRef* ref, TextDrawContext* context)
{
    if (ref->flags & FONT_REF_METRICS_VALID)
        return;
    TextDraw_ComputeMetrics(context, &ref->ascent, &ref->descent, &ref->leading, &ref->spaceWidth);
    ref->flags |= FONT_REF_METRICS_VALID;
}
