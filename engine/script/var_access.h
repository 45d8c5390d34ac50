// Reading and writing variables by path ('score', '/a/b:score', 'a.b.x'),
// with the text-field pseudo-variables "scroll" and "maxscroll".
// Unresolvable targets are not errors: reads fail, writes do nothing.
#ifndef LUMARIND_SCRIPT_VAR_ACCESS_H
#define LUMARIND_SCRIPT_VAR_ACCESS_H

#include <stdint.h>

struct DisplayNode;
struct Player;
struct ScriptObject;
struct ScriptValue;
struct Sprite;

enum { VAR_SCOPE_CHAIN_LENGTH = 2 };

// The clip's scope (the root movie's without a clip), then the end mark.
void Var_InitScopeChain(Player* player, Sprite* clip, ScriptObject** list);
// Copies a variable of one scope with its path into out; a clip variable
// without a cached path gets it first. False when absent.
bool Var_GetInScope(Player* player, ScriptObject* scope, const char* name, ScriptValue* out);
// False when not found (out is then left as it was). scopeOut, when given,
// receives the scope a target part named (free-standing scopes only).
bool Var_Get(Player* player, Sprite* clip, const char* path, ScriptValue* out, ScriptValue* scopeOut);
// New string of the variable's value, or null.
char* Var_GetString(Player* player, Sprite* clip, const char* path);
void Var_Set(Player* player, Sprite* clip, const char* path, const ScriptValue* value, bool updateEdited);
void Var_SetString(Player* player, Sprite* clip, const char* path, const char* text, bool updateEdited);
// Every edit-text field of the subtree is bound again under its variable.
void Var_RebindTextFields(DisplayNode* node);

#endif
