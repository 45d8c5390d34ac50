// Conversions of the script runtime: how text parses into a Num and how a
// Num prints, and the value conversions (to number, boolean, string and
// integer) by the SWF 4 rules. In SWF4 mode a string that is no number
// converts leniently to 0; otherwise strictly, to -infinity, which stands
// for "not a number".
#ifndef LUMARIND_SCRIPT_CONVERSIONS_H
#define LUMARIND_SCRIPT_CONVERSIONS_H

#include <stdint.h>

#include "script/num.h"

struct EngineHeap;
struct Player;
struct ScriptValue;

// First byte that is not tab, line feed, carriage return or space.
const char* Num_SkipSpaces(const char* text);
// Skips one '+' or '-'; negative is set after '-'.
const char* Num_ParseSign(const char* text, bool* negative);
// 0-9 for '0'-'9', 10-35 for letters of either case, else -1.
int32_t Num_DigitValue(int32_t c);
// An integer in radix 2..36; beyond 32 bits it saturates to 0x7FFFFFFF or
// 0x80000000 and succeeds. Strict: the whole text must be the number;
// lenient: the leading digits (at least one).
bool Num_ParseInt(const char* text, int32_t* out, int32_t radix, bool strict);
// digit x 10^exponent.
void Num_PowerOfTen(Num* out, int32_t exponent, int32_t digit);
// New string: at most 8 decimals, rounded at the 8th, trailing zeros cut.
char* Num_ToString(EngineHeap* heap, const Num* number);
// True (and out set) when the text holds a number; out is left alone
// otherwise. Strict: nothing may follow the number.
bool Num_FromString(const char* text, Num* out, bool strict);

bool ScriptValue_ToBool(Player* player, const ScriptValue* value);
// New string, or null (a string value without text, no memory).
char* ScriptValue_ToString(Player* player, const ScriptValue* value);
int32_t ScriptValue_ToInt(Player* player, const ScriptValue* value);
void ScriptValue_ToNumber(Player* player, Num* out, const ScriptValue* value, bool strict);

#endif
