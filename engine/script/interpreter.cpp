#include "script/interpreter.h"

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
    LIST_STOP      // a failed push or conversion: the run ends
};

static const uint16_t ACTION_PUSH = 0x96;
static const uint8_t ACTION_GET_VARIABLE = 0x1C;
static const uint8_t ACTION_SET_VARIABLE = 0x1D;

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
        if (char* text = run->strings[i]) {
            // A small block is kept for the next pushed string.
            if (!run->spare && Heap_ChunkSizeOfObject(text) <= HEAP_MAX_FAST)
                run->spare = text;
            else
                Heap_Delete(text);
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

// The arithmetic, comparison and branch actions on operands that need no
// conversion (numbers and booleans without a path) work on the stack in
// place, with the results the general path gives; false leaves the action
// to it.
static inline bool FastAction(ActionRun* run, uint8_t code)
{
    Player* player = run->player;
    int32_t count = player->valueCount;
    ScriptValue* stack = player->valueStack;
    switch (code) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0E:
    case 0x0F: {
        if (count < 2)
            return false;
        ScriptValue* b = &stack[count - 1];
        ScriptValue* a = &stack[count - 2];
        if (a->type != SCRIPT_NUMBER || b->type != SCRIPT_NUMBER || a->path || b->path)
            return false;
        Num* x = &a->payload.number;
        const Num* y = &b->payload.number;
        if (code == 0x0A) {
            Num_Add(x, y);
        } else if (code == 0x0B) {
            Num_Sub(x, y);
        } else if (code == 0x0C) {
            Num_Mul(x, y);
        } else {
            uint8_t flag = code == 0x0E ? Num_Equals(y, x) : Num_Less(x, y);
            a->type = SCRIPT_BOOLEAN;
            a->payload.words[0] = 0;
            a->payload.words[1] = 0;
            a->payload.boolean = flag;
        }
        player->valueCount = count - 1;
        return true;
    }
    case 0x12: {
        bool truth;
        if (count < 1 || !PlainTruth(&stack[count - 1], &truth))
            return false;
        ScriptValue* top = &stack[count - 1];
        top->type = SCRIPT_BOOLEAN;
        top->payload.words[0] = 0;
        top->payload.words[1] = 0;
        top->payload.boolean = !truth;
        return true;
    }
    case 0x9D: {
        bool truth;
        if (count < 1 || !PlainTruth(&stack[count - 1], &truth))
            return false;
        player->valueCount = count - 1;
        if (truth)
            Action_Branch(run);
        return true;
    }
    case 0x99:
        Action_Branch(run);
        return true;
    default:
        return false;
    }
}

// A name a Push left for the next action goes on the stack; false (the
// run then stops) when that fails.
static inline bool PushPending(ActionRun* run)
{
    if (!run->pendingName)
        return true;
    if (Action_PushPendingName(run))
        return true;
    run->failed = 1;
    return false;
}

static inline ListEnd Leave(ActionRun* run, ListEnd how)
{
    if (!PushPending(run) && how == LIST_DONE)
        return LIST_STOP;
    return how;
}

static ListEnd RunList(ActionRun* run, bool mayYield)
{
    Player* player = run->player;
    ActionCtx* context = run->context;
    ActionQueue* queue = run->queue;
    const uint32_t n = run->entry;
    const uint8_t* p = queue->actions[n & queue->mask];
    const uint8_t* const end = run->end;
    // Only a purge changes the entry's clip (to null, which ends the list).
    Sprite* clip = queue->targets[n & queue->mask];
    bool nameRead = false;
    bool settled = false;
    run->skip = 0;
    for (;;) {
        bool stackOnly = false;
        if (nameRead) {
            // The GetVariable after a Push that left its name: the Push
            // checked that it lies inside the data, and nothing the
            // prologue sets has changed since.
            nameRead = false;
            run->body = run->limit = p + 1;
            const char* name = run->pendingName;
            run->pendingName = nullptr;
            // The clip's own variable read touches the stack alone.
            stackOnly = Action_GetVariable(run, name);
            PushResult(run, 4);
            if (run->failed)
                return LIST_STOP;
        } else {
            if (p < run->base || p >= end) {
                Action_Corrupt(run);
                return Leave(run, LIST_CORRUPT);
            }
            uint8_t code = *p;
            if (code == 0)
                return Leave(run, LIST_DONE);
            if (code >= 0x80) {
                if (end - p < 3) {
                    Action_Corrupt(run);
                    return Leave(run, LIST_CORRUPT);
                }
                uint32_t length = (uint32_t)p[1] | ((uint32_t)p[2] << 8);
                run->body = p + 3;
                if ((uint32_t)(end - run->body) < length) {
                    Action_Corrupt(run);
                    return Leave(run, LIST_CORRUPT);
                }
                run->limit = run->body + length;
            } else {
                run->body = run->limit = p + 1;
            }
            // After an action on the stack alone the clips are as they were
            // and no skip count is pending.
            if (!settled) {
                context->currentClip = clip;
                run->clip = clip;
                run->acting = context->targetSet ? context->setTargetClip : clip;
            }

            if (!settled && run->skip > 0) {
                run->skip--;
            } else if (code == ACTION_PUSH) {
                if (!PushPending(run))
                    return LIST_STOP;
                // Only a Push whose next action reads a variable may leave
                // its name where it is.
                run->deferName = run->limit < end && *run->limit == ACTION_GET_VARIABLE;
                Action_Push(run);
                run->deferName = 0;
                if (run->corrupt)
                    return Leave(run, LIST_CORRUPT);
                if (run->failed)
                    return Leave(run, LIST_STOP);
                nameRead = run->pendingName != nullptr;
                stackOnly = true;
            } else if (!run->pendingName && FastAction(run, code)) {
                if (run->corrupt)
                    return LIST_CORRUPT;
                stackOnly = true;
            } else if (code == ACTION_SET_VARIABLE && !run->pendingName && Action_SetPlainVariable(run)) {
                if (run->failed)
                    return LIST_STOP;
            } else {
                if (!PushPending(run))
                    return LIST_STOP;
                uint32_t row = Action_OperandTable[code];
                int count = OperandCount(row);
                if (count && !PopOperands(run, row, count)) {
                    FreeOperands(run, count);
                    return LIST_STOP;
                }
                Action_Execute(run, code);
                uint32_t kind = (row >> 12) & 7;
                if (kind)
                    PushResult(run, kind);
                else if (run->result.type != SCRIPT_UNDEFINED || run->result.path)
                    ScriptValue_Reset(&run->result);
                FreeOperands(run, count);
                if (run->corrupt)
                    return LIST_CORRUPT;
                if (run->failed)
                    return LIST_STOP;
            }
        }
        // The list's clip went away (removed, or its movie unloaded): its
        // data may be gone too, so nothing more is read. A Push or an
        // action on the stack alone removes nothing, calls nothing and
        // ends no player.
        if (!stackOnly) {
            uint32_t slot = n & queue->mask;
            clip = queue->targets[slot];
            if (!queue->actions[slot] || !clip)
                return Leave(run, LIST_DONE);
        }

        if (--player->actionBudget < 0 || Player_AbortWordSet(player)) {
            // The run may stop here: what the Push left goes on the stack,
            // and its GetVariable runs as any other action.
            stackOnly = false;
            nameRead = false;
            if (!PushPending(run))
                return LIST_STOP;
            if (player->scriptDepth == 1 && !run->called && run->skip == 0) {
                player->actionBudget = ACTION_BUDGET;
                // The abort word marks the step aborted, as every long job
                // that it interrupts does.
                bool abort = mayYield && Player_CheckAbortWord(player, 1);
                Action_Watchdog(player, mayYield);
                if (mayYield && abort)
                    player->scriptsPending = 1;
                if (mayYield && player->scriptsPending) {
                    if (run->limit >= end) {
                        Action_Corrupt(run);
                        return LIST_CORRUPT;
                    }
                    queue->actions[n & queue->mask] = run->limit;
                    return LIST_YIELD;
                }
            } else if (player->actionBudget < 0) {
                player->actionBudget = ACTION_BUDGET;
            }
        }
        if (!stackOnly) {
            if (run->called)
                return Leave(run, LIST_CALL);
            if (player->stuck || player->dead)
                return Leave(run, LIST_DONE);
        }
        settled = stackOnly;
        p = run->limit;
    }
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
        stage->actionQueue.head = 0;
        stage->actionQueue.tail = 0;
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
    run.pendingName = nullptr;
    run.deferName = 0;
    run.spare = nullptr;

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
    Heap_Delete(run.spare);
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
