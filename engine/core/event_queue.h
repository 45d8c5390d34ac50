// The queue of pending player events. Input that reaches a player while it
// is busy (scripts running or yielded, events already waiting, a render to
// resume) waits here and runs in arrival order at the next step: the four
// events of a load stream, a root goto or play, and the key stages' input
// events (types 0x8000..0x8FFF, whose larger record begins with these
// fields).
//
// A stream event names its load request by id, so a request destroyed
// meanwhile makes its events no-ops; a queued done or failed event raises
// its request's pending count so that the request outlives it.
#ifndef LUMARIND_CORE_EVENT_QUEUE_H
#define LUMARIND_CORE_EVENT_QUEUE_H

#include <stdint.h>

struct EngineHeap;
struct Player;

enum PlayerEventType {
    PLAYER_EVENT_STREAM_OPENED = 1,
    PLAYER_EVENT_STREAM_DATA = 2,
    PLAYER_EVENT_STREAM_DONE = 3,
    PLAYER_EVENT_STREAM_FAILED = 4,
    PLAYER_EVENT_GOTO_ROOT_FRAME = 9,
    PLAYER_EVENT_PLAY_ROOT = 10,
    PLAYER_EVENT_INPUT_TEXT = 11,   // the host's text for the waiting field (data: its bytes)
    PLAYER_EVENT_INPUT_FIRST = 0x8000,
    PLAYER_EVENT_INPUT_LAST = 0x8FFF
};

struct PlayerEvent {
    int32_t type;        // PlayerEventType
    int32_t id;          // the load request (1..4), the frame (9)
    int32_t length;      // data bytes (2)
    uint8_t* data;       // owned by the event
    uint8_t started;     // it has been run once
    uint8_t retry;       // its handler asks to run it again
    PlayerEvent* next;
};
static_assert(sizeof(PlayerEvent) == 24, "a player event is 24 bytes");

inline bool PlayerEvent_IsInput(int32_t type)
{
    return type >= PLAYER_EVENT_INPUT_FIRST && type <= PLAYER_EVENT_INPUT_LAST;
}

// Busy for stream events: a script run in progress, scripts pending, events
// waiting, or a step state to finish.
bool Player_IsBusyForEvents(const Player* player);

// A new event from the engine heap (no data), or null.
PlayerEvent* Player_NewEvent(Player* player, int32_t type, int32_t id);
// Appends at the tail; a null event is ignored.
bool Player_QueueEvent(Player* player, PlayerEvent* event);
// Runs the queue from the head; false when an event left scripts to run
// first (it stays at the head) or when the player may not drain now.
bool Player_DrainEvents(Player* player, bool fromStep);
bool Player_RunEvent(Player* player, PlayerEvent* event);
void Player_FreeEvent(Player* player, PlayerEvent* event);
void Player_AfterEvents(Player* player);
// Replaces the event's data by a copy of length bytes; the new data, or
// null (and no data) when the copy fails.
uint8_t* Player_CopyEventData(PlayerEvent* event, EngineHeap* heap, int32_t length, const uint8_t* data);
void Player_FreeEventData(PlayerEvent* event);
// Frees every waiting event without running it.
void Player_DiscardEvents(Player* player);

#endif
