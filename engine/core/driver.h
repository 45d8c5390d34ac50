// The frame driver: one Player_Step runs Player_Advance once. It decides
// whether this step starts the movie, completes the switch to a new root
// movie, only renders (an interrupted render resumes, a stopped player
// redraws once, input waits), or advances every timeline by a frame; it
// runs the queued scripts and events, processes URL requests, brings text
// fields up to date and renders the dirty region, and says in its step
// status what happened (player_api.h).
//
// Long work is cut into slices: the stage render and the interpreter stop
// when the 10-second watchdog fires or the host sets its abort word, and
// the step state and scriptsPending carry the rest into the next step.
#ifndef LUMARIND_CORE_DRIVER_H
#define LUMARIND_CORE_DRIVER_H

#include <stdint.h>

struct Player;
struct Rect;

// The step status (PlayerStepStatus); with waitForFrameTime a frame that is
// not due yet only processes URL requests.
uint16_t Player_Advance(Player* player, uint8_t waitForFrameTime);

// First-step start-up of a loaded player: capability variables, the root's
// first frame, and the actions and render the first step owes.
void Player_Start(Player* player);
// The root timeline goes to frame and stops; its actions run now unless the
// abort word or a running script defers them.
void Player_GotoRootFrame(Player* player, int32_t frame);
// At the next step after the abort word stopped a render: the dirty region
// is added again, half-built render data is dropped, and the step renders.
void Player_RecoverAfterAbort(Player* player);
// Runs the action queue; false when it yielded.
bool Player_RunActions(Player* player);
void Player_SyncTextFields(Player* player);

// True when something was drawn.
bool Player_Render(Player* player);
// Player_Render's decisions without drawing.
void Player_UpdateDirtyRegion(Player* player);
// False without a frame buffer; with draw the stage renders.
bool Player_RenderToBuffer(Player* player, bool draw);
// Renders the stage (the rect is not used).
void Player_RenderRect(Player* player, const Rect* rect);

// The stage's extra clip (device pixels), switched on.
void Player_StoreExtraClip(Player* player, const Rect* rect);
// A device-pixel rect into the dirty region, without inflation.
void Player_InvalidateDeviceRect(Player* player, const Rect* rect);
// A rect in sub-pixel units into the dirty region.
void Player_InvalidateStage(Player* player, const Rect* rect, bool inflate);
// Takes the dirty rects out and adds them again, inflated.
void Player_ReaddDirtyRects(Player* player);

#endif
