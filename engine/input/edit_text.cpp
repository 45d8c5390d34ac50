// Edit-text fields: building from the DefineEditText record, the line
// records, wrapping, measuring and scrolling.
#include "input/edit_text.h"

#include <string.h>

#include "core/heap.h"
#include "core/host_context.h"
#include "core/player.h"
#include "core/player_error.h"
#include "core/pool.h"
#include "core/watchdog.h"
#include "input/edit_text_content.h"
#include "input/line_break.h"
#include "script/str.h"
#include "script/variables.h"
#include "swf/character.h"
#include "swf/dictionary.h"
#include "swf/display.h"
#include "swf/stage.h"
#include "swf/stage_view.h"

namespace {

// Units that wrapping and measuring treat specially; kLineGrowth is how many pointers the line
// array gains when it is full.
enum { kUnitLineFeed = 10, kUnitReturn = 13, kUnitTab = 9, kUnitSpace = 32, kLineGrowth = 4 };

EngineHeap* EditText_Heap(const EditText* field)
{
    return field->player && field->player->hostContext ? field->player->hostContext->heap : nullptr;
}

bool EditText_IsLineEnd(uint16_t unit)
{
    // Either unit ends a line by itself, so a return followed by a line feed counts as two line
    // ends.
    return unit == kUnitLineFeed || unit == kUnitReturn;
}

bool EditText_PlayerDead(const EditText* field)
{
    // A field without a player counts as dead, so callers need no separate null test.
    return !field->player || field->player->dead;
}

// Bounds-checked reader over the record's bytes after its bounds.
struct RecordReader {
    const uint8_t* data;
    int32_t length;
    int32_t position;
    // Once set it stays set, and later reads yield 0. A caller can read a group of values and test
    // once at the end.
    bool failed;
};

bool Record_Has(RecordReader* r, int32_t n)
{
    // Comparing n with the bytes left, rather than adding it to position, keeps the test free of
    // overflow.
    if (r->failed || n < 0 || n > r->length - r->position) {
        r->failed = true;
        return false;
    }
    return true;
}

uint32_t Record_U8(RecordReader* r)
{
    return Record_Has(r, 1) ? r->data[r->position++] : 0;
}

uint32_t Record_U16(RecordReader* r)
{
    if (!Record_Has(r, 2))
        return 0;
    uint32_t v = (uint32_t)r->data[r->position] | ((uint32_t)r->data[r->position + 1] << 8);
    r->position += 2;
    return v;
}

// Skips a zero-terminated string; returns its start or null past the end.
const char* Record_String(RecordReader* r)
{
    const char* start = (const char*)r->data + r->position;
    // A string with no terminator also sets failed, so the caller's later check sees it even when
    // the returned pointer is ignored.
    while (Record_Has(r, 1)) {
        if (r->data[r->position++] == 0)
            return start;
    }
    return nullptr;
}

bool EditText_HasRecord(const EditText* field)
{
    return field->node && field->node->character && field->node->character->data &&
           field->node->character->length > 0;
}

void EditText_OpenRecord(const EditText* field, RecordReader* r)
{
    r->data = field->node->character->data;
    r->length = field->node->character->length;
    r->position = 0;
    r->failed = false;
}

void EditText_RaiseCorrupt(EditText* field)
{
    if (field->player)
        Player_RaiseError(field->player, PLAYER_ERR_CORRUPT_SWF);
}

int32_t EditText_ReadS16(RecordReader* r)
{
    // Sign-extends the 16 bits: 0xFFEC becomes -20, so margins, indent and leading can be
    // negative.
    return (int32_t)(int16_t)Record_U16(r);
}

// Stops lie four spaces apart, and a tab moves on even when x is already at a stop. With a space
// width of 50, both 0 and 150 go to 200, and 200 goes to 400. Without a usable space width the tab
// takes no room.
int32_t EditText_TabStop(EditText* field, int32_t x)
{
    int32_t stop = 4 * field->font.spaceWidth;
    if (stop <= 0)
        return x;
    return (x / stop + 1) * stop;
}

// Opens a measuring pass with the field's font and brings the metrics up to date. The caller must
// close it with TextDraw_End on every way out.
void EditText_BeginPass(EditText* field)
{
    TextDraw_Begin(&field->draw, nullptr);
    TextDraw_SelectFont(&field->draw, &field->font);
    EditText_UpdateMetrics(field);
}

bool EditText_Stopped(EditText* field)
{
    // Asked once per round of the wrapping loop, so a very long text cannot hold up the player
    // unnoticed.
    return EditText_PlayerDead(field) || Player_CheckStallOrAbort(field->player, 0);
}

}  // namespace

int32_t EditText_ScaleMetric(int32_t scale, int32_t value)
{
    // The product of a 16.16 scale and a value, cut down rather than rounded: 0x18000 (1.5) times
    // 101 gives 151. The 64-bit step keeps large products from overflowing.
    return (int32_t)(((int64_t)scale * value) >> 16);
}

// Sets defaults, then reads the record, then takes bounds and font. A record that ends early
// raises the error and returns before the last part, leaving a field with no lines and a size of
// -1 that can still be destroyed.
void EditText_Init(EditText* field, DisplayNode* node, Player* player)
{
    memset(field, 0, sizeof(*field));
    field->node = node;
    field->player = player;
    field->hostContext = player ? player->hostContext : nullptr;
    FontRef_Init(&field->font);
    field->transformDirty = 1;
    field->deviceFontsOff =
        (field->hostContext && (field->hostContext->coreFlags & TEXT_DRAW_DEVICE_FONTS_OFF)) ? 1 : 0;
    Matrix_Identity(&field->deviceMatrix);
    Matrix_Identity(&field->fullMatrix);
    Matrix_Identity(&field->rotationMatrix);
    Rect_SetEmpty(&field->layoutRect);
    Rect_SetEmpty(&field->clippedDeviceRect);
    Rect_SetEmpty(&field->clipInField);
    // A negative width marks a field without bounds, and EditText_WrapLine does nothing for it.
    field->width = -1;
    field->height = -1;
    field->scaleX = 0x10000;
    field->scaleY = 0x10000;
    Cxform_SetIdentity(&field->cxform);
    TextDraw_Init(&field->draw);
    field->draw.owner = field;
    TextDraw_SetPlayer(&field->draw, player);
    field->draw.utf8 = player && player->encodingIndex == 9 ? 1 : 0;
    EngineHeap* heap = EditText_Heap(field);
    // EditText_Destroy frees this string, so it has to come from the heap from the start.
    field->variableName = heap ? Str_Dup(heap, "") : nullptr;

    if (EditText_HasRecord(field)) {
        RecordReader r;
        EditText_OpenRecord(field, &r);
        uint32_t recordFlags = Record_U16(&r);
        field->flags = recordFlags;
        // Font and colour are only stepped over here; EditText_SelectFont reads them later with a
        // reader of its own.
        if (recordFlags & EDIT_HAS_FONT)
            Record_Has(&r, 4) && (r.position += 4);
        if (recordFlags & EDIT_HAS_COLOUR)
            Record_Has(&r, 4) && (r.position += 4);
        if (recordFlags & EDIT_HAS_MAX_LENGTH)
            field->maxLength = (int32_t)Record_U16(&r);
        if (recordFlags & EDIT_HAS_LAYOUT) {
            int32_t align = (int32_t)Record_U8(&r);
            // The alignment byte is consumed in either case, or the margins behind it would be
            // read one byte off; an HTML field just does not use it.
            if (!(recordFlags & EDIT_HTML))
                field->layout.align = align;
            field->layout.leftMargin = EditText_ReadS16(&r);
            field->layout.rightMargin = EditText_ReadS16(&r);
            field->layout.indent = EditText_ReadS16(&r);
            field->layout.leading = EditText_ReadS16(&r);
        }
        // This string stands between the layout and the initial text, so it must be passed even
        // though its pointer is dropped. The variable is bound only when the string ended inside
        // the record.
        Record_String(&r);
        if (!r.failed)
            EditText_BindVariable(field);
        if (!r.failed && (recordFlags & EDIT_HAS_TEXT)) {
            const char* initial = Record_String(&r);
            // Points into the character's data and is not a copy, so the field never frees it.
            field->initialText = (char*)initial;
        }
        if (r.failed) {
            field->initialText = nullptr;
            EditText_RaiseCorrupt(field);
            return;
        }
    }
    if (node && node->character) {
        const Rect* b = &node->character->bounds;
        field->layoutRect = *b;
        field->originX = b->xmin;
        field->originY = b->ymin;
        field->width = b->xmax - b->xmin;
        field->height = b->ymax - b->ymin;
    }
    // Comes after the record is parsed because it looks at the field's flags to choose the style.
    EditText_SelectFont(field, &field->font);
    if (node)
        EditText_InsertLine(field, 0);
}

// Returns null without a heap or memory. A corrupt record still yields a field, which the caller
// owns and releases with EditText_Destroy and flag 1.
EditText* EditText_New(DisplayNode* node, Player* player)
{
    EngineHeap* heap = player && player->hostContext ? player->hostContext->heap : nullptr;
    EditText* field = heap ? (EditText*)Heap_New(sizeof(EditText), heap, 1) : nullptr;
    if (field)
        EditText_Init(field, node, player);
    return field;
}

void EditText_Destroy(EditText* field, uint32_t flags)
{
    if (field->variableName) {
        // Unbinding needs the name, so it has to happen before the name is freed.
        if (field->node && field->player && field->variableName[0])
            Var_UnbindTextField(&field->player->boundFields, field->variableName, field);
        Heap_Delete(field->variableName);
    }
    field->variableName = nullptr;
    // Line records go back to the player's pool first; freeing the pointer array alone would lose
    // them.
    if (field->lineCount > 0)
        EditText_DeleteLines(field, 0, field->lineCount - 1);
    if (field->lines)
        Heap_Delete(field->lines);
    field->lines = nullptr;
    field->lineCapacity = 0;
    if (field->text)
        Heap_Delete(field->text);
    field->text = nullptr;
    field->textLength = 0;
    TextDraw_Destroy(&field->draw, 0);
    FontRef_Destroy(&field->font, 0);
    // The player may still hold this field as its input field, and that pointer would dangle after
    // the field is gone.
    if (field->player && field->player->inputField == field)
        field->player->inputField = nullptr;
    // Bit 0 also frees the field itself, which is right only for one from EditText_New. Without it
    // just the contents go.
    if (flags & 1)
        Heap_Delete(field);
}

// Reads font id, height and colour from the record again and applies them to font. Without a heap,
// or when the record ends early, font is left as it was.
void EditText_SelectFont(EditText* field, FontRef* font)
{
    EngineHeap* heap = EditText_Heap(field);
    if (!heap)
        return;
    uint32_t fontId = 0;
    int32_t height = 0;
    uint32_t colour = 0xFF000000u;
    if (EditText_HasRecord(field)) {
        RecordReader r;
        EditText_OpenRecord(field, &r);
        uint32_t recordFlags = Record_U16(&r);
        if (recordFlags & EDIT_HAS_FONT) {
            fontId = Record_U16(&r);
            height = (int32_t)Record_U16(&r);
        }
        if (recordFlags & EDIT_HAS_COLOUR) {
            uint32_t red = Record_U8(&r), green = Record_U8(&r), blue = Record_U8(&r), alpha = Record_U8(&r);
            // Red ends up in the low byte and alpha in the high one: red 0x10, green 0x20, blue
            // 0x30 and alpha 0xFF give 0xFF302010. The default above is opaque black.
            colour = (alpha << 24) | (blue << 16) | (green << 8) | red;
        }
        if (r.failed) {
            EditText_RaiseCorrupt(field);
            return;
        }
    }
    // Field fonts keep their height negated.
    if (font->height != -height) {
        // A record height of 240 is stored as -240. The cached font and metrics belong to the old
        // height, so both are dropped.
        font->height = -height;
        font->cachedFont = nullptr;
        font->flags &= ~FONT_REF_METRICS_VALID;
    }
    font->colour = colour;
    // Id 0 covers a record without a font as well, since fontId starts at 0; no dictionary lookup
    // is made for it.
    if (fontId == 0) {
        FontRef_Set(font, heap, "_serif", 360, 0, colour);
        return;
    }
    CharacterRecord* ch = field->node && field->node->character
                              ? Dict_FindCharacter(field->node->character->movie, (int32_t)fontId)
                              : nullptr;
    // An unknown id keeps the previous name and style, though height and colour have already
    // changed.
    if (!ch)
        return;
    if (ch->type != CHAR_FONT) {
        EditText_RaiseCorrupt(field);
        return;
    }
    bool html = (field->flags & EDIT_HTML) != 0;
    int32_t style = 0;
    char name[TEXT_FONT_NAME_SIZE];
    name[0] = 0;
    bool haveName = false;
    if (ch->tagCode == 48) {
        // The name sits in front of the character's data: a length byte,
        // the bytes, then the glyph count.
        int32_t nameSize = ch->typeData.font.nameSize;
        if (nameSize >= 3 && ch->data) {
            const uint8_t* n = ch->data - nameSize;
            // nameSize includes the length byte and a two-byte glyph count, hence the 3: a
            // nameSize of 8 means a name of 5 bytes. Longer names are cut to leave room for the
            // final zero.
            int32_t len = nameSize - 3 > TEXT_FONT_NAME_SIZE - 1 ? TEXT_FONT_NAME_SIZE - 1 : nameSize - 3;
            memcpy(name, n + 1, (size_t)len);
            name[len] = 0;
            haveName = true;
        }
        uint32_t fontFlags = ch->typeData.font.fontFlags & 0xFF;
        // An HTML field takes neither bold nor italic from the font; the Shift-JIS bit below
        // applies to it all the same.
        if (!html)
            style |= (int32_t)(fontFlags & (FONT_REF_BOLD | FONT_REF_ITALIC));
        if (fontFlags & 0x40)
            style |= FONT_REF_SHIFT_JIS;
    } else if (ch->typeData.font.fontInfo) {
        const uint8_t* info = ch->typeData.font.fontInfo;
        int32_t len = info[0];
        memcpy(name, info + 1, (size_t)len);
        name[len] = 0;
        haveName = true;
        uint8_t infoFlags = info[1 + len];
        if (!html)
            style = ((infoFlags & 0x02) ? FONT_REF_BOLD : 0) | ((infoFlags & 0x04) ? FONT_REF_ITALIC : 0);
    }
    if ((font->flags & FONT_REF_STYLE_MASK) != style) {
        font->cachedFont = nullptr;
        // Swaps only the style bits and keeps the other flags; the cached font was made for the
        // old style.
        font->flags = (font->flags & ~FONT_REF_STYLE_MASK) | style;
    }
    if (!haveName)
        return;
    FontRef_SetName(font, heap, name);
    // The same test decides in EditText_UpdateTransform whether the field is laid out in device
    // space, so the two must stay in step.
    if (!(field->flags & EDIT_USE_OUTLINES) && !field->deviceFontsOff) {
        char copied[TEXT_FONT_NAME_SIZE];
        TextDraw_CopyFontName(&field->draw, copied, name);
        FontRef_SetName(font, heap, copied);
    }
}

// May be called inside or outside a pass. When no font is selected it opens a short pass and
// closes it again; otherwise it leaves the running pass alone.
void EditText_UpdateMetrics(EditText* field)
{
    if (!field->draw.fontSelected) {
        TextDraw_Begin(&field->draw, nullptr);
        TextDraw_SelectFont(&field->draw, &field->font);
        TextDraw_End(&field->draw);
    }
    FontRef_EnsureMetrics(&field->font, &field->draw);
    if (field->metricsValid)
        return;
    field->ascent = field->font.ascent;
    field->descent = field->font.descent;
    field->scaledLeading = EditText_ScaleMetric(field->scaleY, field->layout.leading);
    // Leading may be negative, so the line height can be smaller than the text or even 0 or less.
    // Ascent 180, descent 60 and leading -20 give 220.
    field->lineHeight = field->ascent + field->descent + field->scaledLeading;
    field->metricsValid = 1;
}

// Forces everything that depends on glyph size to be measured again. Line breaks stay as they are
// until the next relayout.
void EditText_InvalidateLineWidths(EditText* field)
{
    field->font.cachedFont = nullptr;
    field->font.flags &= ~FONT_REF_METRICS_VALID;
    field->metricsValid = 0;
    for (int32_t i = 0; i < field->lineCount; i++)
        field->lines[i]->width = -1;
}

// Inserts an empty line before index, clamped to the list, and the caller fills it in. On false
// the list holds the same lines as before, at most with a larger array.
bool EditText_InsertLine(EditText* field, int32_t index)
{
    if (!field->player)
        return false;
    EngineHeap* heap = EditText_Heap(field);
    if (index < 0)
        index = 0;
    if (index > field->lineCount)
        index = field->lineCount;
    if (field->lineCount >= field->lineCapacity) {
        int32_t capacity = field->lineCapacity + kLineGrowth;
        EditLine** grown = (EditLine**)Heap_New((uint32_t)capacity * sizeof(EditLine*), heap, 1);
        if (!grown)
            return false;
        if (field->lines) {
            memcpy(grown, field->lines, (size_t)field->lineCount * sizeof(EditLine*));
            Heap_Delete(field->lines);
        }
        field->lines = grown;
        field->lineCapacity = capacity;
    }
    // The array holds pointers to pool records, so an EditLine pointer stays valid while the array
    // grows or shifts.
    EditLine* line = (EditLine*)Pool_Alloc(&field->player->lineRecordPool);
    if (!line)
        return false;
    line->text = nullptr;
    line->length = 0;
    // A width of -1 means not measured yet.
    line->width = -1;
    memmove(field->lines + index + 1, field->lines + index, (size_t)(field->lineCount - index) * sizeof(EditLine*));
    field->lines[index] = line;
    field->lineCount++;
    return true;
}

// Removes lines first to last, both included and clamped to the list; an empty range does nothing.
// Lines only point into the text, so no characters are freed.
void EditText_DeleteLines(EditText* field, int32_t first, int32_t last)
{
    if (first < 0)
        first = 0;
    if (last >= field->lineCount)
        last = field->lineCount - 1;
    if (last < first)
        return;
    for (int32_t i = first; i <= last; i++)
        Pool_Free(&field->player->lineRecordPool, field->lines[i]);
    memmove(field->lines + first, field->lines + last + 1, (size_t)(field->lineCount - last - 1) * sizeof(EditLine*));
    field->lineCount -= last - first + 1;
}

int32_t EditText_ParagraphIndent(EditText* field, int32_t indent, int32_t line)
{
    if (line == 0)
        return indent;
    const EditLine* previous = field->lines[line - 1];
    if (previous->length > 0 && EditText_IsLineEnd(previous->text[previous->length - 1]))
        return indent;
    return 0;
}

// Counts how many units from the start of the frame's text fit before its limit and stores their
// width in fitWidth. It returns 0 for empty text or a space width below 1.
int32_t EditText_FitChars(EditText* field, EditWrapFrame* frame)
{
    frame->fitWidth = 0;
    int32_t len = frame->length;
    if (len <= 0 || frame->spaceWidth < 1)
        return 0;
    if (len > frame->maxUnits)
        len = frame->maxUnits;
    bool lineEnd = EditText_IsLineEnd(frame->text[len - 1]);
    // A trailing line end is left out of the measuring and counted again below if all the rest
    // fitted. It takes no width, so it cannot push itself onto the next line.
    if (lineEnd)
        len--;
    bool password = (field->flags & EDIT_PASSWORD) != 0;
    int32_t x = frame->startX;
    int32_t fitted = 0;
    while (fitted < len) {
        const uint16_t* seg = frame->text + fitted;
        if (field->hasTabs && seg[0] == kUnitTab) {
            // A tab in a password field is as wide as one space, because stops would reveal where
            // it stands. A tab that would pass the limit is not taken.
            int32_t next = password ? x + frame->spaceWidth : EditText_TabStop(field, x);
            if (next > frame->limit)
                break;
            x = next;
            fitted++;
            continue;
        }
        int32_t segLength = len - fitted;
        // A tab's width depends on where it starts, so text is measured only up to the next one:
        // "ab", the tab, then "cd".
        if (field->hasTabs) {
            for (int32_t k = 0; k < segLength; k++) {
                if (seg[k] == kUnitTab) {
                    segLength = k;
                    break;
                }
            }
        }
        int32_t count = 0, width = 0;
        int32_t room = frame->limit - x;
        // Indent and margins can put the start beyond the limit, which would make the room
        // negative.
        if (room < 0)
            room = 0;
        TextDraw_FitChars(&field->draw, seg, segLength, room, &count, &width);
        if (count < 0)
            count = 0;
        fitted += count;
        x += width;
        // Fewer units than offered means the room ran out. Leaving here also stops the loop when
        // nothing at all fitted.
        if (count < segLength)
            break;
    }
    if (fitted == len && lineEnd)
        fitted++;
    frame->fitWidth = x - frame->startX;
    return fitted;
}

// Splits line i after unit u: the rest becomes a new line i + 1.
static bool EditText_SplitAfter(EditText* field, int32_t i, int32_t u)
{
    // Still valid after the insert below, which moves pointers and not the records.
    EditLine* line = field->lines[i];
    if (!EditText_InsertLine(field, i + 1))
        return false;
    EditLine* next = field->lines[i + 1];
    // Both halves share one text buffer. Splitting a line of 10 units after unit 3 leaves 4 in it
    // and gives 6 to the new one.
    next->text = line->text + u + 1;
    next->length = line->length - (u + 1);
    next->width = -1;
    line->length = u + 1;
    line->width = -1;
    return true;
}

// Breaks lines again from line from on. A line that is too long is split and the loop goes on with
// the rest; one that fits but does not end its paragraph takes in the next line and is tried
// again. The work ends at a line that closes its paragraph or at the last line, so later
// paragraphs are not touched.
void EditText_WrapLine(EditText* field, int32_t from)
{
    if (EditText_PlayerDead(field) || field->width < 0 || from < 0)
        return;
    EditText_BeginPass(field);
    int32_t sw = field->font.spaceWidth;
    // Limits how many units are measured for one line: width 2000 and space width 50 give 82. The
    // fixed value avoids dividing by a space width of 0.
    int32_t maxUnits = sw ? (field->width / sw) * 2 + 2 : 0x7FFF;
    int32_t left = EditText_ScaleMetric(field->scaleX, field->layout.leftMargin);
    int32_t right = EditText_ScaleMetric(field->scaleX, field->layout.rightMargin);
    int32_t indent = EditText_ScaleMetric(field->scaleX, field->layout.indent);
    int32_t limit = field->width - right;
    if (limit < 0)
        limit = 0;
    int32_t i = from;
    // Stopping early leaves the text partly wrapped, but the lines still cover all of it.
    while (i < field->lineCount && !EditText_Stopped(field)) {
        EditLine* line = field->lines[i];
        int32_t len = line->length;
        uint16_t* text = line->text;
        // Without word wrap only line ends split a line, in the block further down.
        if (len > 0 && (field->flags & EDIT_WORD_WRAP)) {
            int32_t cap = len < maxUnits ? len : maxUnits;
            int32_t startX = left + EditText_ParagraphIndent(field, indent, i);
            if (startX > field->width)
                startX = field->width;
            EditWrapFrame frame = {text, len, maxUnits, startX, limit, sw, 0};
            int32_t fit = EditText_FitChars(field, &frame);
            // At least one unit goes on each line. In a field narrower than a character the loop
            // would otherwise never advance.
            if (fit < 1)
                fit = 1;
            if (fit < len) {
                int32_t split = -1;
                // A line end within reach wins over any word break. Its last possible place is
                // left out, because a line end there needs no split.
                for (int32_t u = 0; u < cap - 1 && u <= fit; u++) {
                    if (EditText_IsLineEnd(text[u])) {
                        split = u;
                        break;
                    }
                }
                if (split < 0) {
                    // Steps back from the last fitting unit to one after which a break is allowed.
                    // In "one two" with five units fitting, a break allowed after the space gives
                    // split 3: "one " and "two".
                    int32_t j = fit - 1;
                    for (; j >= 0; j--) {
                        uint16_t after = j + 1 < len ? text[j + 1] : 0;
                        if (Text_CanBreakBetween(field->player, text[j], after))
                            break;
                    }
                    // One long word has no place to break, so it is cut where the room ends.
                    if (j < 0)
                        j = fit - 1;
                    // Blanks after the break stay on this line even beyond the limit, so the next
                    // line does not begin with them. A line end right behind them is taken along
                    // too, or it would make an empty line of its own.
                    while (j + 1 < cap && (text[j + 1] == kUnitSpace || text[j + 1] == kUnitTab))
                        j++;
                    if (j + 1 < len && EditText_IsLineEnd(text[j + 1]))
                        j++;
                    split = j;
                }
                // Nothing would be left for a new line, so the line counts as fitting.
                if (split >= len - 1)
                    goto joinOrEnd;
                // With no record for the new line the text stays whole in this one.
                if (!EditText_SplitAfter(field, i, split))
                    break;
                i++;
                continue;
            }
        }
        {
            // The line fits or is not wrapped, yet it may still hold several paragraphs, as it
            // does right after EditText_Relayout.
            int32_t inner = -1;
            for (int32_t u = 0; u < len - 1; u++) {
                if (EditText_IsLineEnd(text[u])) {
                    inner = u;
                    break;
                }
            }
            if (inner >= 0) {
                if (!EditText_SplitAfter(field, i, inner))
                    break;
                i++;
                continue;
            }
        }
    joinOrEnd:
        if (len > 0 && EditText_IsLineEnd(text[len - 1])) {
            // Text ending in a line end needs an empty line behind it, so that the position after
            // the last unit has a line. Its text pointer stands just past the end.
            if (i == field->lineCount - 1 && EditText_InsertLine(field, i + 1)) {
                field->lines[i + 1]->text = text + len;
            }
            break;
        }
        if (i + 1 < field->lineCount) {
            // Neighbouring lines are adjacent in the buffer, so adding the length is enough to
            // join them. The loop then wraps the same line again.
            line->length += field->lines[i + 1]->length;
            line->width = -1;
            EditText_DeleteLines(field, i + 1, i + 1);
            continue;
        }
        break;
    }
    TextDraw_End(&field->draw);
}

void EditText_Relayout(EditText* field)
{
    if (field->lineCount < 1)
        return;
    EditText_DeleteLines(field, 1, field->lineCount - 1);
    EditLine* first = field->lines[0];
    first->text = field->text;
    first->length = field->textLength;
    first->width = -1;
    if (field->textLength > 0)
        EditText_WrapLine(field, 0);
}

void EditText_SetLayoutRect(EditText* field, const Rect* rect, int32_t width, int32_t height)
{
    bool sizeChanged = width != field->width || height != field->height;
    if (!sizeChanged && memcmp(rect, &field->layoutRect, sizeof(Rect)) == 0)
        return;
    field->layoutRect = *rect;
    field->width = width;
    field->height = height;
    // A field that only moved keeps its line breaks, unless it has tabs.
    if (sizeChanged || field->hasTabs)
        EditText_Relayout(field);
    // The new layout may have fewer lines or show more of them, so the old scroll position can lie
    // too far down.
    int32_t maxScroll = EditText_MaxScroll(field);
    if (field->scrollLine > maxScroll)
        field->scrollLine = maxScroll;
    if (field->scrollLine < 0)
        field->scrollLine = 0;
}

// Returns the x position of column in a line and, through endX, that of the line's end; both
// include the alignment shift unless noAlign is set. A missing or empty line gives 0 for both,
// without margin or alignment.
int32_t EditText_MeasureLine(EditText* field, int32_t lineIndex, int32_t column, int32_t* endX, bool noAlign)
{
    if (lineIndex < 0 || lineIndex >= field->lineCount || field->lines[lineIndex]->length == 0) {
        if (endX)
            *endX = 0;
        return 0;
    }
    EditLine* line = field->lines[lineIndex];
    EditText_BeginPass(field);
    int32_t indent = EditText_ParagraphIndent(field, EditText_ScaleMetric(field->scaleX, field->layout.indent), lineIndex);
    int32_t left = EditText_ScaleMetric(field->scaleX, field->layout.leftMargin);
    int32_t right = EditText_ScaleMetric(field->scaleX, field->layout.rightMargin);
    int32_t startX = left + indent < field->width ? left + indent : field->width;
    int32_t avail = field->width - right - left;
    if (avail < 0)
        avail = 0;
    bool align = !noAlign && field->layout.align != EDIT_ALIGN_LEFT;
    // The start of a left-aligned line is known without measuring any text.
    if (column == 0 && !align && !endX) {
        TextDraw_End(&field->draw);
        return startX;
    }
    bool password = (field->flags & EDIT_PASSWORD) != 0;
    int32_t len = line->length;
    if (EditText_IsLineEnd(line->text[len - 1]))
        len--;
    int32_t x = startX;
    // -1 stands for a column not reached yet.
    int32_t columnX = column <= 0 ? startX : -1;
    // Password text is measured as asterisks, in pieces of at most 64, so any length works with
    // this small buffer.
    uint16_t stars[64];
    int32_t pos = 0;
    while (pos < len) {
        // After an abort the results are the position reached so far.
        if (Player_CheckAbortWord(field->player, 0))
            break;
        const uint16_t* seg = line->text + pos;
        if (!password && seg[0] == kUnitTab) {
            x = EditText_TabStop(field, x);
            pos++;
            if (columnX < 0 && pos >= column)
                columnX = x;
            continue;
        }
        int32_t segLength = len - pos;
        if (field->hasTabs && !password) {
            for (int32_t k = 0; k < segLength; k++) {
                if (seg[k] == kUnitTab) {
                    segLength = k;
                    break;
                }
            }
        }
        int32_t width = 0;
        // Only a stretch that covers the whole line may use or fill the cached width. A line
        // broken up by tabs is therefore measured each time.
        bool wholeLine = pos == 0 && segLength == len;
        if (wholeLine && line->width >= 0) {
            width = line->width;
        } else if (password) {
            for (int32_t done = 0; done < segLength;) {
                int32_t n = segLength - done < 64 ? segLength - done : 64;
                for (int32_t k = 0; k < n; k++)
                    stars[k] = '*';
                int32_t w = 0;
                TextDraw_MeasureChars(&field->draw, stars, n, &w);
                width += w;
                done += n;
            }
        } else {
            TextDraw_MeasureChars(&field->draw, seg, segLength, &width);
        }
        if (wholeLine)
            line->width = width;
        // The column lies inside this stretch, so the part before it is measured separately:
        // column 5 in a stretch starting at 3 needs the first two units.
        if (columnX < 0 && column < pos + segLength) {
            int32_t before = 0;
            if (password) {
                for (int32_t done = 0; done < column - pos;) {
                    int32_t n = column - pos - done < 64 ? column - pos - done : 64;
                    for (int32_t k = 0; k < n; k++)
                        stars[k] = '*';
                    int32_t w = 0;
                    TextDraw_MeasureChars(&field->draw, stars, n, &w);
                    before += w;
                    done += n;
                }
            } else {
                TextDraw_MeasureChars(&field->draw, seg, column - pos, &before);
            }
            columnX = x + before;
        }
        x += width;
        pos += segLength;
        if (columnX < 0 && pos >= column)
            columnX = x;
    }
    // A column past the end, or on the trailing line end, gets the end of the text.
    if (columnX < 0)
        columnX = x;
    if (align) {
        int32_t shift = 0;
        // With 1000 units available and text 300 wide, right alignment shifts by 699 and centring
        // by 350. Text wider than the space is not shifted, so its beginning stays in view.
        if (field->layout.align == EDIT_ALIGN_RIGHT)
            shift = (startX - x) - 1 + avail;
        else if (field->layout.align == EDIT_ALIGN_CENTRE)
            shift = ((startX - x) + avail) >> 1;
        if (shift > 0) {
            columnX += shift;
            x += shift;
        }
    }
    if (endX)
        *endX = x;
    TextDraw_End(&field->draw);
    return columnX;
}

void EditText_IndexToLineColumn(EditText* field, int32_t index, int32_t* line, int32_t* column)
{
    *line = 0;
    *column = 0;
    if (field->lineCount < 1 || index <= 0)
        return;
    int32_t start = 0;
    for (int32_t i = 0; i < field->lineCount; i++) {
        int32_t length = field->lines[i]->length;
        if (index < start + length) {
            *line = i;
            *column = index - start;
            return;
        }
        start += length;
    }
    int32_t last = field->lineCount - 1;
    const EditLine* l = field->lines[last];
    // The position after a final line end is on a line that has no record here, so the result can
    // equal lineCount. A caller must check it before using it to index lines.
    if (l->length > 0 && EditText_IsLineEnd(l->text[l->length - 1])) {
        *line = last + 1;
        *column = 0;
    } else {
        *line = last;
        *column = l->length;
    }
}

int32_t EditText_LineColumnToIndex(EditText* field, int32_t line, int32_t column)
{
    if (line < 0 || field->lineCount < 1)
        return 0;
    if (line >= field->lineCount)
        line = field->lineCount - 1;
    int32_t index = 0;
    for (int32_t i = 0; i < line; i++)
        index += field->lines[i]->length;
    const EditLine* l = field->lines[line];
    int32_t length = l->length;
    if (length > 0 && EditText_IsLineEnd(l->text[length - 1]))
        length--;
    if (column > length)
        column = length;
    if (column < 0)
        column = 0;
    return index + column;
}

// Counts the lines from scrollLine on that fit the height whole. The answer is at least 1, even
// when none fits or none exists.
int32_t EditText_VisibleLineCount(EditText* field)
{
    EditText_UpdateMetrics(field);
    int32_t existing = field->lineCount - field->scrollLine;
    // A line height of 0 or less never fills the field: every existing line
    // is visible.
    if (field->lineHeight <= 0)
        return existing > 1 ? existing : 1;
    int32_t count = 0;
    // The first line needs no leading. With height 700, ascent 180, descent 60 and line height 260
    // the bottoms are 240, 500 and 760, so two lines fit.
    int64_t bottom = (int64_t)field->ascent + field->descent;
    while (bottom <= field->height && count < existing) {
        count++;
        bottom += field->lineHeight;
    }
    return count > 1 ? count : 1;
}

// Fills the height from the last line upwards; what remains is the highest allowed scrollLine. If
// two of ten lines fit, it is 8.
int32_t EditText_MaxScroll(EditText* field)
{
    if (field->lineCount < 1)
        return 0;
    EditText_UpdateMetrics(field);
    int32_t n = field->lineCount;
    const EditLine* last = field->lines[n - 1];
    // A read-only field does not scroll just to show the empty line that follows a final line end.
    if ((field->flags & EDIT_READ_ONLY) && last->length == 0)
        n--;
    int64_t bottom = (int64_t)field->ascent + field->descent;
    // A line height of 0 or less keeps the bottom from growing, so n runs down to 0 and the field
    // does not scroll.
    while (n > 0 && bottom <= field->height) {
        n--;
        bottom += field->lineHeight;
    }
    // When not even one line fits, n is still the line count, one past the last valid line.
    return n < field->lineCount - 1 ? n : field->lineCount - 1;
}

// 16.16 product, rounded.
static int32_t EditText_ScaleRound(int32_t scale, int32_t value)
{
    // Adding half before the shift makes 1.5 times 101 come to 152, where EditText_ScaleMetric
    // gives 151.
    return (int32_t)(((int64_t)scale * value + 0x8000) >> 16);
}

// Works out the field's matrix, scales and layout box from its place in the display tree, and
// wraps again if the size changed. A node without stage or character leaves all of it as it was.
void EditText_UpdateTransform(EditText* field)
{
    DisplayNode* node = field->node;
    if (!node || !node->stage || !node->character)
        return;
    Stage* stage = node->stage;
    Matrix m = node->matrix;
    // The chain stops below the root node, whose own matrix is not applied.
    for (DisplayNode* n = node->parent; n && n != &stage->rootNode; n = n->parent) {
        Matrix chained;
        Matrix_Concat(&m, &n->matrix, &chained);
        m = chained;
    }
    Matrix_Concat(&m, &stage->viewMatrix, &field->fullMatrix);
    // Device text is laid out in device units, with the scale built into its width and height.
    // Outline text is laid out in the field's own units and scaled only when drawn.
    bool device = !(field->flags & EDIT_USE_OUTLINES) && !field->deviceFontsOff;
    if (device) {
        Matrix deviceMatrix, chained;
        Stage_GetDeviceMatrix(stage, &deviceMatrix);
        Matrix_Concat(&m, &deviceMatrix, &chained);
        m = chained;
    } else {
        m = field->fullMatrix;
    }
    const Matrix* old = &field->deviceMatrix;
    // These four terms change the size of glyphs, so measured widths no longer hold. A plain shift
    // keeps them, and with no change at all the work ends here.
    bool linear = m.a != old->a || m.b != old->b || m.c != old->c || m.d != old->d;
    if (linear)
        EditText_InvalidateLineWidths(field);
    else if (m.tx == old->tx && m.ty == old->ty)
        return;
    field->deviceMatrix = m;

    Rect r = node->character->bounds;
    // Text keeps 40 units away from each edge, so bounds 2000 wide leave 1920.
    Rect_Inset(40, &r);
    Rect layout;
    int32_t width, height;
    if (device) {
        Point corner = {r.xmin, r.ymin}, origin;
        Matrix_TransformPoint(&m, &corner, &origin);
        field->originX = origin.x;
        field->originY = origin.y;
        if (Matrix_IsAxisAligned(&m)) {
            field->scaleX = m.a;
            field->scaleY = m.d;
            field->rotation = 0;
        } else {
            Point scales;
            int32_t rotation = 0;
            Matrix_Decompose(&m, &scales, &rotation);
            field->scaleX = scales.x;
            field->scaleY = scales.y;
            field->rotation = rotation;
            Matrix_SetRotation(rotation, &field->rotationMatrix);
        }
        // Width and height come from the scales and not from the transformed box, because the box
        // around a rotated field is larger than the field.
        width = EditText_ScaleRound(field->scaleX, r.xmax - r.xmin);
        height = EditText_ScaleRound(field->scaleY, r.ymax - r.ymin);
        Matrix_TransformRect(&m, &r, &layout);
    } else {
        field->rotation = 0;
        field->originX = r.xmin;
        field->originY = r.ymin;
        width = r.xmax - r.xmin;
        height = r.ymax - r.ymin;
        layout = r;
        Rect mapped;
        Matrix_TransformRect(&m, &r, &mapped);
        Rect_Intersect(&mapped, &stage->clipRect, &field->clippedDeviceRect);
        Matrix inverse;
        Matrix_Invert(&m, &inverse);
        Rect clip;
        // Brings the stage's clip back into field units, so that it can be compared with the
        // field's rectangle. The extra unit on each side leaves room for rounding in the inverse.
        Matrix_TransformRect(&inverse, &stage->clipRect, &clip);
        Rect_Inset(-1, &clip);
        Rect_Intersect(&clip, &r, &field->clipInField);
    }
    // Comes last because wrapping reads the scales set above.
    EditText_SetLayoutRect(field, &layout, width, height);
}
