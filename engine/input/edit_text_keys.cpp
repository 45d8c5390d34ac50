// Keys on a field being edited, and the editing refresh (see
// edit_text_keys.h).
#include "input/edit_text_keys.h"

#include "core/play_keys.h"
#include "host_table.h"
#include "input/edit_text.h"
#include "input/edit_text_content.h"
#include "render/text_draw.h"
#include "script/str.h"

void EditText_HandleKey(EditText* field, KeyRecord* key)
{
    if (!field || (field->flags & EDIT_READ_ONLY))
        return;
    if (key->code == KEY_ENTER)
        EditText_RequestInput(field);
    EditText_ScrollCaretIntoView(field);
}

void EditText_AutoScroll(EditText* field)
{
    if (!field)
        return;
    uint32_t now = Host_GetTickCount();
    // An early call returns without touching the stored tick, so frequent calls do not postpone
    // the scroll: after a refresh at 1000, a call at 1060 does nothing and one at 1100 goes on.
    if (Engine_TickDiff(now, (uint32_t)field->lastAutoScrollTick) < EDIT_AUTO_SCROLL_MS)
        return;
    field->lastAutoScrollTick = (int32_t)now;
    // The field's font is selected before EditText_MaxScroll is asked, and the context is closed
    // after both steps.
    TextDraw_Begin(&field->draw, nullptr);
    TextDraw_SelectFont(&field->draw, &field->font);
    if (field->caret != 0 && field->scrollLine > 0)
        field->scrollLine--;
    if (field->caret < field->textLength && field->scrollLine < EditText_MaxScroll(field))
        field->scrollLine++;
    TextDraw_End(&field->draw);
}
