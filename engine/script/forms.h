// URL-encoded forms in and out of a clip's variables: 'a=1+2&c=%26'.
#ifndef LUMARIND_SCRIPT_FORMS_H
#define LUMARIND_SCRIPT_FORMS_H

#include <stdint.h>

struct EngineHeap;
struct Player;
struct Sprite;
struct StrBuf;
struct VarEntry;

// Appends the variables from first on (creation order), skipping names
// beginning with '$', hidden entries and values without text. False when
// memory runs out.
bool Var_EncodeForm(Player* player, StrBuf* buffer, VarEntry* first);
// Appends one decoded character of text (at most end) and returns the
// position after what it read. A '%' without two hex digits is dropped
// with what follows it, never reading past end.
const char* Url_DecodeChar(EngineHeap* heap, const char* text, const char* end, StrBuf* buffer);
// Sets the clip's variables from a form.
void Var_DecodeForm(EngineHeap* heap, Sprite* clip, const char* text);
// Var_DecodeForm of the text after the first '?' of url.
void Var_DecodeQuery(EngineHeap* heap, Sprite* clip, const char* url);

#endif
