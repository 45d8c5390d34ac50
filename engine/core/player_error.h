// Player errors: the numbers reported to the host through slot 0x80, and how
// engine code raises them. Errors never unwind: the raising function returns
// failure to its caller and the step status tells the host.
#ifndef LUMARIND_CORE_PLAYER_ERROR_H
#define LUMARIND_CORE_PLAYER_ERROR_H

#include <stdint.h>

struct Player;

enum PlayerError {
    PLAYER_ERR_NONE = 0,
    PLAYER_ERR_OUT_OF_MEMORY = 1,          // fatal (a deferred 11 while a bitmap decodes)
    PLAYER_ERR_STACK_LIMIT = 2,            // fatal
    PLAYER_ERR_CORRUPT_SWF = 3,            // fatal, except when it becomes 14
    PLAYER_ERR_SCRIPT_STUCK = 4,
    PLAYER_ERR_SCRIPT_PROCESSING = 5,      // reported at most once per guarded call
    PLAYER_ERR_INFINITE_LOOP = 6,
    PLAYER_ERR_INVALID_FRAME_BUFFER = 7,
    PLAYER_ERR_INVALID_DISPLAY_RECT = 8,
    PLAYER_ERR_INVALID_FRAME_NUMBER = 9,   // never raised by the engine
    PLAYER_ERR_INVALID_KEY = 10,
    PLAYER_ERR_BAD_JPEG = 11,
    PLAYER_ERR_BAD_SOUND = 12,
    PLAYER_ERR_ROOT_MOVIE_UNLOADED = 13,   // fatal
    PLAYER_ERR_SUB_MOVIE_CORRUPT = 14,
    PLAYER_ERR_HOST_DECODE = 15,
    PLAYER_ERR_ENCODING_NOT_SET = 16
};

// Bit of Player::callErrorFlags: error 5 was already reported in this call.
enum { PLAYER_CALL_REPORTED_SCRIPT_ERROR = 0x20 };

// Raises an error: sets errorRaised, marks the player dead for the fatal
// codes (1, 2, 3, 13) and reports it through slot 0x80. Nothing happens on a
// dead player. Out of memory and bad JPEG data are held back while error
// deferral is on.
void Player_RaiseError(Player* player, int32_t code);

// Raises code and marks the player dead whatever the code; with core flag
// 0x10, a corrupt-data error in a movie that loads into a running player is
// raised as error 14 instead and the player lives on.
void Player_RaiseFatalError(Player* player, int32_t code);

// Bitmap decoding turns deferral on around its allocations; turning it off
// reports one error 11 when something failed in between.
void Player_SetErrorDeferral(Player* player, int on);

#endif
