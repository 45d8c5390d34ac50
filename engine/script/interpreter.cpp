#include "script/interpreter.h"

#include <string.h>

#include "core/driver.h"
#include "core/heap.h"
#include "core/host_context.h"
#include "core/player.h"
#include "core/play_control.h"
#include "core/player_error.h"
#include "core/watchdog.h"
#include "script/action_ctx.h"
#include "script/actions.h"
#include "script/conversions.h"
#include "script/str.h"
#include "script/value_stack.h"
#include "swf/movie.h"
#include "swf/sprite.h"
#include "swf/stage.h"

#include "host_table.h"

// clang-format off
const uint16_t Action_OperandTable[256] = {
    // 0x00
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2022, 0x2022, 0x2022, 0x2022, 0x1022, 0x1022,
    // 0x10
    0x1011, 0x1011, 0x1001, 0x1033, 0x2003, 0x4322, 0, 0x0004, 0x2002, 0, 0, 0, 0x4003, 0x0034, 0, 0,
    // 0x20
    0x0003, 0x4033, 0x4032, 0x0324, 0x0332, 0x0003, 0x0003, 0x0223, 0, 0x1033, 0, 0, 0, 0x4002, 0, 0,
    // 0x30
    0x2002, 0x2003, 0x2003, 0x4002, 0x2000, 0x4322, 0x2003, 0x4002, 0, 0, 0x1043, 0x1003, 0x0034, 0x0023, 0, 0x2022,
    // 0x40
    0x0023, 0x0003, 0x4002, 0x4002, 0x4004, 0x4004, 0x0003, 0x2055, 0x1055, 0x1055, 0x2002, 0x4003, 0x4000, 0x0044, 0x4043, 0x0434,
    // 0x50
    0x2002, 0x2002, 0x0243, 0x0243, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x60
    0x2022, 0x2022, 0x2022, 0x2022, 0x2022, 0x2022, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x70
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0003, 0, 0,
    // 0x90
    0, 0, 0, 0, 0x0004, 0, 0x4000, 0, 0, 0, 0, 0, 0, 0x0001, 0x0003, 0x0003,
    // 0xA0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
// clang-format on

enum ListEnd {
    LIST_DONE,     // the list ended (code 0, purged, or stuck)
    LIST_YIELD,    // the run stops; the list resumes at the next action
    LIST_CALL,     // a Call pushed a context
    LIST_CORRUPT,  // error 3: the entry is consumed and the run ends
    LIST_STOP,     // a failed push or conversion: the run ends
    LIST_CONTINUE  // (inside a list) the next action follows
};


ActionCtx* Action_CurrentContext(Player* player)
{
    return (ActionCtx*)player->stage.nestedQueues;
}

static inline void SetTop(Player* player, ActionCtx* context)
{
    player->stage.nestedQueues = context;
}

// --- frame actions ---

// The tag at p inside [p, end): its code, body and the position after it;
// false when the header or body runs past end.
static bool NextTag(const uint8_t** p, const uint8_t* end, int32_t* code, const uint8_t** body)
{
    const uint8_t* at = *p;
    if (end - at < 2)
        return false;
    uint32_t word = (uint32_t)at[0] | ((uint32_t)at[1] << 8);
    at += 2;
    uint32_t length = word & 0x3F;
    if (length == 0x3F) {
        if (end - at < 4)
            return false;
        length = (uint32_t)at[0] | ((uint32_t)at[1] << 8) | ((uint32_t)at[2] << 16) | ((uint32_t)at[3] << 24);
        at += 4;
    }
    if ((uint32_t)(end - at) < length)
        return false;
    *code = (int32_t)(word >> 6);
    *body = at;
    *p = at + length;
    return true;
}

// Pushes the DoAction blocks from a frame's first tag up to its ShowFrame.
static void QueueFrameFrom(ActionQueue* queue, Sprite* sprite, const uint8_t* p, const uint8_t* end)
{
    int32_t code = 0;
    const uint8_t* body = nullptr;
    while (NextTag(&p, end, &code, &body) && code != 0 && code != 1) {
        if (code == 12)
            ActionQueue_Push(queue, body, sprite);
    }
}

// The readable tags of a sprite's timeline.
static bool TimelineBounds(Sprite* sprite, const uint8_t** start, const uint8_t** end)
{
    MovieInstance* movie = sprite->movie;
    if (!movie || !sprite->cursor.data)
        return false;
    const uint8_t* data = sprite->cursor.data;
    const uint8_t* stop = movie->sprite.cursor.end;
    if (sprite->cursor.end && sprite->cursor.end < stop)
        stop = sprite->cursor.end;
    if (sprite->firstTagPos < 0 || data + sprite->firstTagPos > stop)
        return false;
    *start = data + sprite->firstTagPos;
    *end = stop;
    return true;
}

bool Action_QueueFrameOn(ActionQueue* queue, Sprite* sprite, int32_t frame)
{
    if (frame < 0 || !sprite)
        return false;
    const uint8_t* p;
    const uint8_t* end;
    if (!TimelineBounds(sprite, &p, &end))
        return false;
    int32_t code = 0;
    const uint8_t* body = nullptr;
    for (int32_t skipped = 0; skipped < frame;) {
        if (!NextTag(&p, end, &code, &body) || code == 0)
            return false;
        skipped += code == 1;
    }
    QueueFrameFrom(queue, sprite, p, end);
    return true;
}

bool Action_QueueFrameActions(Player* player, Sprite* sprite, int32_t frame)
{
    if (!Action_QueueFrameOn(&player->stage.actionQueue, sprite, frame))
        return false;
    return !player->dead;
}

// --- the watchdog ---

bool Action_Watchdog(Player* player, bool mayYield)
{
    if (player->stuck)
        return true;
    // Unsigned: a slice that starts just below a wrap of the tick count is
    // not negative.
    uint32_t elapsed = Host_GetTickCount() - player->sliceStartTick;
    if (elapsed > ACTION_SLICE_MS && player->scriptDepth == 1 && mayYield) {
        player->scriptsPending = 1;
        return true;
    }
    if (elapsed > ACTION_STUCK_MS || player->reentryCount > ACTION_STUCK_SLICES) {
        player->stuck = 1;
        Player_RaiseError(player, PLAYER_ERR_SCRIPT_STUCK);
    }
    return player->stuck != 0;
}

// --- one list ---

static inline void FreeOperands(ActionRun* run, int count)
{
    for (int i = 0; i < count; ++i) {
        if (run->strings[i]) {
            Heap_Delete(run->strings[i]);
            run->strings[i] = nullptr;
        }
        ScriptValue* value = &run->values[i];
        if (value->path || value->type == SCRIPT_STRING || value->type == SCRIPT_OBJECT)
            ScriptValue_Reset(value);
        else
            value->type = SCRIPT_UNDEFINED;
    }
}

// The top of the value stack moves into an empty slot (undefined when the
// stack is empty).
static inline void PopInto(Player* player, ScriptValue* out)
{
    if (player->valueCount > 0) {
        *out = player->valueStack[--player->valueCount];
    } else {
        out->type = SCRIPT_UNDEFINED;
        out->path = nullptr;
        out->payload.words[0] = 0;
        out->payload.words[1] = 0;
    }
}

// Operands a row pops: up to its last non-zero kind.
static inline int OperandCount(uint32_t row)
{
    return (row & 0xF00) ? 3 : (row & 0x0F0) ? 2 : (row & 0x00F) ? 1 : 0;
}

// Pops and converts the operands of a row; false when a string conversion
// failed.
static bool PopOperands(ActionRun* run, uint32_t row, int count)
{
    Player* player = run->player;
    for (int i = 0; i < count; ++i) {
        uint32_t kind = (row >> (4 * i)) & 0xF;
        ScriptValue* value = &run->values[i];
        PopInto(player, value);
        switch (kind) {
        case 1:
            run->bools[i] = ScriptValue_ToBool(player, value);
            break;
        case 2:
            if (value->type == SCRIPT_NUMBER)
                run->numbers[i] = value->payload.number;
            else
                ScriptValue_ToNumber(player, &run->numbers[i], value, false);
            break;
        case 3:
            if (value->type == SCRIPT_STRING && value->payload.string) {
                // The popped text is the converted string: adopt it.
                run->strings[i] = value->payload.string;
                value->payload.string = nullptr;
                value->type = SCRIPT_UNDEFINED;
            } else {
                run->strings[i] = ScriptValue_ToString(player, value);
                if (!run->strings[i])
                    return false;
            }
            break;
        default:
            break;
        }
    }
    return true;
}

static inline void PushResult(ActionRun* run, uint32_t kind)
{
    ScriptValue* result = &run->result;
    if (result->type == SCRIPT_UNDEFINED) {
        if (kind == 1)
            ScriptValue_SetBool(result, 0);
        else if (kind == 2)
            ScriptValue_SetInt(result, 0);
    }
    Player* player = run->player;
    if (player->valueCount < player->valueCapacity) {
        player->valueStack[player->valueCount++] = *result;
        result->type = SCRIPT_UNDEFINED;
        result->path = nullptr;
    } else if (ValueStack_PushMove(player, result) < 0) {
        run->failed = 1;
    }
}

void Action_Corrupt(ActionRun* run)
{
    if (!run->corrupt) {
        run->corrupt = 1;
        Player_RaiseFatalError(run->player, PLAYER_ERR_CORRUPT_SWF);
    }
}

// --- the loop's own actions ---
//
// Push, the variable reads and writes of plain names, and the arithmetic,
// comparisons and branches on plain numbers run in the loop itself, on the
// value stack in place, with the results the general path (operands popped
// and converted by the table, Action_Execute, the result pushed) gives.
// Each returns false, with nothing done, for a case it leaves to that path.

static const int32_t NO_LENT_STRINGS = INT32_MAX;

// The lent strings on the stack become the stack's own copies; false when
// memory ran out (the strings left uncopied become undefined).
static bool SettleLentStrings(ActionRun* run)
{
    Player* player = run->player;
    EngineHeap* heap = player->hostContext->heap;
    bool ok = true;
    for (int32_t i = run->lentFrom; i < player->valueCount; ++i) {
        ScriptValue* value = &player->valueStack[i];
        if (value->type != SCRIPT_LENT_STRING)
            continue;
        char* copy = ok ? Str_Dup(heap, value->payload.string) : nullptr;
        ok = copy != nullptr;
        value->type = ok ? SCRIPT_STRING : SCRIPT_UNDEFINED;
        value->payload.string = copy;
    }
    run->lentFrom = NO_LENT_STRINGS;
    return ok;
}

static inline bool Settle(ActionRun* run)
{
    return run->lentFrom == NO_LENT_STRINGS || SettleLentStrings(run);
}

static inline void ForgetNames(ActionRun* run)
{
    if (++run->namesEra == 0) {
        memset(run->names, 0, sizeof(run->names));
        run->namesEra = 1;
    }
}

static_assert(ACTION_NAME_SLOTS == 16, "the slot index takes 4 bits");
static inline ActionNameSlot* NameSlot(ActionRun* run, const char* name)
{
    return &run->names[((uint32_t)(uintptr_t)name * 2654435761u) >> 28];
}

// The acting clip's variable of a plain name lent from the list, or null.
static inline VarEntry* NamedVariable(ActionRun* run, const char* name)
{
    ActionNameSlot* slot = NameSlot(run, name);
    if (slot->name == name && slot->era == run->namesEra)
        return slot->entry;
    uint32_t hash = 0;
    if (!Action_IsPlainName(name, &hash))
        return nullptr;
    VarEntry* entry = ScriptObject_FindHashedVariable(&run->acting->variables, name, hash);
    if (entry) {
        slot->name = name;
        slot->entry = entry;
        slot->era = run->namesEra;
    }
    return entry;
}

// The 32.32 pattern of a Push item's single-precision number: ±0 and
// exponents below -31 give 0, above 30 the infinity of the sign, else the
// 24-bit significand shifted by the exponent (truncating), then the sign.
static inline uint64_t PushedNumberBits(uint32_t bits)
{
    int32_t exponent = (int32_t)((bits >> 23) & 0xFF) - 127;
    if ((bits & 0x7FFFFFFFu) == 0 || exponent < -31)
        return 0;
    bool negative = (bits >> 31) != 0;
    if (exponent > 30)
        return negative ? NUM_NEG_INFINITY_BITS : NUM_POS_INFINITY_BITS;
    // The significand's point is after bit 23; as 32.32 it moves left by
    // 9 + exponent. The result stays below 2^63: no infinity pattern.
    uint64_t significand = (bits & 0x7FFFFFu) | 0x800000u;
    int32_t shift = 9 + exponent;
    uint64_t magnitude = shift >= 0 ? significand << shift : significand >> -shift;
    return negative ? 0 - magnitude : magnitude;
}

// Push: the record's items onto the stack, its strings lent from the data.
static inline ListEnd PushItems(ActionRun* run, const uint8_t* q, const uint8_t* limit)
{
    Player* player = run->player;
    ScriptValue* stack = player->valueStack;
    int32_t count = player->valueCount;
    ListEnd how = LIST_CONTINUE;
    while (q < limit) {
        uint32_t type = *q++;
        int32_t valueType;
        uint64_t payload;
        if (type == 0) {
            const uint8_t* text = q;
            while (q < limit && *q)
                ++q;
            if (q >= limit) {
                how = LIST_CORRUPT;
                break;
            }
            ++q;
            valueType = SCRIPT_LENT_STRING;
            payload = (uintptr_t)text;
        } else if (type == 1) {
            if (limit - q < 4) {
                how = LIST_CORRUPT;
                break;
            }
            uint32_t bits = (uint32_t)q[0] | ((uint32_t)q[1] << 8) | ((uint32_t)q[2] << 16) | ((uint32_t)q[3] << 24);
            q += 4;
            valueType = SCRIPT_NUMBER;
            payload = PushedNumberBits(bits);
        } else {
            continue;
        }
        if (count == player->valueCapacity) {
            player->valueCount = count;
            if (!ValueStack_Reserve(player)) {
                run->failed = 1;
                how = LIST_STOP;
                break;
            }
            stack = player->valueStack;
        }
        ScriptValue* value = &stack[count];
        value->type = valueType;
        value->path = nullptr;
        if (valueType == SCRIPT_LENT_STRING) {
            value->payload.words[1] = 0;
            value->payload.string = (char*)(uintptr_t)payload;
            if (count < run->lentFrom)
                run->lentFrom = count;
        } else {
            Num_SetBits(&value->payload.number, payload);
        }
        count++;
    }
    player->valueCount = count;
    return how;
}

// GetVariable of a lent plain name that the acting clip has: the value
// takes the name's place, without its path (no action reads the path of a
// value on the stack).
static inline bool GetLentVariable(ActionRun* run)
{
    Player* player = run->player;
    int32_t count = player->valueCount;
    if (count < 1 || !run->acting)
        return false;
    ScriptValue* top = &player->valueStack[count - 1];
    if (top->type != SCRIPT_LENT_STRING)
        return false;
    VarEntry* entry = NamedVariable(run, top->payload.string);
    if (!entry)
        return false;
    top->type = SCRIPT_UNDEFINED;
    if (!ScriptValue_CopyPlain(top, &entry->value) &&
        !ScriptValue_Copy(top, player->hostContext->heap, &entry->value, false))
        run->failed = 1;
    return true;
}

// SetVariable of a lent plain name on the acting clip, straight from the
// stack; the value is freed as a popped operand is.
static inline bool SetLentVariable(ActionRun* run)
{
    Player* player = run->player;
    int32_t count = player->valueCount;
    Sprite* acting = run->acting;
    if (count < 2 || !acting)
        return false;
    ScriptValue* value = &player->valueStack[count - 1];
    ScriptValue* nameValue = &player->valueStack[count - 2];
    if (nameValue->type != SCRIPT_LENT_STRING)
        return false;
    const char* name = nameValue->payload.string;
    // A lent value is copied as the string it is.
    bool lentValue = value->type == SCRIPT_LENT_STRING;
    ScriptValue text;
    const ScriptValue* source = value;
    if (lentValue) {
        text = *value;
        text.type = SCRIPT_STRING;
        source = &text;
    }
    ActionNameSlot* slot = NameSlot(run, name);
    if (slot->name == name && slot->era == run->namesEra) {
        ScriptObject_AssignVariable(&acting->variables, slot->entry, source, true);
    } else {
        uint32_t hash = 0;
        if (!Action_IsPlainName(name, &hash))
            return false;
        VarEntry* entry = ScriptObject_SetHashedVariable(&acting->variables, name, hash, source, true, 0);
        if (entry) {
            slot->name = name;
            slot->entry = entry;
            slot->era = run->namesEra;
        }
    }
    player->valueCount = count - 2;
    if (!lentValue && (value->path || value->type == SCRIPT_STRING || value->type == SCRIPT_OBJECT))
        ScriptValue_Reset(value);
    return true;
}

// Truth of a boolean or number operand, as the conversion gives it; false
// for the other kinds (the general path converts those).
static inline bool PlainTruth(const ScriptValue* value, bool* truth)
{
    if (value->path)
        return false;
    if (value->type == SCRIPT_BOOLEAN) {
        *truth = value->payload.boolean != 0;
        return true;
    }
    if (value->type == SCRIPT_NUMBER) {
        *truth = !Num_IsZero(&value->payload.number);
        return true;
    }
    return false;
}

static inline bool IsPlainNumber(const ScriptValue* value)
{
    return value->type == SCRIPT_NUMBER && !value->path;
}

static inline void SetBoolValue(ScriptValue* value, uint8_t flag)
{
    value->type = SCRIPT_BOOLEAN;
    value->payload.words[0] = 0;
    value->payload.words[1] = 0;
    value->payload.boolean = flag;
}

// a = a * b; whole numbers whose product is a 32-bit integer without the
// long product. The pattern of -infinity reads as the whole number -2^31:
// as a factor it gives 0 or -2^31 here, which is -infinity again, and a
// product of -2^31 saturates to it in the long product too.
static inline void MultiplyInPlace(Num* a, const Num* b)
{
    uint64_t x = Num_Bits(a), y = Num_Bits(b);
    if ((uint32_t)x == 0 && (uint32_t)y == 0) {
        int64_t product = (int64_t)(int32_t)(x >> 32) * (int32_t)(y >> 32);
        if (product >= INT32_MIN && product <= INT32_MAX) {
            Num_SetBits(a, (uint64_t)(uint32_t)(int32_t)product << 32);
            return;
        }
    }
    Num_Mul(a, b);
}

// The two top values, both plain numbers, combined into the lower one.
static inline bool NumberPair(Player* player, ScriptValue** a, ScriptValue** b)
{
    int32_t count = player->valueCount;
    if (count < 2)
        return false;
    *b = &player->valueStack[count - 1];
    *a = &player->valueStack[count - 2];
    return IsPlainNumber(*a) && IsPlainNumber(*b);
}

// Jump and a taken If: the record's s16 offset moves limit; error 3 for a
// short record or a target outside the data.
static inline bool BranchFrom(const ActionRun* run, const uint8_t* body, const uint8_t** limit)
{
    if (*limit - body < 2)
        return false;
    int32_t delta = (int16_t)(uint16_t)((uint32_t)body[0] | ((uint32_t)body[1] << 8));
    int64_t target = (int64_t)(*limit - run->base) + delta;
    if (target < 0 || target > run->end - run->base)
        return false;
    *limit = run->base + target;
    return true;
}

// The action record at p: its code, its data and its end (the code byte
// itself ends a code below 0x80); false when it does not lie inside the
// data.
static inline bool ReadRecord(const uint8_t* p, const uint8_t* end, uint32_t* code, const uint8_t** body,
                              const uint8_t** limit)
{
    if (p >= end)
        return false;
    uint32_t c = *p;
    *code = c;
    if (c < 0x80) {
        *body = *limit = p + 1;
        return true;
    }
    if (end - p < 3)
        return false;
    uint32_t length = (uint32_t)p[1] | ((uint32_t)p[2] << 8);
    *body = p + 3;
    if ((uint32_t)(end - *body) < length)
        return false;
    *limit = *body + length;
    return true;
}

// The clock check, every 500 actions and whenever the abort word is set.
static ListEnd Checkpoint(ActionRun* run, bool mayYield, const uint8_t* limit)
{
    Player* player = run->player;
    // The run may stop here, and the watchdog reports through the host:
    // the stack holds its own strings first.
    if (!Settle(run))
        return LIST_STOP;
    ForgetNames(run);
    if (player->scriptDepth == 1 && !run->called && run->skip == 0) {
        player->actionBudget = ACTION_BUDGET;
        // The abort word marks the step aborted, as every long job that
        // it interrupts does.
        bool abort = mayYield && Player_CheckAbortWord(player, 1);
        Action_Watchdog(player, mayYield);
        if (mayYield && abort)
            player->scriptsPending = 1;
        if (mayYield && player->scriptsPending) {
            if (limit >= run->end) {
                Action_Corrupt(run);
                return LIST_CORRUPT;
            }
            ActionQueue* queue = run->queue;
            queue->actions[run->entry & queue->mask] = limit;
            return LIST_YIELD;
        }
    } else if (player->actionBudget < 0) {
        player->actionBudget = ACTION_BUDGET;
    }
    return LIST_CONTINUE;
}

// The actions of one list from the entry's position: the loop's own
// actions in place, every other through the operand table.
static ListEnd RunActions(ActionRun* run, bool mayYield)
{
    Player* player = run->player;
    ActionCtx* context = run->context;
    ActionQueue* queue = run->queue;
    const uint32_t slot = run->entry & queue->mask;
    const uint8_t* p = queue->actions[slot];
    const uint8_t* const base = run->base;
    const uint8_t* const end = run->end;
    // Only a purge changes the entry's clip (to null, which ends the list).
    Sprite* clip = queue->targets[slot];
    context->currentClip = clip;
    run->clip = clip;
    run->acting = context->targetSet ? context->setTargetClip : clip;
    run->skip = 0;
    if (p < base)
        goto corrupt;
    // p stays at or above base: it moves only to a record's end or to a
    // checked branch target.
    for (;;) {
        const uint8_t* body;
        const uint8_t* limit;
        uint32_t code;
        if (!ReadRecord(p, end, &code, &body, &limit))
            goto corrupt;
        if (code == 0)
            return LIST_DONE;

        // The loop's own actions change nothing but the stack and the
        // acting clip's variables: no clip goes, no call is made, no
        // player ends (but for memory running out in a variable's write).
        // No skip count is pending here: the general path steps over the
        // actions a WaitForFrame skips.
        switch (code) {
        case 0x96: {
            ListEnd how = PushItems(run, body, limit);
            if (how == LIST_CORRUPT)
                goto corrupt;
            if (how != LIST_CONTINUE)
                return how;
            break;
        }
        case 0x1C:
            if (!GetLentVariable(run))
                goto general;
            if (run->failed)
                return LIST_STOP;
            if (player->dead)
                return LIST_DONE;
            break;
        case 0x1D:
            if (!SetLentVariable(run))
                goto general;
            if (player->dead)
                return LIST_DONE;
            break;
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0E:
        case 0x0F: {
            ScriptValue* a;
            ScriptValue* b;
            if (!NumberPair(player, &a, &b))
                goto general;
            Num* x = &a->payload.number;
            const Num* y = &b->payload.number;
            if (code == 0x0A)
                Num_Add(x, y);
            else if (code == 0x0B)
                Num_Sub(x, y);
            else if (code == 0x0C)
                MultiplyInPlace(x, y);
            else
                SetBoolValue(a, code == 0x0E ? Num_Equals(y, x) : Num_Less(x, y));
            player->valueCount--;
            break;
        }
        case 0x50:
        case 0x51: {
            int32_t count = player->valueCount;
            if (count < 1 || !IsPlainNumber(&player->valueStack[count - 1]))
                goto general;
            Num one;
            Num_SetInt(&one, 1);
            Num* x = &player->valueStack[count - 1].payload.number;
            if (code == 0x50)
                Num_Add(x, &one);
            else
                Num_Sub(x, &one);
            break;
        }
        case 0x12: {
            int32_t count = player->valueCount;
            bool truth;
            if (count < 1 || !PlainTruth(&player->valueStack[count - 1], &truth))
                goto general;
            SetBoolValue(&player->valueStack[count - 1], !truth);
            break;
        }
        case 0x17: {
            // A value that owns nothing is dropped by the count alone.
            int32_t count = player->valueCount;
            if (count < 1)
                goto general;
            ScriptValue* top = &player->valueStack[count - 1];
            if (top->path || top->type == SCRIPT_STRING || top->type == SCRIPT_OBJECT)
                goto general;
            player->valueCount = count - 1;
            break;
        }
        case 0x9D: {
            int32_t count = player->valueCount;
            bool truth;
            if (count < 1 || !PlainTruth(&player->valueStack[count - 1], &truth))
                goto general;
            player->valueCount = count - 1;
            if (truth && !BranchFrom(run, body, &limit))
                goto corrupt;
            break;
        }
        case 0x99:
            if (!BranchFrom(run, body, &limit))
                goto corrupt;
            break;
        default:
            goto general;
        }
        if (--player->actionBudget < 0 || Player_AbortWordSet(player)) {
            ListEnd how = Checkpoint(run, mayYield, limit);
            if (how != LIST_CONTINUE)
                return how;
            if (player->stuck || player->dead)
                return LIST_DONE;
        }
        p = limit;
        continue;

    general:
        // Anything may happen now: the stack holds its own strings, and the
        // names found so far are forgotten afterwards.
        if (!Settle(run))
            return LIST_STOP;
        context->currentClip = clip;
        run->clip = clip;
        run->acting = context->targetSet ? context->setTargetClip : clip;
        run->body = body;
        run->limit = limit;
        if (run->skip > 0) {
            run->skip--;
        } else {
            uint32_t row = Action_OperandTable[code];
            int count = OperandCount(row);
            if (count && !PopOperands(run, row, count)) {
                FreeOperands(run, count);
                return LIST_STOP;
            }
            Action_Execute(run, (uint8_t)code);
            uint32_t kind = (row >> 12) & 7;
            if (kind)
                PushResult(run, kind);
            else if (run->result.type != SCRIPT_UNDEFINED || run->result.path)
                ScriptValue_Reset(&run->result);
            FreeOperands(run, count);
            ForgetNames(run);
            if (run->corrupt)
                return LIST_CORRUPT;
            if (run->failed)
                return LIST_STOP;
        }
        limit = run->limit;
        // The list's clip went away (removed, or its movie unloaded): its
        // data may be gone too, so nothing more is read.
        clip = queue->targets[slot];
        if (!queue->actions[slot] || !clip)
            return LIST_DONE;
        context->currentClip = clip;
        run->clip = clip;
        run->acting = context->targetSet ? context->setTargetClip : clip;
        if (--player->actionBudget < 0 || Player_AbortWordSet(player)) {
            ListEnd how = Checkpoint(run, mayYield, limit);
            if (how != LIST_CONTINUE)
                return how;
        }
        if (run->called)
            return LIST_CALL;
        if (player->stuck || player->dead)
            return LIST_DONE;
        p = limit;
        if (run->skip > 0) {
            if (!ReadRecord(p, end, &code, &body, &limit))
                goto corrupt;
            if (code == 0)
                return LIST_DONE;
            goto general;
        }
    }

corrupt:
    // The error goes out through the host: the stack holds its own
    // strings first.
    Settle(run);
    Action_Corrupt(run);
    return LIST_CORRUPT;
}

static ListEnd RunList(ActionRun* run, bool mayYield)
{
    ForgetNames(run);
    ListEnd how = RunActions(run, mayYield);
    // No lent string outlives the list: its data may go with its clip.
    if (!Settle(run) && how == LIST_DONE)
        how = LIST_STOP;
    return how;
}

// --- the run ---

static void PopContext(Player* player)
{
    ActionCtx* top = Action_CurrentContext(player);
    if (!top)
        return;
    SetTop(player, top->next);
    ActionCtx_Destroy(top, 1);
}

bool Action_RunQueue(Player* player, bool runNested, bool mayYield)
{
    if (player->dead)
        return true;
    Stage* stage = &player->stage;
    if (!Action_CurrentContext(player)) {
        if (!player->pendingEvents)
            player->reentryCount = 0;
        if (ActionQueue_Count(&stage->actionQueue) == 0) {
            player->scriptsPending = 0;
            return true;
        }
    }
    bool resuming = player->scriptsPending != 0;
    if (!resuming) {
        player->urlRequestsThisRun = 0;
        player->vibrateRequested = 0;
    }
    if (!player->started)
        return true;
    if (player->stuck) {
        ActionQueue_Clear(&stage->actionQueue, &stage->actionIndex);
        player->scriptsPending = 0;
        return true;
    }
    if (player->scriptDepth > 0) {
        if (!runNested)
            return true;
    } else {
        player->actionBudget = ACTION_BUDGET;
        player->timeCacheValid = 0;
        player->dateCacheValid = 0;
    }
    if (!Action_CurrentContext(player)) {
        ActionCtx* base = ActionCtx_New(player->hostContext);
        if (!base)
            return true;
        base->ownsQueue = 0;
        base->queue = &stage->actionQueue;
        SetTop(player, base);
    }
    ActionCtx* current = Action_CurrentContext(player);
    if (player->scriptDepth >= ACTION_MAX_CONTEXTS) {
        player->stuck = 1;
        PopContext(player);
        Player_RaiseError(player, PLAYER_ERR_INFINITE_LOOP);
        return true;
    }
    player->scriptDepth++;
    player->reentryCount++;
    ActionCtx* stopAt = current->next;

    ActionRun run;
    run.player = player;
    for (int i = 0; i < 3; ++i) {
        ScriptValue_Init(&run.values[i]);
        run.strings[i] = nullptr;
    }
    ScriptValue_Init(&run.result);
    run.corrupt = 0;
    run.failed = 0;
    run.lentFrom = NO_LENT_STRINGS;
    run.namesEra = 0;
    memset(run.names, 0, sizeof(run.names));

    bool yielded = false;
    bool keepTarget = false;
    while (!player->dead) {
        ActionCtx* context = Action_CurrentContext(player);
        if (!context || context == stopAt)
            break;
        ActionQueue* queue = context->queue;
        ListEnd how = LIST_DONE;
        while (queue && queue->head != queue->tail && !player->stuck && !player->dead) {
            uint32_t n = queue->head;
            const uint8_t* actions = queue->actions[n & queue->mask];
            Sprite* clip = queue->targets[n & queue->mask];
            if (!actions || !clip || !clip->movie) {
                queue->head = n + 1;
                continue;
            }
            context->currentClip = clip;
            context->swf4Mode = clip->movie->swfVersion <= 4;
            if (resuming) {
                resuming = false;
                player->scriptsPending = 0;
            } else if (!keepTarget) {
                context->targetSet = 0;
                context->setTargetClip = nullptr;
            }
            keepTarget = false;
            run.context = context;
            run.queue = queue;
            run.entry = n;
            run.base = Movie_Data(clip->movie);
            run.end = clip->movie->sprite.cursor.end;
            run.called = 0;
            how = RunList(&run, mayYield);
            if (how == LIST_YIELD || how == LIST_CALL)
                break;
            if (!player->stuck || how == LIST_CORRUPT)
                queue->head = n + 1;
            if (how != LIST_DONE)
                break;
        }
        if (how == LIST_YIELD) {
            yielded = true;
            break;
        }
        if (how == LIST_CORRUPT || how == LIST_STOP)
            break;
        if (how == LIST_CALL)
            continue;
        PopContext(player);
        keepTarget = true;
    }

    for (int i = 0; i < 3; ++i) {
        Heap_Delete(run.strings[i]);
        ScriptValue_Reset(&run.values[i]);
    }
    ScriptValue_Reset(&run.result);
    if (!yielded && player->scriptDepth == 1 && !player->dead) {
        Player_SyncTextFields(player);
        Player_SetCurrentEvent(player, 0, 0, 0);
    }
    if (!yielded)
        player->scriptsPending = 0;
    player->scriptDepth--;
    if (!yielded && !player->pendingEvents)
        player->reentryCount = 0;
    return !yielded;
}

bool Action_RunDriverQueue(Player* player)
{
    return Action_RunQueue(player, false, true);
}

bool Action_Swf4Mode(Player* player)
{
    ActionCtx* context = Action_CurrentContext(player);
    return context && context->swf4Mode;
}

void Action_ForgetContextClip(Player* player, Sprite* clip)
{
    for (ActionCtx* c = Action_CurrentContext(player); c; c = c->next) {
        if (c->currentClip == clip)
            c->currentClip = nullptr;
    }
}

// --- frame labels ---

// The start of the root frame carrying label (ignoring case), or null.
static const uint8_t* FindLabelFrame(Player* player, const char* label)
{
    MovieInstance* root = &player->root;
    const uint8_t* data = Movie_Data(root);
    void* cached = nullptr;
    if (data && StrHash_Get(&player->frameLabelCache, label, &cached) && cached)
        return data + ((uintptr_t)cached - 1);
    const uint8_t* p;
    const uint8_t* end;
    if (!TimelineBounds(&root->sprite, &p, &end))
        return nullptr;
    const uint8_t* frameStart = p;
    int32_t code = 0;
    const uint8_t* body = nullptr;
    while (NextTag(&p, end, &code, &body) && code != 0) {
        if (code == 1) {
            frameStart = p;
        } else if (code == 43) {
            // The label must end inside its tag.
            const uint8_t* stop = p;
            const uint8_t* q = body;
            while (q < stop && *q)
                ++q;
            if (q < stop && Str_CompareNoCase((const char*)body, label) == 0) {
                StrHash_Put(&player->frameLabelCache, (const char*)body,
                            (void*)(uintptr_t)(frameStart - data + 1));
                return frameStart;
            }
        }
    }
    return nullptr;
}

bool Player_RunFrameLabelActions(Player* player, const char* label)
{
    if (!player->started || player->stuck || !label)
        return false;
    ActionCtx* context = ActionCtx_New(player->hostContext);
    if (!context)
        return false;
    ActionQueue* queue = (ActionQueue*)Heap_New(sizeof(ActionQueue), player->hostContext->heap, 1);
    if (!queue) {
        ActionCtx_Destroy(context, 1);
        return false;
    }
    ActionQueue_Init(queue, player->hostContext);
    context->queue = queue;
    const uint8_t* frame = FindLabelFrame(player, label);
    if (!frame || player->dead) {
        ActionCtx_Destroy(context, 1);
        return false;
    }
    const uint8_t* start;
    const uint8_t* end;
    if (TimelineBounds(&player->root.sprite, &start, &end))
        QueueFrameFrom(queue, &player->root.sprite, frame, end);

    // A nested script: whatever runs now (a yielded run, a script that sent
    // the event) is set aside, and the label's actions never yield, so that
    // nothing of theirs is left behind for a later step.
    ActionCtx* savedTop = Action_CurrentContext(player);
    PlayerEvent* savedEvents = player->pendingEvents;
    uint8_t savedDraining = player->draining;
    int32_t savedBudget = player->actionBudget;
    int32_t savedUrls = player->urlRequestsThisRun;
    int32_t savedVibrate = player->vibrateRequested;
    int32_t savedDepth = player->scriptDepth;
    uint8_t savedPending = player->scriptsPending;
    uint32_t savedSliceStart = player->sliceStartTick;
    uint16_t savedReentry = player->reentryCount;
    // The label's own slice starts now: a host may send an event long after
    // the last step.
    player->sliceStartTick = Host_GetTickCount();
    player->reentryCount = 0;
    player->pendingEvents = nullptr;
    player->draining = 0;
    player->actionBudget = 0;
    player->urlRequestsThisRun = 0;
    player->vibrateRequested = 0;
    player->scriptDepth = 0;
    player->scriptsPending = 0;
    context->next = nullptr;
    SetTop(player, context);
    bool ok = Action_RunQueue(player, false, false);
    // Whatever the run left of its own stack goes.
    while (Action_CurrentContext(player))
        PopContext(player);
    SetTop(player, savedTop);
    player->pendingEvents = savedEvents;
    player->draining = savedDraining;
    player->actionBudget = savedBudget;
    player->urlRequestsThisRun = savedUrls;
    player->vibrateRequested = savedVibrate;
    player->scriptDepth = savedDepth;
    player->scriptsPending = savedPending;
    player->sliceStartTick = savedSliceStart;
    player->reentryCount = savedReentry;
    return ok;
}

bool Player_RunEventLabel(Player* player, const char* label)
{
    if (!label || Str_NCompareNoCase(label, "Event@", 6) != 0)
        return false;
    int32_t savedSerial = player->eventSerial;
    uint16_t savedType = player->currentEventType;
    uint16_t savedKey = player->currentEventKey;
    Player_SetCurrentEvent(player, 64, 0, 1);
    bool ok = Player_RunFrameLabelActions(player, label);
    player->eventSerial = savedSerial;
    player->currentEventType = savedType;
    player->currentEventKey = savedKey;
    return ok;
}
