/*
 * Runs the commands a script calls by name: it looks the name up, checks that the host offers what
 * the command needs, and carries it out through host calls, driver hooks or player state. The
 * position found in the name table also selects the entry in the table of needs and the case in
 * the switch, so the three must change together. A negative return means failure. Text answers are
 * collected in the call's result buffer and, after the switch, stored in the variable that one of
 * the arguments names. Cached dates, the host's pending answer, and soft key and vibration flags
 * live in the player between calls.
 */
#include "script/fscommand2.h"

#include "core/driver_hooks.h"
#include "core/heap.h"
#include "core/host_call.h"
#include "core/host_context.h"
#include "core/page_heap.h"
#include "core/player.h"
#include "core/player_error.h"
#include "render/text_draw.h"
#include "script/conversions.h"
#include "script/forms.h"
#include "script/paths.h"
#include "script/str.h"
#include "script/var_access.h"
#include "swf/fixed.h"
#include "swf/stage.h"

// Must stay sorted ignoring case, since the lookup is a binary search; the mixed case of 'setVars'
// does no harm. The position is the command's number, so inserting a name shifts the case labels
// and the needs after it.
const char* const FsCmd_Command2Names[FSCMD2_COUNT] = {
    "escape", "fullscreen", "get", "getbatterylevel", "getdateday", "getdatemonth", "getdateweekday",
    "getdateyear", "getdevice", "getdeviceid", "getfreeplayermemory", "getkeypressduration", "getlanguage",
    "getlocalelongdate", "getlocaleshortdate", "getlocaletime", "getmaxbatterylevel", "getmaxsignallevel",
    "getmaxvolumeLevel", "getnetworkconnectstatus", "getnetworkname", "getnetworkrequeststatus",
    "getnetworkstatus", "getpersistentdata", "getplatform", "getpowersource", "getsignallevel", "gettextwidth",
    "gettimehours", "gettimeminutes", "gettimeseconds", "gettimezoneoffset", "gettotalplayermemory", "getvars",
    "getvolumelevel", "quit", "resetsoftkeys", "send", "set", "setfocusrectcolor", "setinputtexttype",
    "setpersistentdata", "setquality", "setsoftkeys", "setVars", "startvibrate", "stopvibrate", "unescape",
};

enum { NEEDS_EXT = 1, NEEDS_PERSIST = 2 };

// Parallel to the name table. Entries 23 and 41, reading and writing persistent data, need both
// host features; a 0 means the command is available with any host flags.
static const uint8_t kNeeds[FSCMD2_COUNT] = {
    0, 0, NEEDS_EXT, 0, 0, 0, 0, 0, 0, 0, 0, NEEDS_EXT, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    NEEDS_EXT | NEEDS_PERSIST, 0, 0, 0, NEEDS_EXT, 0, 0, 0, 0, 0, NEEDS_EXT, 0, 0, 0, NEEDS_EXT, NEEDS_EXT,
    NEEDS_EXT, 0, NEEDS_EXT | NEEDS_PERSIST, 0, 0, NEEDS_EXT, 0, 0, 0,
};

int32_t FsCmd_FindCommand2(const char* name)
{
    if (!name)
        return -1;
    int32_t low = 0, high = FSCMD2_COUNT - 1;
    while (low <= high) {
        // For 'GET' the middle runs 23, 11, 5, 2: each name met sorts after it until entry 2
        // matches. A name that is not in the table empties the range and gives -1.
        int32_t middle = (low + high) / 2;
        int32_t c = Str_CompareNoCase(name, FsCmd_Command2Names[middle]);
        if (c == 0)
            return middle;
        if (c < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

int32_t FsCmd_ParseNumber(const char* text)
{
    if (!text)
        return 0;
    bool negative = text[0] == '-';
    int64_t value = 0;
    for (const char* c = text; *c; ++c) {
        // Each character shifts the value by one decimal place, and one that is not a digit adds
        // nothing. For '-25' the sign leaves 0, then 2 and 25 follow, and the sign is applied at
        // the end. The 64-bit value has room for ten times the saturated maximum plus a digit.
        value *= 10;
        if (*c >= '0' && *c <= '9')
            value += *c - '0';
        if (value > 0x7FFFFFFF)
            value = 0x7FFFFFFF;  // saturate: no overflow on long texts
    }
    return negative ? (int32_t)-value : (int32_t)value;
}

char* FsCmd_Escape(Player* player, const char* text)
{
    EngineHeap* heap = player->hostContext->heap;
    if (!text)
        text = "";
    int32_t length = Str_Length(text);
    // Each byte can grow to three, so this bound keeps length * 3 + 1 within 32 bits: at most
    // 805306366.
    if (length > 0x0FFFFFFF)
        return nullptr;
    char* out = (char*)Heap_New((uint32_t)length * 3 + 1, heap, 1);
    if (!out)
        return nullptr;
    char* o = out;
    for (const uint8_t* c = (const uint8_t*)text; *c; ++c) {
        // Only ASCII letters and digits pass unchanged. Bytes are read as unsigned, so those from
        // 0x80 up are escaped as well, and 'a b' becomes 'a%20b'.
        if ((*c >= '0' && *c <= '9') || (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z')) {
            *o++ = (char)*c;
        } else {
            *o++ = '%';
            *o++ = Str_HexDigit(*c >> 4);
            *o++ = Str_HexDigit(*c);
        }
    }
    *o = 0;
    return out;
}

char* FsCmd_Unescape(Player* player, const char* text)
{
    EngineHeap* heap = player->hostContext->heap;
    if (!text)
        text = "";
    // Decoding never lengthens the text, as three characters shrink to one byte, so the input's
    // length plus the terminator is enough.
    char* out = (char*)Heap_New((uint32_t)Str_Length(text) + 1, heap, 1);
    if (!out)
        return nullptr;
    char* o = out;
    for (const char* c = text; *c;) {
        // Unlike Url_DecodeChar, '+' stays a plus sign here, and a malformed escape ends the whole
        // text instead of being skipped: '%41b%G1c' gives 'Ab'.
        if (*c == '%') {
            // A '%' without two characters after it ends the text.
            if (!c[1] || !c[2])
                break;
            int32_t hi = Str_HexDigitValue(c[1]), lo = Str_HexDigitValue(c[2]);
            if (hi < 0 || lo < 0)
                break;  // the byte 0 it spells ends the string
            char byte = (char)(hi * 16 + lo);
            if (!byte)
                break;
            *o++ = byte;
            c += 3;
        } else {
            *o++ = *c++;
        }
    }
    *o = 0;
    return out;
}

uint32_t Player_GetFreeHeapBytes(Player* player)
{
    return Heap_GetBytesLeft(player->hostContext->heap);
}

void Player_SetHostCallActive(Player* player, bool flag)
{
    player->hostCallActive = flag ? 1 : 0;
}

const char* Persist_Get(Player* player, const char* name)
{
    // A null name stands for the player's default one. When that is missing too, reading finds
    // nothing and Persist_Set stores nothing.
    if (!name)
        name = player->defaultPersistName;
    return name ? PersistStore_Get(&player->persistStore, name) : nullptr;
}

void Persist_Set(Player* player, const char* name, const char* value)
{
    if (!name)
        name = player->defaultPersistName;
    if (name)
        PersistStore_Set(&player->persistStore, name, value);
}

void Persist_SetDefaultName(Player* player, const char* name)
{
    Heap_Delete(player->defaultPersistName);
    // A null or empty name clears the default, so later calls that rely on it do nothing until
    // another one is set.
    player->defaultPersistName = (name && name[0]) ? Str_Dup(player->hostContext->heap, name) : nullptr;
}

// --- the commands ---

static int32_t Fail5(Player* player)
{
    // Raises a script error on the player as well as failing. Commands that return -1 directly
    // fail without one.
    Player_RaiseError(player, PLAYER_ERR_SCRIPT_PROCESSING);
    return -1;
}

// Replaces the result with text, cut to the buffer.
static void SetResult(FsCommand2Call* call, const char* text)
{
    int32_t n = 0;
    if (text) {
        for (; text[n] && n < FSCMD2_RESULT_SIZE - 1; ++n)
            call->result[n] = text[n];
    }
    call->result[n] = 0;
    call->resultLength = (uint16_t)n;
}

static const char* Arg(const FsCommand2Call* call, int32_t i)
{
    // A missing argument reads as null, so optional ones can be tested without checking the count
    // first.
    return i < call->argCount ? call->args[i] : nullptr;
}

// The clip a path argument names from the target, or the target.
static Sprite* ClipOfArg(Player* player, FsCommand2Call* call, const char* path)
{
    if (path && path[0])
        return Path_ResolveFromClip(player, call->target, path);
    return call->target;
}

// A host data call: the host may answer through Player_SetHostAnswer
// meanwhile; the answer counts only with a status of 1.
static char* TakeHostAnswer(Player* player, int16_t status)
{
    char* answer = nullptr;
    // The pointer is taken out of its slot before the slot is cleared, which hands ownership to
    // the caller, who must Heap_Delete it. The slot and flag are reset whatever the status, so an
    // unused answer cannot be mistaken for the next command's.
    if (status == 1 && player->hostAnswered && player->hostAnswer) {
        answer = player->hostAnswer;
        player->hostAnswer = nullptr;
    }
    Player_StoreHostAnswer(player, nullptr);
    player->hostAnswered = 0;
    return answer;
}

static bool EnsureDate(Player* player)
{
    // Date fields occupy slots 3 to 6 of the shared cache, and the time of day slots 0 to 2. A
    // failed host call leaves the valid flag off, so the next command asks again.
    if (!player->dateCacheValid) {
        int16_t day = 0, month = 0, year = 0, weekday = 0;
        if (HostCall_GetDate(player, &day, &month, &year, &weekday) == 1) {
            player->timeDateCache[3] = (uint16_t)day;
            player->timeDateCache[4] = (uint16_t)month;
            player->timeDateCache[5] = (uint16_t)year;
            player->timeDateCache[6] = (uint16_t)weekday;
            player->dateCacheValid = 1;
        }
    }
    return player->dateCacheValid != 0;
}

static bool EnsureTime(Player* player)
{
    if (!player->timeCacheValid) {
        int16_t hours = 0, minutes = 0, seconds = 0;
        if (HostCall_GetTimeOfDay(player, &hours, &minutes, &seconds) == 1) {
            player->timeDateCache[0] = (uint16_t)hours;
            player->timeDateCache[1] = (uint16_t)minutes;
            player->timeDateCache[2] = (uint16_t)seconds;
            player->timeCacheValid = 1;
        }
    }
    return player->timeCacheValid != 0;
}

static int32_t TextQuery(int16_t answer)
{
    // Host text queries report success as 1, while a script sees 0 for success and -1 for anything
    // else.
    return answer == 1 ? 0 : -1;
}

static uint32_t SumKb(uint64_t a, uint64_t b, uint64_t c, uint64_t d)
{
    // Bytes are added before the shift to kilobytes, so partial kilobytes count together: 600 +
    // 600 gives 1 rather than 0.
    uint64_t total = (a + b + c + d) >> 10;
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)total;
}

static int32_t SetInputTextType(Player* player, FsCommand2Call* call)
{
    const char* variable = Arg(call, 0);
    const char* type = Arg(call, 1);
    if (!variable || !type)
        return 0;
    static const struct {
        const char* name;
        uint32_t bits;
    } kTypes[] = {{"Numeric", 0x10000},   {"Alpha", 0x20000},     {"AlphaNumeric", 0x40000},
                  {"Latin", 0x80000},     {"NonLatin", 0x100000}, {"NoRestriction", 0}};
    for (const auto& t : kTypes) {
        if (!Str_EqualsNoCase(type, t.name))
            continue;
        const DriverHooks* hooks = player->driverHooks;
        if (!hooks->setInputTextType)
            return 0;
        EngineHeap* heap = player->hostContext->heap;
        // Builds the path the driver hook expects from the target, '/:' and the variable: '/menu'
        // and 'name' give '/menu/:name'. If memory runs out the path is null, the hook is not
        // called and the command reports 0.
        char* prefix = Str_ConcatNew(heap, call->targetPath, "/:");
        char* path = prefix ? Str_ConcatNew(heap, prefix, variable) : nullptr;
        Heap_Delete(prefix);
        int32_t matched = path ? hooks->setInputTextType(player, path, t.bits) : 0;
        Heap_Delete(path);
        return matched > 0 ? 1 : 0;
    }
    return 0;
}

static int32_t SetFocusRectColour(Player* player, FsCommand2Call* call)
{
    if (call->argCount < 3)
        return Fail5(player);
    int32_t c[3];
    for (int i = 0; i < 3; ++i) {
        // Strict parsing refuses '12px' with an error, while numbers out of range are accepted and
        // clamped, so 300 becomes 255.
        if (!Num_ParseInt(call->args[i], &c[i], 10, true))
            return Fail5(player);
        c[i] = c[i] < 0 ? 0 : (c[i] > 255 ? 255 : c[i]);
    }
    // The first argument goes into the lowest byte and the third into bits 16 to 23, under a full
    // top byte: 255, 128, 0 gives 0xFF0080FF.
    uint32_t colour = 0xFF000000u | ((uint32_t)c[2] << 16) | ((uint32_t)c[1] << 8) | (uint32_t)c[0];
    Stage* stage = &player->stage;
    // A repaint is requested only when the colour changes and the driver says the rectangle is
    // showing; both hooks are optional.
    if (colour != stage->focusColour) {
        stage->focusColour = colour;
        const DriverHooks* hooks = player->driverHooks;
        if (hooks->focusRectShown && hooks->focusRectShown(player) && hooks->focusRefreshRect)
            hooks->focusRefreshRect(player);
    }
    return 1;
}

static int32_t TextWidth(Player* player, FsCommand2Call* call)
{
    if (call->argCount < 3)
        return Fail5(player);
    int32_t size = 0;
    if (!Num_ParseInt(call->args[2], &size, 10, true))
        return Fail5(player);
    const char* style = Arg(call, 3);
    bool bold = false, italic = false;
    if (style) {
        bold = Str_EqualsNoCase(style, "bold") || Str_EqualsNoCase(style, "boldItalic");
        italic = Str_EqualsNoCase(style, "italic") || Str_EqualsNoCase(style, "boldItalic");
    }
    // A twip is a twentieth of a pixel, so size 12 becomes 240. The product is formed in 64 bits
    // and clamped because a parsed size can be as large as 0x7FFFFFFF.
    int64_t twips = (int64_t)size * 20;
    if (twips > 0x7FFFFFFF)
        twips = 0x7FFFFFFF;
    if (twips < INT32_MIN)
        twips = INT32_MIN;
    // Scales the height by the stage's view matrix, so the width is measured at the size the text
    // has on the stage's current view.
    int32_t height = Fixed_MulRound((int32_t)twips, player->stage.viewMatrix.a);
    return TextDraw_MeasureTextWidth(player, call->args[0], call->args[1][0] ? call->args[1] : nullptr, height, bold,
                                     italic);
}

int32_t FsCmd_RunCommand2(Player* player, FsCommand2Call* call, const HostEventRecord* event)
{
    int32_t index = FsCmd_FindCommand2(call->name);
    if (index < 0)
        return Fail5(player);
    uint32_t flags = player->hostContext->coreFlags;
    // Both checks come before the switch, so a refused command has no side effects other than the
    // error raised.
    if ((kNeeds[index] & NEEDS_EXT) && !(flags & PLAYER_CORE_EXTENDED_HOST))
        return Fail5(player);
    if ((kNeeds[index] & NEEDS_PERSIST) && !(flags & PLAYER_CORE_PERSISTENT_DATA))
        return Fail5(player);
    int32_t argc = call->argCount;
    char** args = call->args;
    // These two steer the code after the switch: a case sets text once its answer is in the result
    // buffer, and varIndex says which argument names the receiving variable. A direct return from
    // a case bypasses that step.
    bool text = false;      // the result is a text answer
    int32_t varIndex = 0;   // the argument naming its variable
    int32_t r = -1;
    EngineHeap* heap = player->hostContext->heap;
    char* out = call->result;
    switch (index) {
    case 0:   // escape
    case 47:  // unescape
        if (argc != 2)
            return 0;
        {
            char* converted = index == 0 ? FsCmd_Escape(player, args[0]) : FsCmd_Unescape(player, args[0]);
            if (!converted)
                return -1;
            SetResult(call, converted);
            Heap_Delete(converted);
        }
        text = true;
        varIndex = 1;
        r = 1;
        break;
    case 1:  // fullscreen
        if (argc < 1)
            return -1;
        r = HostCall_FullScreen(player, Str_EqualsNoCase(args[0], "true") || Str_EqualsNoCase(args[0], "1")) == 1
                ? 0
                : -1;
        break;
    case 2: {  // get
        if (argc < 2)
            return Fail5(player);
        // The last argument names the variable to fill, and only those before it go to the host.
        // When its path names no clip, the target is used instead.
        const char* variable = args[argc - 1];
        if (!variable[0])
            return 0;
        Sprite* clip = Path_ResolveFromClip(player, call->target, variable);
        if (!clip)
            clip = call->target;
        // The flag is set only around the host call itself. The answer is collected afterwards;
        // without one the variable keeps its value and the result is 0.
        Player_SetHostCallActive(player, true);
        int16_t status = HostCall_FsGet(player, argc - 1, args);
        Player_SetHostCallActive(player, false);
        char* answer = TakeHostAnswer(player, status);
        r = 0;
        if (answer) {
            Var_SetString(player, clip, variable, answer, false);
            Heap_Delete(answer);
            r = 1;
        }
        break;
    }
    case 3: r = HostCall_GetBatteryLevel(player); break;
    case 4: case 5: case 6: case 7: {
        if (!EnsureDate(player))
            return -1;
        // The names sort as day, month, weekday, year, but the cache holds the year before the
        // weekday, so the last two are swapped: command 6 reads slot 6 and command 7 reads slot 5.
        static const int kField[4] = {3, 4, 6, 5};
        r = (int16_t)player->timeDateCache[kField[index - 4]];
        break;
    }
    case 8: r = TextQuery(HostCall_GetDevice(player, out)); text = true; break;
    case 9: r = TextQuery(HostCall_GetDeviceID(player, out)); text = true; break;
    case 10:
    case 32: {
        int32_t m = (int32_t)HostCall_GetMaxAvailablePlayerMemory(player);
        if (m < 0)
            return -1;
        // The mask clears the sign bit, so a very large amount cannot turn into a negative result
        // and be taken for failure.
        if (index == 10)
            r = (int32_t)(SumKb((uint32_t)m, Player_GetFreeHeapBytes(player), 0, 0) & 0x7FFFFFFF);
        else
            r = (int32_t)(SumKb(PageHeap_TotalSize(&player->pageHeap), player->heapGrown, player->heapSize,
                                (uint32_t)m) & 0x7FFFFFFF);
        break;
    }
    case 11: r = (int32_t)player->keyPressMs; break;
    case 12: r = TextQuery(HostCall_GetLanguage(player, out)); text = true; break;
    case 13: r = TextQuery(HostCall_GetLocaleLongDate(player, out)); text = true; break;
    case 14: r = TextQuery(HostCall_GetLocaleShortDate(player, out)); text = true; break;
    case 15: r = TextQuery(HostCall_GetLocaleTime(player, out)); text = true; break;
    case 16: r = HostCall_GetMaxBatteryLevel(player); break;
    case 17: r = HostCall_GetMaxSignalLevel(player); break;
    case 18: r = HostCall_GetMaxVolumeLevel(player); break;
    case 19: r = HostCall_GetNetworkConnectStatus(player); break;
    case 20:
        r = HostCall_GetNetworkName(player, out);
        // Tells a host that gave a name (2) from one that succeeded with an empty one (1). Any
        // result from 0 up still stores the text.
        if (r == 1 && out[0])
            r = 2;
        text = r >= 0;
        break;
    case 21: r = HostCall_GetNetworkRequestStatus(player); break;
    case 22: r = HostCall_GetNetworkStatus(player); break;
    case 23: {  // getpersistentdata
        if (argc < 1)
            return Fail5(player);
        Sprite* clip = args[0][0] ? Path_ResolveFromClip(player, call->target, args[argc - 1]) : call->target;
        if (!clip)
            return 0;
        // Persistent data is kept as one URL-encoded form under the default name and unpacked into
        // the clip's variables. Having nothing stored still counts as success.
        const char* stored = Persist_Get(player, nullptr);
        if (stored)
            Var_DecodeForm(heap, clip, stored);
        r = 1;
        break;
    }
    case 24: r = TextQuery(HostCall_GetPlatform(player, out)); text = true; break;
    case 25: r = HostCall_GetPowerSource(player); break;
    case 26: r = HostCall_GetSignalLevel(player); break;
    case 27: r = TextWidth(player, call); break;
    case 28: case 29: case 30:
        if (!EnsureTime(player))
            return -1;
        r = (int16_t)player->timeDateCache[index - 28];
        break;
    case 31: {
        int16_t offset = HostCall_GetTimeZoneOffset(player);
        if (offset == -1)
            return -1;
        char digits[34];
        // The offset travels as text so that a negative one survives: -120 is stored as '-120' in
        // the variable while the command returns 0.
        SetResult(call, Str_FormatInt(offset, 10, digits, (int32_t)sizeof(digits)));
        text = true;
        r = 0;
        break;
    }
    case 33: {  // getvars
        if (argc < 2)
            return Fail5(player);
        // An empty path means the target. A path that names no clip returns 0 before the host is
        // asked, with no fallback as in the single-variable case.
        Sprite* clip = ClipOfArg(player, call, args[argc - 1]);
        if (!clip)
            return 0;
        Player_SetHostCallActive(player, true);
        int16_t status = HostCall_FsGetVars(player, argc - 1, args);
        Player_SetHostCallActive(player, false);
        char* answer = TakeHostAnswer(player, status);
        r = 0;
        if (answer) {
            Var_DecodeForm(heap, clip, answer);
            Heap_Delete(answer);
            r = 1;
        }
        break;
    }
    case 34: r = HostCall_GetVolumeLevel(player); break;
    case 35: {  // quit
        int16_t answer = HostCall_Quit(player, event);
        // Shutdown events run before the player is marked dead. An answer of 0 also returns 0 to
        // the script, but the player carries on.
        if (answer == 1) {
            Player_RunShutdownEvents(player);
            player->dead = 1;
        }
        r = (answer == 1 || answer == 0) ? 0 : -1;
        break;
    }
    case 36: {
        int16_t answer = HostCall_ResetSoftKeys(player);
        if (answer == 1)
            player->softKeysSet = 0;
        r = (answer == 1 || answer == 0) ? 0 : -1;
        break;
    }
    case 37:
        if (argc < 2)
            return Fail5(player);
        r = HostCall_FsSend(player, argc, args, event);
        break;
    case 38:
    case 44:
        if (argc < 2)
            return Fail5(player);
        // The last argument is passed separately from the list, so the count given to the host
        // leaves it out. Sending, in the case above, passes the full count.
        r = index == 38 ? HostCall_FsSet(player, argc - 1, args, args[argc - 1], event)
                        : HostCall_FsSetVars(player, argc - 1, args, args[argc - 1], event);
        break;
    case 39: r = SetFocusRectColour(player, call); break;
    case 40: r = SetInputTextType(player, call); break;
    case 41:
        if (argc < 1)
            return Fail5(player);
        Persist_Set(player, nullptr, args[0]);
        r = 1;
        break;
    case 42: {
        const char* level = Arg(call, 0);
        int32_t quality = -1;
        if (level && Str_EqualsNoCase(level, "high"))
            quality = 2;
        else if (level && Str_EqualsNoCase(level, "medium"))
            quality = 1;
        else if (level && Str_EqualsNoCase(level, "low"))
            quality = 0;
        // An unknown or missing level fails before the current quality is touched.
        if (quality < 0)
            return -1;
        Player_ApplyQuality(player, quality);
        r = 0;
        break;
    }
    case 43: {
        if (argc < 2)
            return -1;
        int16_t answer = HostCall_SetSoftKeys(player, args[0], args[1]);
        if (answer == 1)
            player->softKeysSet = 1;
        r = answer == 1 ? 0 : -1;
        break;
    }
    case 45: {  // startvibrate
        // While the flag is set, another request returns 1 without reaching the host. It is set
        // before the host is asked, so a refused request counts too.
        if (player->vibrateRequested)
            return 1;
        player->vibrateRequested = 1;
        int32_t on = argc > 0 ? FsCmd_ParseNumber(args[0]) : 0;
        int32_t off = argc > 1 ? FsCmd_ParseNumber(args[1]) : 0;
        int32_t repeat = argc > 2 ? FsCmd_ParseNumber(args[2]) : 0;
        // Limits what the host is asked for: 8000 becomes 5000 for either duration, and 10 repeats
        // become 3. Missing arguments were read as 0.
        if ((on & 0xFFFF) > 5000)
            on = 5000;
        if ((off & 0xFFFF) > 5000)
            off = 5000;
        if ((repeat & 0xFFFF) > 3)
            repeat = 3;
        int16_t answer = HostCall_StartVibrate(player, on, off, repeat);
        if (answer == 1)
            player->vibrating = 1;
        // Host answers are turned round for the script: 1 (started) becomes 0, 0 becomes 1, and
        // anything else is a failure.
        r = answer == 1 ? 0 : (answer == 0 ? 1 : -1);
        break;
    }
    case 46: {  // stopvibrate
        int16_t answer;
        // A running vibration is stopped and its flag cleared. If one was requested but is not
        // running, the host is left alone. With neither, the stop itself takes up the request
        // flag, so a start that finds it still set returns at once.
        if (player->vibrating) {
            answer = HostCall_StopVibrate(player);
            player->vibrating = 0;
        } else if (player->vibrateRequested) {
            return 0;
        } else {
            player->vibrateRequested = 1;
            answer = HostCall_StopVibrate(player);
        }
        r = (answer == 0 || answer == 1) ? 0 : -1;
        break;
    }
    default:
        break;
    }
    // Failures leave before the store below, so the script's variable keeps its old value.
    if (r < 0)
        return r;
    // A call without the naming argument still succeeds; its text is just not stored. Running out
    // of memory for the name's copy likewise leaves r unchanged.
    if (text && varIndex < argc) {
        out[FSCMD2_RESULT_SIZE - 1] = 0;  // a host answer is never read past the buffer
        char* path = Str_Dup(heap, args[varIndex]);
        if (path)
            Var_SetString(player, call->target, path, out, false);
        Heap_Delete(path);
    }
    return r;
}
