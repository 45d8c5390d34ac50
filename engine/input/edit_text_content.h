// Edit-text content: the text set from variables and initial texts, the
// host's text input, reading the text back as bytes of the player's
// encoding, and the binding to a script variable with its "_changed"
// notification.
#ifndef LUMARIND_INPUT_EDIT_TEXT_CONTENT_H
#define LUMARIND_INPUT_EDIT_TEXT_CONTENT_H

#include <stdint.h>

struct EditText;
struct Player;
struct VarEntry;

void EditText_SetText(EditText* field, const char* text);
void EditText_Clear(EditText* field);
void EditText_InsertBytes(EditText* field, const uint8_t* bytes, int32_t count, bool restrict);
void EditText_InsertUnits(EditText* field, const uint16_t* units, int32_t count, bool restrict);
// New heap strings; line ends as "\n", or as lineEnd ("\r\n" when null).
char* EditText_GetText(EditText* field);
char* EditText_GetTextRange(EditText* field, int32_t from, int32_t to, const char* lineEnd);
void EditText_SetSelection(EditText* field, int32_t start, int32_t end, bool noScroll);
void EditText_ScrollCaretIntoView(EditText* field);
// Asks the host for the field's new text (slot 0x70).
void EditText_RequestInput(EditText* field);
// The host's answer for the field waiting for input.
void EditText_TakeInput(EditText* field, const uint8_t* bytes, int32_t count);
void EditText_BindVariable(EditText* field);
void EditText_PullVariable(EditText* field);
void EditText_PushVariable(EditText* field);

// Driver hooks.
void EditText_UpdateBoundFields(Player* player, VarEntry* entry);
int32_t EditText_ScrollHook(Player* player, EditText* field, bool max);
void EditText_SetScrollHook(Player* player, EditText* field, int32_t line);
void EditText_RebindHook(Player* player, EditText* field);

#endif
