// TextDrawContext: how text fields measure (and, with the renderer, draw)
// their text. For the length of a drawing pass a context works either with
// the host's device fonts (the host creates fonts, measures byte strings and
// draws runs) or with the glyph outlines of an embedded font. Nested
// begin/end pairs only count: the host hears one begin and one end per pass.
//
// Codes handed to the measuring functions are text units (text_convert.h);
// device text is passed to the host as UTF-8 when `utf8` is set, else in the
// language's double-byte form.
#ifndef LUMARIND_RENDER_TEXT_DRAW_H
#define LUMARIND_RENDER_TEXT_DRAW_H

#include <stdint.h>

#include "render/font_ref.h"
#include "swf/geom.h"

struct CharacterRecord;
struct DeviceTextBatch;
struct EditText;
struct FillInstance;
struct HostContext;
struct Player;
struct StrokerContext;

enum TextDrawMode {
    TEXT_DRAW_IDLE = 0,
    TEXT_DRAW_DEVICE = 1,
    TEXT_DRAW_OUTLINES = 2
};

// Core flags read by text drawing.
enum {
    TEXT_DRAW_ENGINE_GLYPHS = 0x2,        // the host hands out glyph metrics and bitmaps
    TEXT_DRAW_DEVICE_FONTS_OFF = 0x800000
};

enum { TEXT_FONT_NAME_SIZE = 256 };

struct TextDrawContext {
    EditText* owner;
    Player* player;
    StrokerContext* stroker;   // the border's stroker, made by the drawing side
    int32_t mode;              // TextDrawMode
    int32_t lockCount;         // nesting of begin/end pairs
    int16_t pixelSize;         // the selected font's height in device pixels
    uint8_t fontSelected;
    uint8_t deviceFontsOff;
    uint8_t utf8;
    uint8_t reserved;
    FontRef font;
    DeviceTextBatch* batch;    // target and clip of the current pass
    Rect clip;
};
static_assert(sizeof(TextDrawContext) == 84, "a text-drawing context is 84 bytes");

void TextDraw_Init(TextDrawContext* context);
// Flag bit 0 also frees the context.
void TextDraw_Destroy(TextDrawContext* context, uint32_t flags);
void TextDraw_SetPlayer(TextDrawContext* context, Player* player);
HostContext* TextDraw_GetHostContext(const TextDrawContext* context);

void TextDraw_Begin(TextDrawContext* context, DeviceTextBatch* batch);
// True when the count reached 0.
bool TextDraw_Unlock(TextDrawContext* context);
void TextDraw_End(TextDrawContext* context);
void TextDraw_SelectFont(TextDrawContext* context, FontRef* fontRef);
uint32_t TextDraw_CreateDeviceFont(TextDrawContext* context);
// Switches to device mode and copies name (null: "") into a buffer of
// TEXT_FONT_NAME_SIZE bytes.
void TextDraw_CopyFontName(TextDrawContext* context, char* destination, const char* name);

CharacterRecord* TextDraw_FindFont(TextDrawContext* context, int32_t* codeTable);
int32_t TextDraw_FontHeight(const TextDrawContext* context);
// New arrays of glyph indices (engine heap; the caller frees them), null
// when count is 0, no font is found or memory is short.
uint16_t* TextDraw_MapCodesToGlyphs(TextDrawContext* context, FontRef* ref, const uint16_t* codes, int32_t count);
uint16_t* TextDraw_MapCodes(TextDrawContext* context, const uint16_t* codes, int32_t count);
void TextDraw_ComputeMetrics(TextDrawContext* context, int16_t* ascent, int16_t* descent, int16_t* leading,
                             int16_t* spaceWidth);

void TextDraw_MeasureChars(TextDrawContext* context, const uint16_t* codes, int32_t count, int32_t* width);
void TextDraw_FitChars(TextDrawContext* context, const uint16_t* codes, int32_t count, int32_t maxWidth,
                       int32_t* fitCount, int32_t* fitWidth);
int32_t TextDraw_DeviceTextWidth(TextDrawContext* context, const uint16_t* codes, int32_t count);
// Per-character width from the host's glyph metrics (engine-drawn glyphs).
int32_t TextDraw_GlyphMetricsWidth(TextDrawContext* context, const uint8_t* text, int32_t count);

// Drawing (text_render.cpp). The clip is in field coordinates of the pass:
// device pixels for device text, twips for outlines; outside device mode it
// also becomes a clip layer on the owner's text lists.
void TextDraw_SetClip(TextDrawContext* context, const Rect* rect);
// The owner's border stroker, made on first use; null without an owner on
// a stage or when memory runs out.
StrokerContext* TextDraw_GetStroker(TextDrawContext* context);
// A solid fill of colour (0xAABBGGRR, before the owner's colour transform)
// on list, reused when one of that colour is there; null without an owner,
// for a mask, or when the pool is empty.
FillInstance* TextDraw_GetColorFill(TextDrawContext* context, uint32_t colour, FillInstance** list);
// Draws codes with the pen at (x, y), y the baseline: a host run in device
// mode, glyph-outline edges on the owner's node in outline mode. angle in
// 16.16 degrees.
void TextDraw_DrawChars(TextDrawContext* context, int32_t x, int32_t y, const uint16_t* codes, int32_t count,
                        uint32_t colour, int32_t angle);
// A white box with a black outline on the owner's border lists, in field
// coordinates.
void TextDraw_DrawBorder(TextDrawContext* context, int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax);

// The "gettextwidth" measure: 0 for empty text or height 0; -1 without a
// font name, for a negative height, for text holding a tab, line feed or
// carriage return, or when memory runs out.
int32_t TextDraw_MeasureTextWidth(Player* player, const char* text, const char* fontName, int32_t height, bool bold,
                                  bool italic);

#endif
