// Keys on an edit-text field being edited, and the editing refresh that
// scrolls the field one line towards its caret now and then.
#ifndef LUMARIND_INPUT_EDIT_TEXT_KEYS_H
#define LUMARIND_INPUT_EDIT_TEXT_KEYS_H

#include <stdint.h>

struct EditText;
struct KeyRecord;

enum { EDIT_AUTO_SCROLL_MS = 100 };

// Enter asks the host for the field's text; every key scrolls the caret
// into view. A read-only field ignores keys.
void EditText_HandleKey(EditText* field, KeyRecord* key);
// At most once every 100 ms: one line up when the caret is not at the
// start, then one line down when it is before the end.
void EditText_AutoScroll(EditText* field);

#endif
