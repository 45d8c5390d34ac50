// EditText: the object behind every display node of a DefineEditText
// character. It keeps the field's text as one buffer of text units cut into
// line records (from the player's line pool), wraps the lines at the legal
// breaks of the language in force, measures positions and widths through its
// text-drawing context, and scrolls.
#ifndef LUMARIND_INPUT_EDIT_TEXT_H
#define LUMARIND_INPUT_EDIT_TEXT_H

#include <stdint.h>

#include "render/cxform.h"
#include "render/font_ref.h"
#include "render/text_draw.h"
#include "swf/geom.h"

struct DeviceTextBatch;
struct DisplayNode;
struct HostContext;
struct Player;

// The DefineEditText flags word (low 16 bits of `flags`).
enum EditTextFlags {
    EDIT_HAS_FONT = 0x0001,
    EDIT_HAS_MAX_LENGTH = 0x0002,
    EDIT_HAS_COLOUR = 0x0004,
    EDIT_READ_ONLY = 0x0008,
    EDIT_PASSWORD = 0x0010,
    EDIT_MULTILINE = 0x0020,
    EDIT_WORD_WRAP = 0x0040,
    EDIT_HAS_TEXT = 0x0080,
    EDIT_USE_OUTLINES = 0x0100,
    EDIT_HTML = 0x0200,
    EDIT_WAS_STATIC = 0x0400,
    EDIT_BORDER = 0x0800,
    EDIT_NO_SELECT = 0x1000,
    EDIT_HAS_LAYOUT = 0x2000
};

enum { EDIT_ALIGN_LEFT = 0, EDIT_ALIGN_RIGHT = 1, EDIT_ALIGN_CENTRE = 2 };

struct EditEdgeList {
    void* firstEdge;
    void* firstFill;
};

struct EditLayout {
    int32_t align;
    int32_t leftMargin, rightMargin, indent, leading;
};

// A run of the unit buffer: consecutive records cover it without gaps.
struct EditLine {
    uint16_t* text;
    int32_t length;  // units, a final line end (10 or 13) included
    int32_t width;   // cached device width of the whole line, -1 unknown
};
static_assert(sizeof(EditLine) == 12, "a line record is 12 bytes");

struct EditText {
    // The binding table reads these six through BoundFieldHead.
    DisplayNode* node;  // null for a measuring-only field
    Player* player;
    int32_t selStart;
    int32_t caret;
    char* variableName;  // heap; absolute path or ""
    EditText* nextBound;

    EditEdgeList borderEdges;
    EditEdgeList textEdges;
    int32_t maxLength;
    char* initialText;  // inside the movie's data
    int32_t lastSetLength;
    FontRef font;
    EditLayout layout;
    uint8_t transformDirty;
    uint8_t deviceFontsOff;
    uint8_t hasTabs;
    uint8_t pad;
    Matrix deviceMatrix;
    Matrix fullMatrix;
    uint32_t flags;
    Rect layoutRect;
    int32_t originX, originY;
    int32_t width, height;
    int32_t scaleX, scaleY;  // 16.16
    int32_t rotation;        // 16.16 degrees
    Matrix rotationMatrix;
    Rect clippedDeviceRect;
    Rect clipInField;
    int32_t scrollLine;
    uint16_t* text;
    EditLine** lines;
    int32_t lineCount, lineCapacity;
    uint8_t metricsValid;
    uint8_t pad2[3];
    int32_t ascent, descent, scaledLeading, lineHeight;
    int32_t lastAutoScrollTick;
    TextDrawContext draw;
    int32_t textLength;
    Cxform cxform;
    HostContext* hostContext;
};

// Frame of one wrap step, handed to EditText_FitChars.
struct EditWrapFrame {
    const uint16_t* text;
    int32_t length;
    int32_t maxUnits;
    int32_t startX;
    int32_t limit;
    int32_t spaceWidth;
    int32_t fitWidth;  // out
};

void EditText_Init(EditText* field, DisplayNode* node, Player* player);
// Flag bit 0 also frees the object.
void EditText_Destroy(EditText* field, uint32_t flags);
// A new field for node on the player's heap, or null.
EditText* EditText_New(DisplayNode* node, Player* player);
void EditText_SelectFont(EditText* field, FontRef* font);
// Matrices, origin, scale, rotation, layout size and clip rects from the
// node's place on the stage.
void EditText_UpdateTransform(EditText* field);
void EditText_SetLayoutRect(EditText* field, const Rect* rect, int32_t width, int32_t height);
void EditText_Relayout(EditText* field);
void EditText_WrapLine(EditText* field, int32_t from);
int32_t EditText_FitChars(EditText* field, EditWrapFrame* frame);
int32_t EditText_ParagraphIndent(EditText* field, int32_t indent, int32_t line);
int32_t EditText_MeasureLine(EditText* field, int32_t line, int32_t column, int32_t* endX, bool noAlign);
void EditText_UpdateMetrics(EditText* field);
void EditText_InvalidateLineWidths(EditText* field);
bool EditText_InsertLine(EditText* field, int32_t index);
void EditText_DeleteLines(EditText* field, int32_t first, int32_t last);
void EditText_IndexToLineColumn(EditText* field, int32_t index, int32_t* line, int32_t* column);
int32_t EditText_LineColumnToIndex(EditText* field, int32_t line, int32_t column);
int32_t EditText_VisibleLineCount(EditText* field);
int32_t EditText_MaxScroll(EditText* field);
int32_t EditText_ScaleMetric(int32_t scale, int32_t value);

// Drawing (edit_text_draw.cpp). Device text goes to the host within the
// batch's clip; outline text becomes edges on the node and the field's text
// list, the border box edges on its border list. A pass the step cut short
// marks the node pending.
void EditText_Draw(EditText* field, DeviceTextBatch* batch);
void EditText_DrawBorder(EditText* field, DeviceTextBatch* batch);
// Both edge lists' edges and fills back to the stage's pools.
void EditText_FreeEdges(EditText* field);
bool EditText_HasEdges(const EditText* field);

#endif
