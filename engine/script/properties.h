// Clip properties by the SWF 4 property index (0 _x ... 18 _soundbuftime),
// as GetProperty and SetProperty reach them.
#ifndef LUMARIND_SCRIPT_PROPERTIES_H
#define LUMARIND_SCRIPT_PROPERTIES_H

#include <stdint.h>

#include "script/num.h"

struct Player;
struct ScriptValue;
struct Sprite;

enum ClipProperty {
    PROP_X = 0,
    PROP_Y = 1,
    PROP_XSCALE = 2,
    PROP_YSCALE = 3,
    PROP_CURRENTFRAME = 4,
    PROP_TOTALFRAMES = 5,
    PROP_ALPHA = 6,
    PROP_VISIBLE = 7,
    PROP_WIDTH = 8,
    PROP_HEIGHT = 9,
    PROP_ROTATION = 10,
    PROP_TARGET = 11,
    PROP_FRAMESLOADED = 12,
    PROP_NAME = 13,
    PROP_DROPTARGET = 14,
    PROP_URL = 15,
    PROP_HIGHQUALITY = 16,
    PROP_FOCUSRECT = 17,
    PROP_SOUNDBUFTIME = 18,
    PROP_COUNT = 19
};

// False (out undefined) for _droptarget and indexes outside 0..18; without
// a clip, error 5 and false.
bool Prop_Get(Player* player, Sprite* clip, int32_t index, ScriptValue* out);
// _target, _droptarget and _url are ignored, _name renames, the others
// take the value converted strictly. Without a clip, error 5.
void Prop_SetFromValue(Player* player, Sprite* clip, int32_t index, const ScriptValue* value);
void Prop_Set(Player* player, Sprite* clip, int32_t index, const Num* value);

#endif
