// Play control inside the engine (the API's play, stop and rewind add the
// call guard and stopRequested), the display rect, the frame clock and the
// small sound and timeline helpers the driver and play control share.
#ifndef LUMARIND_CORE_PLAY_CONTROL_H
#define LUMARIND_CORE_PLAY_CONTROL_H

#include <stdint.h>

struct Player;
struct Rect;

// Stops stepping; the time left of the current frame is kept for resume.
void Player_Pause(Player* player);
// Only when paused: the frame's remaining time runs on from now.
void Player_Resume(Player* player);
// The next step rewinds every timeline; clears the pause.
void Player_RequestRewind(Player* player);
// A render stopped by the 10-second limit is given up: the rects it had not
// drawn go back into the dirty region and the next step renders.
void Player_RequeueUnrenderedRects(Player* player);
// A platform hook; nothing to do in this product.
void Player_OnPause(Player* player);

// Device pixels.
void Player_GetDisplayRect(const Player* player, Rect* out);
// Stores the rect and recomputes the view without rendering or collecting.
void Player_StoreDisplayRect(Player* player, const Rect* rect);

// Once per run (until the sounds are stopped): the next frame is due now.
void Player_StartClock(Player* player);
bool Player_IsClockRunning(const Player* player);
// The platform's frame timing (hundredths of a second per frame); every
// interval is accepted in this product.
bool Player_OnFrameTiming(Player* player, int32_t hundredths, int32_t limit);
// While the clock runs: stops it and every sprite's sounds.
void Player_StopAllSounds(Player* player);
void Player_SetAllLoopFlags(Player* player, bool loop);

// The event whose handlers run: 16 key down, 17 key up, 18 key press, 64 an
// "Event@" label, 0 none. A new event (nonzero type with count) takes the
// next serial number.
void Player_SetCurrentEvent(Player* player, uint16_t type, uint16_t key, uint8_t count);

#endif
