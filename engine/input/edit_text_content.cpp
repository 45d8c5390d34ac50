// Edit-text content: setting and reading the text, inserting converted
// units, the host's text input and the binding to a script variable.
#include "input/edit_text_content.h"

#include <string.h>

#include "core/heap.h"
#include "core/host_call.h"
#include "core/host_context.h"
#include "core/player.h"
#include "input/edit_text.h"
#include "input/focus.h"
#include "input/text_convert.h"
#include "render/font_glyph.h"
#include "render/text_bytes.h"
#include "script/paths.h"
#include "script/str.h"
#include "script/var_access.h"
#include "script/variables.h"
#include "script/conversions.h"
#include "swf/display.h"
#include "swf/sprite.h"
#include "swf/stage.h"
#include "swf/stage_actions.h"
#include "swf/swf_cursor.h"
#include "swf/timeline.h"

namespace {

// Null when the field has no player or the player has no host context. Callers treat that as
// nothing to do, so a field without a heap keeps its text unchanged.
EngineHeap* Content_Heap(const EditText* field)
{
    return field->player && field->player->hostContext ? field->player->hostContext->heap : nullptr;
}

// Reading and writing script variables needs a node and a living player, so both variable
// directions test this first.
bool Content_Usable(const EditText* field)
{
    return field->node && field->player && !field->player->dead;
}

// The timeline the field's node lies in, when it has a display node.
Sprite* Content_Timeline(const EditText* field)
{
    if (!field->node || !field->node->parent)
        return nullptr;
    Sprite* clip = (Sprite*)field->node->object;
    return clip && clip->node ? clip : nullptr;
}

bool Content_IsLineEnd(uint16_t unit)
{
    return unit == 10 || unit == 13;
}

// Keeps the units the embedded font can draw (outline mode); returns the
// kept count.
int32_t Content_FilterByGlyphs(EditText* field, uint16_t* out, const uint16_t* units, int32_t count, bool restrict)
{
    int32_t codeTable = 0;
    CharacterRecord* font = Font_FindEmbedded(&field->draw, &field->font, &codeTable);
    int32_t kept = 0;
    for (int32_t k = 0; k < count && units[k] != 0; k++) {
        uint16_t u = units[k];
        // Tabs and line ends shape the layout and need no glyph, so they stay even when no
        // embedded font is found; in that case every other unit is dropped.
        if (u == 9 || u == 10 || u == 13) {
            out[kept++] = u;
            continue;
        }
        if (!font || !codeTable)
            continue;
        if (Font_FindGlyph(&field->draw, font, codeTable, u) != FONT_NO_GLYPH) {
            out[kept++] = u;
            continue;
        }
        if (!restrict)
            continue;
        // Restricted input tries the other letter case before giving up: with a capitals-only
        // font, 'a' (97) becomes 'A' (65). Unrestricted text skips this and loses the unit.
        uint16_t folded = u;
        if (u >= 'A' && u <= 'Z')
            folded = (uint16_t)(u + 32);
        else if (u >= 'a' && u <= 'z')
            folded = (uint16_t)(u - 32);
        if (folded != u && Font_FindGlyph(&field->draw, font, codeTable, folded) != FONT_NO_GLYPH)
            out[kept++] = folded;
    }
    out[kept] = 0;
    return kept;
}

// Queues the DoAction blocks of a frame of a timeline.
void Content_QueueFrameActions(Player* player, Sprite* clip, int32_t frame)
{
    Stage* stage = clip->stage ? clip->stage : &player->stage;
    // The walk uses a copy of the cursor, so the timeline's own playing position does not move.
    SwfCursor c = clip->cursor;
    c.position = clip->firstTagPos;
    int32_t current = 0;
    // Frames count from 0 and each ShowFrame tag closes one. For frame 2 the walk passes two
    // ShowFrame tags, queues each DoAction it then meets, and stops at the third. A tag code of 0
    // or less ends it early.
    while (current <= frame) {
        int32_t code = SwfCursor_NextTag(&c, clip->dataLength);
        if (code <= 0)
            return;
        if (code == SWF_TAG_SHOW_FRAME)
            current++;
        else if (code == SWF_TAG_DO_ACTION && current == frame)
            ActionQueue_Push(&stage->actionQueue, c.data + c.position, clip);
        c.position = c.tagEnd;
    }
}

}  // namespace

// Keeps the first line record for reuse and drops the others. The records point into the text
// buffer, so they are removed or emptied before the buffer is freed. The selection is reset last,
// when textLength is already 0 and both ends clamp to 0.
void EditText_Clear(EditText* field)
{
    if (field->lineCount > 1)
        EditText_DeleteLines(field, 1, field->lineCount - 1);
    if (field->lineCount > 0) {
        field->lines[0]->text = nullptr;
        field->lines[0]->length = 0;
        field->lines[0]->width = -1;
    }
    if (field->text)
        Heap_Delete(field->text);
    field->text = nullptr;
    field->textLength = 0;
    EditText_SetSelection(field, 0, 0, true);
}

// Both ends are clamped to 0..textLength, but they are not put in order, so start may lie after
// the caret. When nothing changes it returns before scrolling, even if noScroll is false.
void EditText_SetSelection(EditText* field, int32_t start, int32_t end, bool noScroll)
{
    int32_t n = field->textLength;
    start = start < 0 ? 0 : (start > n ? n : start);
    end = end < 0 ? 0 : (end > n ? n : end);
    if (start == field->selStart && end == field->caret)
        return;
    field->selStart = start;
    field->caret = end;
    if (!noScroll)
        EditText_ScrollCaretIntoView(field);
}

void EditText_ScrollCaretIntoView(EditText* field)
{
    int32_t line = 0, column = 0;
    EditText_IndexToLineColumn(field, field->caret, &line, &column);
    if (line >= field->lineCount)
        return;
    // A caret above the window makes its line the new top line.
    if (line < field->scrollLine) {
        field->scrollLine = line;
        return;
    }
    int32_t visible = EditText_VisibleLineCount(field);
    if (line >= field->scrollLine + visible) {
        int32_t scroll = line - visible + 1;
        int32_t max = EditText_MaxScroll(field);
        field->scrollLine = scroll < 0 ? 0 : (scroll > max ? max : scroll);
    }
}

void EditText_InsertUnits(EditText* field, const uint16_t* units, int32_t count, bool restrict)
{
    EngineHeap* heap = Content_Heap(field);
    if (count < 1 || !heap)
        return;
    // The drawing context stays open for the glyph lookups and the wrapping below, so each return
    // after this point must call TextDraw_End first.
    TextDraw_Begin(&field->draw, nullptr);
    TextDraw_SelectFont(&field->draw, &field->font);
    int32_t line = 0, column = 0;
    EditText_IndexToLineColumn(field, field->caret, &line, &column);
    if (line >= field->lineCount && !EditText_InsertLine(field, line)) {
        TextDraw_End(&field->draw);
        return;
    }
    uint16_t* buffer = (uint16_t*)Heap_New((uint32_t)(count + 1) * 2, heap, 1);
    if (!buffer) {
        TextDraw_End(&field->draw);
        return;
    }
    if (field->text)
        Heap_Delete(field->text);
    field->text = buffer;
    // kept is the number of units really in the buffer. Glyph filtering can make it smaller than
    // count, so the loops below must use kept.
    int32_t kept = count;
    if (field->draw.mode == TEXT_DRAW_OUTLINES || (field->flags & EDIT_USE_OUTLINES)) {
        kept = Content_FilterByGlyphs(field, buffer, units, count, restrict);
    } else {
        memcpy(buffer, units, (size_t)count * 2);
        buffer[count] = 0;
    }
    int32_t firstLine = line;
    int32_t pos = 0;
    // Each pass cuts one piece up to and including its line end and gives it to one line record.
    // "ab", 13, "cd" gives a record of 3 units and then one of 2.
    while (pos < kept) {
        int32_t n = 0;
        while (pos + n < kept && !Content_IsLineEnd(buffer[pos + n]))
            n++;
        bool ends = pos + n < kept;
        if (ends)
            n++;
        // The length limit applies only to restricted input, and a maxLength of 0 means no limit.
        if (restrict && field->maxLength) {
            int32_t room = field->maxLength - field->textLength;
            if (n > room)
                n = room;
            if (n < 1)
                break;
            // A cut piece may have lost its line end, and then no further line may be opened. With
            // maxLength 10, textLength 8 and a piece of "abc" plus 13, n drops from 4 to 2, the
            // last unit is 'b', and the loop stops.
            ends = ends && Content_IsLineEnd(buffer[pos + n - 1]);
        }
        for (int32_t k = 0; k < n; k++) {
            if (buffer[pos + k] == 9)
                field->hasTabs = 1;
        }
        EditLine* record = field->lines[line];
        record->text = buffer + pos - column;
        record->length = column + n;
        record->width = -1;
        field->textLength += n;
        pos += n;
        if (!ends)
            break;
        // A line end always opens another record, even when no units follow. Text that finishes
        // with a line end therefore has one more line after it.
        if (!EditText_InsertLine(field, line + 1))
            break;
        line++;
        column = 0;
        field->lines[line]->text = buffer + pos;
    }
    if (field->flags & EDIT_WORD_WRAP) {
        int32_t last = line;
        for (int32_t i = firstLine; i <= last && i < field->lineCount; i++) {
            int32_t before = field->lineCount;
            EditText_WrapLine(field, i);
            int32_t added = field->lineCount - before;
            if (added > 0) {
                i += added;
                last += added;
            }
        }
        // The line before the insertion is wrapped again, since the new text after it can change
        // where it should break.
        if (firstLine > 0)
            EditText_WrapLine(field, firstLine - 1);
    }
    TextDraw_End(&field->draw);
}

void EditText_InsertBytes(EditText* field, const uint8_t* bytes, int32_t count, bool restrict)
{
    int32_t units = 0;
    uint16_t* converted = Text_ToUtf16(field->player, bytes, 0, count, &units);
    if (!converted)
        return;
    EditText_InsertUnits(field, converted, units, restrict);
    // The converted units can be freed here because EditText_InsertUnits copies what it keeps into
    // its own buffer.
    Heap_Delete(converted);
}

// Returns a new heap string the caller must free, or null without a heap or when allocation fails.
// The range is clamped to the text, and an empty range gives "". Unit 10 is written as lineEnd,
// "\r\n" by default, and unit 13 is left out.
char* EditText_GetTextRange(EditText* field, int32_t from, int32_t to, const char* lineEnd)
{
    EngineHeap* heap = Content_Heap(field);
    if (!heap)
        return nullptr;
    if (!lineEnd)
        lineEnd = "\r\n";
    if (from < 0)
        from = 0;
    if (to > field->textLength)
        to = field->textLength;
    if (!field->text || to <= from)
        return Str_Dup(heap, "");
    bool utf8 = field->player && field->player->encodingIndex == 9;
    int32_t endLength = (int32_t)strlen(lineEnd);
    uint32_t size = 1;
    // This pass only adds up bytes, starting at 1 for the closing zero. Its rules must match the
    // writing pass below exactly, or the writes would overrun the allocation.
    for (int32_t k = from; k < to; k++) {
        uint16_t u = field->text[k];
        if (u == 10)
            size += (uint32_t)endLength;
        else if (u != 13)
            size += utf8 ? (u < 0x80 ? 1u : (u < 0x800 ? 2u : 3u)) : (u < 256 ? 1u : 2u);
    }
    char* out = (char*)Heap_New(size, heap, 1);
    if (!out)
        return nullptr;
    char* w = out;
    for (int32_t k = from; k < to; k++) {
        uint16_t u = field->text[k];
        if (u == 10) {
            memcpy(w, lineEnd, (size_t)endLength);
            w += endLength;
        } else if (u == 13) {
        } else if (utf8) {
            if (u < 0x80) {
                *w++ = (char)u;
            } else if (u < 0x800) {
                *w++ = (char)(0xC0 | (u >> 6));
                *w++ = (char)(0x80 | (u & 0x3F));
            } else {
                *w++ = (char)(0xE0 | (u >> 12));
                *w++ = (char)(0x80 | ((u >> 6) & 0x3F));
                *w++ = (char)(0x80 | (u & 0x3F));
            }
        } else if (u < 256) {
            *w++ = (char)u;
        } else {
            *w++ = (char)(u >> 8);
            *w++ = (char)(u & 0xFF);
        }
    }
    *w = 0;
    return out;
}

char* EditText_GetText(EditText* field)
{
    return EditText_GetTextRange(field, 0, field->textLength, "\n");
}

void EditText_SetText(EditText* field, const char* text)
{
    EngineHeap* heap = Content_Heap(field);
    if (!heap || !text)
        return;
    int32_t n = (int32_t)strlen(text);
    // Comparing text means building a string, so it is done only when the byte length equals that
    // of the last text set. Equal text returns early and leaves layout, lines and selection alone.
    if (n == field->lastSetLength) {
        char* current = EditText_GetText(field);
        bool same = current && strcmp(current, text) == 0;
        if (current)
            Heap_Delete(current);
        if (same)
            return;
    }
    // EditText_Clear resets the selection to 0, so it is saved here and put back at the end,
    // clamped to the new length.
    int32_t selStart = field->selStart, caret = field->caret;
    if (field->textLength > 0 || field->text)
        EditText_Clear(field);
    // Refreshes the layout size first, because inserting the text wraps it.
    EditText_UpdateTransform(field);
    field->lastSetLength = n;
    field->hasTabs = 0;
    if (!(field->flags & EDIT_HTML)) {
        // CR, LF, CR LF and LF CR are folded into one line end by the
        // conversion, so the bytes go in as they are.
        if (memchr(text, 9, (size_t)n))
            field->hasTabs = 1;
        // Unrestricted, so text set by script or by the movie is not cut at maxLength and gets no
        // letter case replacement.
        EditText_InsertBytes(field, (const uint8_t*)text, n, false);
    }
    int32_t len = field->textLength;
    // Assigned directly rather than through EditText_SetSelection, so setting text does not scroll
    // the field to the caret.
    field->selStart = selStart < 0 ? 0 : (selStart > len ? len : selStart);
    field->caret = caret < 0 ? 0 : (caret > len ? len : caret);
}

// Finds the variable name in the character's data, drops the old binding and makes a new one under
// the full path. Without a usable path, or when binding fails, the name becomes "", which the
// other methods read as unbound.
void EditText_BindVariable(EditText* field)
{
    EngineHeap* heap = Content_Heap(field);
    if (!heap || !field->node || !field->node->character || !field->node->character->data)
        return;
    const uint8_t* data = field->node->character->data;
    int32_t length = field->node->character->length;
    // The name follows the optional parts that the flags announce, so their sizes are added up to
    // reach it. Flags 0x2005 (font, colour, layout) give 2 + 4 + 4 + 9 = 19.
    int32_t pos = 2;
    uint32_t flags = length >= 2 ? (uint32_t)data[0] | ((uint32_t)data[1] << 8) : 0;
    if (flags & EDIT_HAS_FONT)
        pos += 4;
    if (flags & EDIT_HAS_COLOUR)
        pos += 4;
    if (flags & EDIT_HAS_MAX_LENGTH)
        pos += 2;
    if (flags & EDIT_HAS_LAYOUT)
        pos += 9;
    int32_t end = pos;
    while (end < length && data[end] != 0)
        end++;
    // The name must end with a zero inside the data. Otherwise error 3 is raised and the old
    // binding stays as it was.
    if (length < 2 || end >= length) {
        Player_RaiseError(field->player, 3);
        return;
    }
    bool hadName = field->variableName != nullptr && field->variableName[0] != 0;
    if (field->variableName) {
        // The table is searched by the old name, so the field is unbound before that string is
        // freed.
        if (field->variableName[0])
            Var_UnbindTextField(&field->player->boundFields, field->variableName, field);
        Heap_Delete(field->variableName);
        field->variableName = nullptr;
    }
    const char* name = (const char*)data + pos;
    Sprite* timeline = Content_Timeline(field);
    if (name[0] && timeline && !field->player->dead)
        field->variableName = Path_BuildVariablePath(field->player, timeline, name);
    if (field->variableName && field->variableName[0]) {
        if (!Var_BindTextField(&field->player->boundFields, field->variableName, field)) {
            Heap_Delete(field->variableName);
            field->variableName = nullptr;
        }
    }
    if (!field->variableName)
        field->variableName = Str_Dup(heap, "");
    // Only a field that already had a name reloads its text here; a first binding leaves the text
    // alone.
    if (hadName)
        EditText_PullVariable(field);
}

// The variable's value wins. Only when it has none does the movie's initial text go into the
// field, and it is then stored in the variable too, so both sides start equal.
void EditText_PullVariable(EditText* field)
{
    if (!Content_Usable(field))
        return;
    char* value = nullptr;
    if (field->variableName && field->variableName[0])
        value = Var_GetString(field->player, nullptr, field->variableName);
    if (value) {
        EditText_SetText(field, value);
        Heap_Delete(value);
    } else if (field->initialText) {
        EditText_SetText(field, field->initialText);
        if (field->variableName && field->variableName[0])
            Var_SetString(field->player, nullptr, field->variableName, field->initialText, true);
    }
    // A focus reference waiting for a field of this variable binds to it.
    if (!field->player->dead)
        Tracker_NotifyPlaced(&field->player->focus, field->node);
}

void EditText_PushVariable(EditText* field)
{
    if (!Content_Usable(field) || !field->variableName || !field->variableName[0])
        return;
    char* text = EditText_GetText(field);
    if (!text)
        return;
    Sprite* timeline = Content_Timeline(field);
    char* current = Var_GetString(field->player, timeline, field->variableName);
    // A missing variable counts as empty, so empty text does not create it. Unchanged text neither
    // writes the variable nor queues any actions.
    bool changed = current ? strcmp(current, text) != 0 : text[0] != 0;
    if (current)
        Heap_Delete(current);
    if (changed) {
        Var_SetString(field->player, timeline, field->variableName, text, false);
        // A frame labelled with the variable's path plus "_changed" acts as a change handler: for
        // "/form:name" it is "/form:name_changed". Its actions are queued after the variable is
        // set, so they see the new value.
        char* label = Str_ConcatNew(Content_Heap(field), field->variableName, "_changed");
        if (label) {
            Sprite* clip = nullptr;
            int32_t frame = -1;
            Sprite* target = Path_ResolveFrame(field->player, label, &clip, &frame);
            if (target && frame >= 0)
                Content_QueueFrameActions(field->player, target, frame);
            Heap_Delete(label);
        }
    }
    Heap_Delete(text);
}

void EditText_RequestInput(EditText* field)
{
    Player* player = field->player;
    if (!player)
        return;
    player->inputField = field;
    char* text = EditText_GetText(field);
    if (!text)
        return;
    // The text came back non-null, which proves there is a heap and so a host context to read it
    // from.
    uint32_t freeBytes = Heap_GetBytesLeft(player->hostContext->heap);
    uint32_t hostBytes = HostCall_GetMaxAvailablePlayerMemory(player);
    uint64_t m = freeBytes > hostBytes ? freeBytes : hostBytes;
    uint64_t maximum = (uint64_t)(uint32_t)field->maxLength;
    if (m >= 1) {
        // Allows about a fifth of the larger memory figure as units: m = 1000 gives 400, then 200.
        // If both figures are 0, memory sets no limit. The result is also capped at 0xFFFF.
        uint64_t byMemory = ((2 * m) / 5) >> 1;
        if (byMemory < maximum)
            maximum = byMemory;
    }
    if (maximum > 0xFFFF)
        maximum = 0xFFFF;
    uint32_t mode = 0;
    if (field->flags & EDIT_PASSWORD)
        mode |= 0x01;
    if (field->flags & EDIT_MULTILINE)
        mode |= 0x02;
    // Bit 0x10000 shifted down by 14 is 4, which is bit 2. The mask keeps flag bits 14 and 15 from
    // landing on the password and multiline bits.
    mode |= (field->flags >> 14) & 0x7C;  // input type bits 0x10000.. to bits 2..6
    HostCall_GetInputText(player, text, (uint32_t)strlen(text), (uint32_t)maximum, mode);
    Heap_Delete(text);
}

// The host's bytes replace the whole text, so a count of 0 leaves the field empty. The insert is
// restricted, which applies maxLength, and the variable is written last, when the text is final.
void EditText_TakeInput(EditText* field, const uint8_t* bytes, int32_t count)
{
    EditText_Clear(field);
    if (count > 0)
        EditText_InsertBytes(field, bytes, count, true);
    if (field->node)
        Display_MarkDirty(field->node);
    if (field->player)
        field->player->inputPending = 1;
    EditText_PushVariable(field);
}

// Carries a variable's new value to the chain of fields bound to its path. The value is converted
// once, and only if a field is bound. EditText_SetText does not write the variable back, so this
// cannot loop. The edited flag is cleared even when there is no path.
void EditText_UpdateBoundFields(Player* player, VarEntry* entry)
{
    const char* path = entry->value.path;
    if (path) {
        EditText* field = Var_FindBoundField(&player->boundFields, path);
        char* text = field ? ScriptValue_ToString(player, &entry->value) : nullptr;
        for (; field && text; field = ((BoundFieldHead*)field)->nextBound) {
            EditText_SetText(field, text);
            if (field->node)
                Display_MarkDirty(field->node);
        }
        if (text)
            Heap_Delete(text);
    }
    entry->flags &= ~VAR_UPDATE_EDITED;
}

int32_t EditText_ScrollHook(Player* player, EditText* field, bool max)
{
    (void)player;
    return max ? EditText_MaxScroll(field) : field->scrollLine;
}

void EditText_SetScrollHook(Player* player, EditText* field, int32_t line)
{
    (void)player;
    field->scrollLine = line;
    // The stored line shows only after a redraw, so the node is marked dirty.
    if (field->node)
        Display_MarkDirty(field->node);
}

void EditText_RebindHook(Player* player, EditText* field)
{
    (void)player;
    // Builds the path again from the timeline's present place; a field that was already bound also
    // reloads its text.
    EditText_BindVariable(field);
}
