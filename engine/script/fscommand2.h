// fscommand2: the device commands a movie sends through the FSCommand2
// action. 48 names (looked up ignoring case); most are answered by the
// host's device-query slots, text answers are written to the variable an
// argument names, and every command returns a number to the script.
#ifndef LUMARIND_SCRIPT_FSCOMMAND2_H
#define LUMARIND_SCRIPT_FSCOMMAND2_H

#include <stdint.h>

struct HostEventRecord;
struct Player;
struct Sprite;

enum {
    FSCMD2_COUNT = 48,
    FSCMD2_RESULT_SIZE = 128
};

struct FsCommand2Call {
    char* name;
    uint16_t argCount;
    uint16_t resultLength;
    uint16_t resultCapacity;  // FSCMD2_RESULT_SIZE
    char** args;              // argCount strings; the first popped is args[0]
    char* result;             // FSCMD2_RESULT_SIZE bytes, a string
    Sprite* target;           // the clip whose script runs the command
    char* targetPath;         // its slash path; the root is "_level0"
};

extern const char* const FsCmd_Command2Names[FSCMD2_COUNT];

// Index 0..47, or -1.
int32_t FsCmd_FindCommand2(const char* name);
int32_t FsCmd_RunCommand2(Player* player, FsCommand2Call* call, const HostEventRecord* event);
// Digits accumulate, other characters add nothing but still shift (1.5 is
// 105); a leading '-' negates. Saturates instead of overflowing.
int32_t FsCmd_ParseNumber(const char* text);
// New strings: 0-9, A-Z, a-z kept and other bytes as %XX; '%XX' decoded.
char* FsCmd_Escape(Player* player, const char* text);
char* FsCmd_Unescape(Player* player, const char* text);
// Bytes of the engine's block its heap has not claimed.
uint32_t Player_GetFreeHeapBytes(Player* player);
void Player_SetHostCallActive(Player* player, bool flag);
// The stored value of name (null: the default name), or null.
const char* Persist_Get(Player* player, const char* name);
void Persist_Set(Player* player, const char* name, const char* value);
void Persist_SetDefaultName(Player* player, const char* name);

#endif
