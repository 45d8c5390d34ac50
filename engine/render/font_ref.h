// FontRef: the font a text field or a drawing pass names: face name, style,
// colour and height, the metrics once computed, the host's device font made
// for it, and the embedded font found for it.
#ifndef LUMARIND_RENDER_FONT_REF_H
#define LUMARIND_RENDER_FONT_REF_H

#include <stdint.h>

#include "script/shared_str.h"

struct CharacterRecord;
struct EngineHeap;
struct TextDrawContext;

// Style bits of FontRef::flags (the same bits key the movie's font names).
enum {
    FONT_REF_BOLD = 0x01,
    FONT_REF_ITALIC = 0x02,
    FONT_REF_SHIFT_JIS = 0x40,
    FONT_REF_STYLE_MASK = 0x43,
    FONT_REF_METRICS_VALID = 0x4000
};

struct FontRef {
    SharedStr name;
    int32_t flags;
    uint32_t colour;         // 0xAABBGGRR
    int32_t height;          // twips; the magnitude is used
    int16_t ascent, descent, leading, spaceWidth;
    uint32_t deviceFont;     // the host's handle, 0 for none
    CharacterRecord* cachedFont;
    int32_t cachedCodeTable;
};
static_assert(sizeof(FontRef) == 36, "a font reference is 36 bytes");

void FontRef_Init(FontRef* ref);
// Flag bit 0 also frees the reference.
void FontRef_Destroy(FontRef* ref, uint32_t flags);
// The metrics-valid bit is whatever flags says. False when the name could
// not be copied (the reference then has no name).
bool FontRef_Set(FontRef* ref, EngineHeap* heap, const char* name, int32_t height, int32_t flags, uint32_t colour);
// Nothing when the metrics are valid and the name is equal ignoring case;
// otherwise the name is replaced and the cached font and metrics forgotten.
bool FontRef_SetName(FontRef* ref, EngineHeap* heap, const char* name);
void FontRef_Copy(FontRef* dst, const FontRef* src);
void FontRef_CopyMetrics(FontRef* dst, const FontRef* src);
void FontRef_EnsureMetrics(FontRef* ref, TextDrawContext* context);

#endif
