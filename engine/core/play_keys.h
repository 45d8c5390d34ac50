// Key delivery from the player API into the key stages: a key code becomes
// a KeyRecord, navigation keys switch the focus manager into keypad
// navigation, and the delivery result tells the host whether the key was
// handled, stopped by the abort word or left to finish in a later step.
#ifndef LUMARIND_CORE_PLAY_KEYS_H
#define LUMARIND_CORE_PLAY_KEYS_H

#include <stdint.h>

struct Player;

// One key event as the key stages see it.
struct KeyRecord {
    int32_t code;
    int32_t reserved;   // -1 from the dispatcher
    uint8_t flags[4];   // [0] cleared on acceptance, [1] shift mark (back tab)
    uint8_t zero;
    uint8_t pressed;    // 1 from the dispatcher; the down and up stages set it
    uint8_t pad[2];
    uint8_t value;      // 1 for host keys, 0 for the back tab
    uint8_t pad2[3];
};
static_assert(sizeof(KeyRecord) == 20, "a key record is 20 bytes");

enum {
    KEY_LEFT = 1,
    KEY_RIGHT = 2,
    KEY_ENTER = 13,
    KEY_UP = 14,
    KEY_DOWN = 15,
    KEY_TAB = 18,
    KEY_BACK_TAB = 26,  // API code, delivered as tab with the shift mark
    KEY_NAVIGATION_MODE = 2
};

// Delivery results (Player_DeliverKeyEvent): 1 handled, 2 stopped by the
// abort word, 3 continues in a later step; 0, 4 and 5 are 1, 2 and 3 with an
// error raised.
enum {
    KEY_DELIVERED = 1,
    KEY_ABORTED = 2,
    KEY_CONTINUES = 3
};

// A refused code raises error 10 and gives 0.
uint16_t Player_DispatchKey(Player* player, int32_t keyCode, int32_t eventType, int32_t value);
// Tab with the shift mark; a refused code gives 1 without an error.
uint16_t Player_DispatchBackTab(Player* player, int32_t eventType);
uint16_t Player_DeliverKeyEvent(Player* player, KeyRecord* record, int32_t eventType);

#endif
