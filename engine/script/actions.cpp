// The action set: what each action code does once the interpreter loop has
// popped and converted its operands (operands by slot: slot 0 was the top of
// the stack, so a binary operator computes slot 1 op slot 0).
#include "script/actions.h"

#include <string.h>

#include "core/driver_hooks.h"
#include "core/heap.h"
#include "core/host_context.h"
#include "core/play_control.h"
#include "core/player.h"
#include "core/player_error.h"
#include "core/player_levels.h"
#include "core/url_request.h"
#include "host_table.h"
#include "input/text_ops.h"
#include "script/action_ctx.h"
#include "script/conversions.h"
#include "script/forms.h"
#include "script/fscommand2.h"
#include "script/interpreter.h"
#include "script/paths.h"
#include "script/properties.h"
#include "script/random.h"
#include "script/str.h"
#include "script/strbuf.h"
#include "script/text_chars.h"
#include "script/value_stack.h"
#include "script/var_access.h"
#include "script/variables.h"
#include "swf/display.h"
#include "swf/movie.h"
#include "swf/sprite.h"
#include "swf/stage.h"
#include "swf/stage_actions.h"

static EngineHeap* RunHeap(ActionRun* run)
{
    return run->player->hostContext->heap;
}

// --- record fields, bounded by the record's end ---

static bool ReadU8(ActionRun* run, const uint8_t** p, uint32_t* out)
{
    // The space left is tested before the byte is touched, and the cursor moves only on success.
    // On failure the run is marked corrupt here, so callers simply return.
    if (run->limit - *p < 1) {
        Action_Corrupt(run);
        return false;
    }
    *out = **p;
    *p += 1;
    return true;
}

// Low byte first: the bytes 0x34 0x12 give 0x1234. One leftover byte counts as corrupt, and the
// cursor then stays where it was.
static bool ReadU16(ActionRun* run, const uint8_t** p, uint32_t* out)
{
    if (run->limit - *p < 2) {
        Action_Corrupt(run);
        return false;
    }
    *out = (uint32_t)(*p)[0] | ((uint32_t)(*p)[1] << 8);
    *p += 2;
    return true;
}

// A zero-terminated string that ends inside the record.
static const char* ReadString(ActionRun* run, const uint8_t** p)
{
    const uint8_t* q = *p;
    while (q < run->limit && *q)
        ++q;
    // Reaching the limit means no terminator was found inside the record. An empty string is still
    // valid, since its zero byte lies before the limit.
    if (q >= run->limit) {
        Action_Corrupt(run);
        return nullptr;
    }
    // The result points into the record itself and is not a copy, so it must not be freed, and
    // whoever keeps it longer has to duplicate it, as DoGetUrl does.
    const char* text = (const char*)*p;
    *p = q + 1;
    return text;
}

// --- clips ---

// An empty target is the acting clip, any other names a clip from it.
static Sprite* ResolveTarget(ActionRun* run, const char* target)
{
    // The result can be null on both paths: there may be no acting clip, or the path may name
    // nothing. Callers have to check.
    if (!target || !target[0])
        return run->acting;
    return Path_ResolveFromClip(run->player, run->acting, target);
}

// Null at any step of the chain (clip, its node, the node's parent) gives null rather than a
// crash.
static Sprite* ParentSprite(Sprite* clip)
{
    DisplayNode* node = clip ? clip->node : nullptr;
    DisplayNode* parent = node ? node->parent : nullptr;
    return parent ? (Sprite*)parent->object : nullptr;
}

// A level is a clip whose node hangs directly from the stage's root node. The clip must not be
// null here; callers test it first.
static bool IsLevel(Player* player, Sprite* clip)
{
    return clip->node && clip->node->parent == &player->stage.rootNode;
}

static void DuplicateClip(Player* player, Sprite* clip, const char* name, int32_t depth)
{
    // Levels are left alone: the copy is made by the parent sprite, and above a level there is
    // only the stage's root node.
    if (!clip || !clip->node || IsLevel(player, clip))
        return;
    Sprite* parent = ParentSprite(clip);
    if (parent)
        Sprite_DuplicateChild(parent, clip->node, name, depth);
}

// Levels and nested clips leave by different routes: a level is removed by number, which is its
// node's depth, and any other clip is unloaded by its parent sprite. The clip itself must not be
// null, but one without a node is ignored.
static void RemoveClip(Player* player, Sprite* clip, bool keep)
{
    if (!clip->node)
        return;
    if (IsLevel(player, clip)) {
        Player_RemoveLevel(player, clip->node->depth);
        return;
    }
    Sprite* parent = ParentSprite(clip);
    if (parent)
        Sprite_UnloadChild(parent, clip->node, keep);
}

// New string: the clip's slash path with the root's "/" as "_level0".
static char* CallerPath(Player* player, Sprite* clip)
{
    char* path = Path_GetClipPath(player, clip, '/');
    // Only the exact path "/" is replaced; a path such as "/a/b" is returned as it is. The caller
    // owns the string either way and frees it or hands it on.
    if (path && path[0] == '/' && path[1] == 0) {
        Heap_Delete(path);
        path = Str_Dup(player->hostContext->heap, "_level0");
    }
    return path;
}

static bool ExtendedHost(Player* player)
{
    return (player->hostContext->coreFlags & PLAYER_CORE_EXTENDED_HOST) != 0;
}

// Does nothing unless the extended host flag is set. Otherwise the target clip's _movieClipLoaded
// variable becomes "false" when the request is made, before it is queued, so a script can tell
// that the new content is still to come.
static void MarkClipNotLoaded(ActionRun* run, const char* target)
{
    if (!ExtendedHost(run->player))
        return;
    Sprite* clip = ResolveTarget(run, target);
    if (clip)
        ScriptObject_SetVariableString(&clip->variables, "_movieClipLoaded", "false", false);
}

// Settles who owns the request's strings: once the player accepts the request the caller must not
// touch them again, and if it refuses, all five are freed here.
static void QueueRequest(Player* player, UrlRequest* request)
{
    if (!Player_QueueUrlRequest(player, request)) {
        Heap_Delete(request->url);
        Heap_Delete(request->target);
        Heap_Delete(request->data);
        Heap_Delete(request->data2);
        Heap_Delete(request->callerPath);
    }
}

static void InitRequest(UrlRequest* request)
{
    // Clears every field, so strings that an action never sets are null when QueueRequest frees
    // the whole set.
    memset(request, 0, sizeof(*request));
}

// --- the actions with record data ---

static void DoGetUrl(ActionRun* run)
{
    Player* player = run->player;
    const uint8_t* p = run->body;
    const char* url = ReadString(run, &p);
    // The second string is read only if the first was good, so one null test on target covers both
    // failures.
    const char* target = url ? ReadString(run, &p) : nullptr;
    if (!target)
        return;
    EngineHeap* heap = RunHeap(run);
    UrlRequest request;
    InitRequest(&request);
    request.url = Str_Dup(heap, url);
    request.target = Str_Dup(heap, target);
    MarkClipNotLoaded(run, target);
    // The caller's path is attached only for an FSCommand: address and only if there is an acting
    // clip; other requests leave it null.
    if (Str_SkipPrefixNoCase(url, "FSCommand:") && run->acting)
        request.callerPath = CallerPath(player, run->acting);
    QueueRequest(player, &request);
}

static bool UrlIsHostOnly(const char* text)
{
    const char* c = text;
    for (; *c; ++c) {
        if (c[0] == ':' && c[1] == '/' && c[2] == '/')
            break;
    }
    if (!*c)
        return false;
    return !Str_FindChar(c + 3, '/');
}

static bool UrlIsMailto(const char* text)
{
    // Leading blanks and control bytes are skipped. The cast to unsigned keeps bytes of 128 and up
    // from comparing as negative and being skipped too.
    while (*text && (uint8_t)*text <= 32)
        ++text;
    const char* colon = Str_FindChar(text, ':');
    // The first colon must sit at index 6, right after the word, so "MailTo:x" matches and
    // "xmailto:x" does not.
    return colon && colon - text == 6 && Str_NCompareNoCase(text, "mailto", 6) == 0;
}

// Works in two stages: first the target is turned into an absolute name and the clip flag is
// cleared where that name is a level, then the acting clip's variables are put in the URL (method
// 1) or in separate data (method 2). Everything the request holds is a fresh allocation that
// QueueRequest either passes on or frees.
static void DoGetUrl2(ActionRun* run)
{
    Player* player = run->player;
    const uint8_t* p = run->body;
    uint32_t flags = 0;
    if (!ReadU8(run, &p, &flags))
        return;
    const char* target = run->strings[0];
    const char* url = run->strings[1];
    if (!url || !target)
        return;
    // These addresses end the action before anything is allocated or the target clip is marked, so
    // no request is queued for them.
    if (Str_SkipPrefixNoCase(url, "Print:") || Str_SkipPrefixNoCase(url, "PrintAsBitmap:"))
        return;
    EngineHeap* heap = RunHeap(run);
    MarkClipNotLoaded(run, target);
    char* finalTarget = nullptr;
    if (flags & URL_REQUEST_TARGET_CLIP) {
        Sprite* clip = ResolveTarget(run, target);
        // A target that already names a level keeps its own text and loses the clip flag, even if
        // no clip was found for it. That is why this test comes before the one for a missing clip.
        if (Path_ParseLevelNumber(target, false) != PATH_NO_LEVEL) {
            flags &= ~URL_REQUEST_TARGET_CLIP;
            finalTarget = Str_Dup(heap, target);
        } else if (target[0] == '/' && target[1] == 0) {
            flags &= ~URL_REQUEST_TARGET_CLIP;
            MovieInstance* movie = clip ? clip->movie : nullptr;
            // For "/" the movie decides: a clip of the player's root movie becomes "_level0",
            // while one that belongs to another loaded movie gets its full path from the player.
            if (movie && movie != &player->root && clip)
                finalTarget = Path_GetClipPath(player, clip, '/');
            else
                finalTarget = Str_Dup(heap, "_level0");
        } else if (!clip) {
            // Nothing has been allocated for the request at this point, so the plain return leaks
            // nothing.
            Player_RaiseError(player, PLAYER_ERR_SCRIPT_PROCESSING);
            return;
        } else {
            finalTarget = Path_GetClipPath(player, clip, '/');
            // The resolved path can itself turn out to be the root or a level although the script
            // wrote a relative path, so both cases are checked again on the result and the clip
            // flag is cleared to match.
            if (finalTarget && finalTarget[0] == '/' && finalTarget[1] == 0) {
                Heap_Delete(finalTarget);
                finalTarget = Str_Dup(heap, "_level0");
                flags &= ~URL_REQUEST_TARGET_CLIP;
            } else if (finalTarget && Path_ParseLevelNumber(finalTarget, false) != PATH_NO_LEVEL) {
                flags &= ~URL_REQUEST_TARGET_CLIP;
            }
        }
    } else {
        finalTarget = Str_Dup(heap, target);
    }

    UrlRequest request;
    InitRequest(&request);
    // Taken only now because the branches above may have cleared the clip flag; setting it earlier
    // would queue the old value.
    request.flags = (uint16_t)flags;
    request.target = finalTarget;
    uint32_t method = flags & URL_REQUEST_METHOD_MASK;
    Sprite* acting = run->acting;
    if (method == 1) {
        StrBuf buffer;
        StrBuf_Init(&buffer, 5);
        bool ok = StrBuf_Set(&buffer, heap, url);
        if (ok && acting && acting->variables.first) {
            if (UrlIsHostOnly(url))
                ok = StrBuf_AppendChar(&buffer, heap, '/');
            StrBuf form;
            StrBuf_Init(&form, 5);
            if (ok && Var_EncodeForm(player, &form, acting->variables.first) && form.length > 0)
                ok = StrBuf_AppendChar(&buffer, heap, '?') && StrBuf_AppendBuf(&buffer, heap, &form);
            // The form is scratch space and is released whether or not it was appended; its text
            // has been copied into the URL buffer by then.
            Heap_Delete(form.data);
        }
        // On success the request takes over the buffer's storage, so it is freed here only when
        // building it failed.
        request.url = ok ? buffer.data : nullptr;
        if (!ok)
            Heap_Delete(buffer.data);
    } else {
        request.url = Str_Dup(heap, url);
        if (method == 2 && acting) {
            StrBuf form;
            StrBuf_Init(&form, 5);
            StrBuf_Set(&form, heap, "");
            if (acting->variables.first)
                Var_EncodeForm(player, &form, acting->variables.first);
            request.data = form.data;
        }
    }
    // Mail addresses carry no separate data, so a form built for method 2 is dropped. With method
    // 1 the variables are already part of the URL and stay there.
    if (request.url && UrlIsMailto(request.url)) {
        Heap_Delete(request.data);
        request.data = nullptr;
    }
    // Without a URL nothing is queued. The target and the data are the only fields that can have
    // been filled by now, so freeing these two is enough.
    if (!request.url) {
        Heap_Delete(request.target);
        Heap_Delete(request.data);
        return;
    }
    QueueRequest(player, &request);
}

// Moves run->limit, which is where the next record starts, so a jump is just a new limit. The
// caller decides whether to jump: 0x99 does so always, 0x9D only when its operand is true.
void Action_Branch(ActionRun* run)
{
    const uint8_t* p = run->body;
    uint32_t offset = 0;
    if (!ReadU16(run, &p, &offset))
        return;
    // The offset is signed and counts from the end of this record. With the record ending at 30,
    // the bytes 0xF6 0xFF read as 0xFFF6, which is -10, and the next record starts at 20.
    int32_t delta = (int16_t)offset;
    int64_t target = (run->limit - run->base) + delta;
    // The target is checked as an offset in 64 bits before any pointer is formed. The very end of
    // the list is allowed; one byte before the start or past the end is corrupt.
    if (target < 0 || target > run->end - run->base) {
        Action_Corrupt(run);
        return;
    }
    run->limit = run->base + target;
}

// Functions are not run or stored. The name and the parameter names are read only to reach the
// body length behind them, and then the body is stepped over.
static void DoDefineFunction(ActionRun* run)
{
    const uint8_t* p = run->body;
    uint32_t count = 0, length = 0;
    if (!ReadString(run, &p) || !ReadU16(run, &p, &count))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadString(run, &p))
            return;
    }
    if (!ReadU16(run, &p, &length))
        return;
    // Here limit is the first byte of the body, so the bytes from there to the list's end must
    // cover it. Otherwise the next record would start outside the list.
    if ((uint32_t)(run->end - run->limit) < length) {
        Action_Corrupt(run);
        return;
    }
    run->limit += length;
}

static void DoSetTarget(ActionRun* run, const char* path)
{
    ActionCtx* context = run->context;
    if (path && path[0]) {
        // Set even when the path leads nowhere, so a failed lookup (1 with a null clip) stays
        // distinct from no target at all (0).
        context->targetSet = 1;
        // Resolved from the clip that owns the list, not from the acting clip, so a second
        // SetTarget does not start from the first one's target.
        context->setTargetClip = Path_ResolveFromClip(run->player, run->clip, path);
    } else {
        context->targetSet = 0;
        context->setTargetClip = nullptr;
    }
}

static bool FewerFramesLoaded(Sprite* clip, int32_t frame)
{
    MovieInstance* movie = clip->movie;
    // A fully loaded movie, or a clip without one, never counts as short of frames, so the waiting
    // actions skip nothing then.
    if (!movie || movie->loadedFrames >= MOVIE_ALL_FRAMES_LOADED)
        return false;
    return movie->loadedFrames < frame;
}

// Does not run the frame's actions itself. It queues them in a new context, pushes that on the
// stack and sets run->called, leaving a place in the caller's queue entry from which the calling
// list can go on.
static void DoCall(ActionRun* run)
{
    Player* player = run->player;
    Sprite* clip = run->acting;
    int32_t frame = 0;
    if (!Path_ResolveFrame(player, run->strings[0], &clip, &frame))
        return;
    int32_t depth = 0;
    // Counts the whole chain from the current context down, so the cap covers nested contexts of
    // every origin and not just Calls.
    for (ActionCtx* c = Action_CurrentContext(player); c; c = c->next)
        depth++;
    if (depth >= ACTION_MAX_CONTEXTS) {
        // A Call that keeps calling: the calls made so far are dropped and
        // the calling list ends; other scripts go on.
        Player_RaiseError(player, PLAYER_ERR_INFINITE_LOOP);
        // Entry numbers are masked into the queue's arrays: with a mask of 15, entry 18 is slot 2.
        // Emptying both halves of the slot is what drops the rest of the calling list.
        run->queue->actions[run->entry & run->queue->mask] = nullptr;
        run->queue->targets[run->entry & run->queue->mask] = nullptr;
        return;
    }
    ActionCtx* context = ActionCtx_New(player->hostContext);
    if (!context)
        return;
    ActionQueue* queue = (ActionQueue*)Heap_New(sizeof(ActionQueue), RunHeap(run), 1);
    if (!queue) {
        ActionCtx_Destroy(context, 1);
        return;
    }
    ActionQueue_Init(queue, player->hostContext);
    context->queue = queue;
    // At least one byte must follow the Call, since the address stored below has to be a place
    // inside the list. Destroying the context also destroys the queue just attached to it.
    if (run->limit >= run->end) {
        ActionCtx_Destroy(context, 1);
        Action_Corrupt(run);
        return;
    }
    // Overwrites the running entry with the address just after this record. It is done only after
    // every failure exit, so a Call that fails leaves the entry untouched.
    run->queue->actions[run->entry & run->queue->mask] = run->limit;
    Action_QueueFrameOn(queue, clip, frame);
    context->next = Action_CurrentContext(player);
    // The link below is set before the context becomes the top, so the chain is whole as soon as
    // the stage can see it.
    player->stage.nestedQueues = context;
    run->called = 1;
}

static void DoFsCommand2(ActionRun* run)
{
    Player* player = run->player;
    int32_t count = Num_IntPart(&run->numbers[0]);
    // The count includes the command's name, so anything below 1 names no command; the stack is
    // left alone.
    if (count < 1)
        return;
    EngineHeap* heap = RunHeap(run);
    FsCommand2Call call;
    memset(&call, 0, sizeof(call));
    // Never more arguments than values on the stack.
    int32_t available = player->valueCount > 0 ? player->valueCount - 1 : 0;
    int32_t argCount = count - 1;
    // With a count of 3 but only two values on the stack, the name takes one, available is 1, and
    // the command gets one argument instead of two.
    if (argCount > available)
        argCount = available;
    // argCount is stored in 16 bits, so a larger value would wrap and disagree with the number of
    // pointers allocated.
    if (argCount > 0xFFFF)
        argCount = 0xFFFF;
    // The name lies on top, so it has to be popped before the arguments; args[0] is then the value
    // just beneath it.
    call.name = ValueStack_PopString(player);
    call.argCount = (uint16_t)argCount;
    call.resultCapacity = FSCMD2_RESULT_SIZE;
    // Room for at least one pointer is requested, so a null here means failure and not a command
    // without arguments.
    call.args = (char**)Heap_New((uint32_t)(argCount > 0 ? argCount : 1) * sizeof(char*), heap, 1);
    call.result = (char*)Heap_New(FSCMD2_RESULT_SIZE, heap, 1);
    bool ok = call.name && call.args && call.result;
    if (call.args) {
        for (int32_t i = 0; i < argCount; ++i) {
            call.args[i] = ValueStack_PopString(player);
            // Popping goes on after a failed conversion, so the values belonging to this command
            // still leave the stack.
            ok = ok && call.args[i];
        }
    }
    if (ok) {
        call.result[0] = 0;
        call.target = run->acting;
        call.targetPath = run->acting ? CallerPath(player, run->acting) : Str_Dup(heap, "_level0");
        // Hands the command the event being handled, as its serial, type and key are at this
        // moment.
        HostEventRecord event = {player->eventSerial, player->currentEventType, player->currentEventKey};
        int32_t answer = FsCmd_RunCommand2(player, &call, &event);
        ScriptValue_SetInt(&run->result, answer);
    }
    if (call.args) {
        for (int32_t i = 0; i < argCount; ++i)
            Heap_Delete(call.args[i]);
    }
    // Reached on success and on failure alike. The memset above left targetPath null if the
    // command never ran.
    Heap_Delete(call.args);
    Heap_Delete(call.result);
    Heap_Delete(call.name);
    Heap_Delete(call.targetPath);
}

void Action_GetVariable(ActionRun* run, const char* name)
{
    // A plain name found on the clip is copied without its path: no action
    // reads the path of a value on the stack.
    Sprite* acting = run->acting;
    ScriptValue* result = &run->result;
    uint32_t hash = 0;
    if (acting && Action_IsPlainName(name, &hash)) {
        // The hash worked out while checking for a plain name is reused here, so the name is
        // hashed once.
        VarEntry* entry = ScriptObject_FindHashedVariable(&acting->variables, name, hash);
        if (entry) {
            // The plain copy is tried first, and the full copy, which is given the heap, runs only
            // if that declines. If both fail the run is marked failed.
            if (!ScriptValue_CopyPlain(result, &entry->value) &&
                !ScriptValue_Copy(result, RunHeap(run), &entry->value, false))
                run->failed = 1;
            return;
        }
    }
    // A name that cannot be found is not an error: the result is reset and the script goes on.
    if (!Var_Get(run->player, acting, name, result, nullptr))
        ScriptValue_Reset(result);
}

static void SetNumberResult(ActionRun* run, const Num* number)
{
    ScriptValue_SetNumber(&run->result, number);
}

// Null text, as when a copy could not be made, marks the run failed and leaves the result as it
// was.
static void SetStringResult(ActionRun* run, char* text)
{
    if (!text) {
        run->failed = 1;
        return;
    }
    ScriptValue_SetString(&run->result, RunHeap(run), text, false);
}

// Operands arrive already converted in the slots of run, and a value to be pushed is left in
// run->result. Changes of flow also go through run: limit, skip and called. Nothing here pops the
// stack except DoFsCommand2, whose argument count is known only at run time.
void Action_Execute(ActionRun* run, uint8_t code)
{
    Player* player = run->player;
    Sprite* acting = run->acting;
    ScriptValue* result = &run->result;
    Num* a = &run->numbers[1];
    Num* b = &run->numbers[0];
    uint32_t hash = 0;
    switch (code) {
    case 0x04:
        if (acting)
            Sprite_GotoAndStop(acting, acting->currentFrame + 1);
        break;
    case 0x05:
        if (acting)
            Sprite_GotoAndStop(acting, acting->currentFrame - 1);
        break;
    case 0x06:
        if (acting)
            Sprite_Play(acting, false);
        break;
    case 0x07:
        if (acting)
            Sprite_Stop(acting);
        break;
    case 0x08:
        // A switch between two settings: quality 1 becomes 0, and every other value becomes 1.
        Player_ApplyQuality(player, player->quality == 1 ? 0 : 1);
        break;
    case 0x09:
        if (player->driverHooks->stopAllSounds)
            player->driverHooks->stopAllSounds(player);
        break;
    case 0x0A: {
        Num sum = *a;
        Num_Add(&sum, b);
        SetNumberResult(run, &sum);
        break;
    }
    case 0x0B: {
        Num difference = *a;
        Num_Sub(&difference, b);
        SetNumberResult(run, &difference);
        break;
    }
    case 0x0C: {
        Num product = *a;
        Num_Mul(&product, b);
        SetNumberResult(run, &product);
        break;
    }
    case 0x0D:
        // Only SWF 4 and older get the error text; in newer movies a zero divisor goes on to
        // Num_DivInPlace like any other.
        if (Num_IsZero(b) && Script_Swf4Mode(player)) {
            SetStringResult(run, Str_Dup(RunHeap(run), "#ERROR#"));
        } else {
            Num quotient = *a;
            Num_DivInPlace(&quotient, b);
            SetNumberResult(run, &quotient);
        }
        break;
    case 0x0E:
        ScriptValue_SetBool(result, Num_Equals(b, a));
        break;
    case 0x0F:
        ScriptValue_SetBool(result, Num_Less(a, b));
        break;
    case 0x10:
        ScriptValue_SetBool(result, run->bools[1] && run->bools[0]);
        break;
    case 0x11:
        ScriptValue_SetBool(result, run->bools[1] || run->bools[0]);
        break;
    case 0x12:
        ScriptValue_SetBool(result, !run->bools[0]);
        break;
    case 0x13:
        ScriptValue_SetBool(result, Str_Compare(run->strings[0], run->strings[1]) == 0);
        break;
    case 0x29:
        ScriptValue_SetBool(result, Str_Compare(run->strings[1], run->strings[0]) < 0);
        break;
    case 0x14:
        ScriptValue_SetInt(result, Str_Length(run->strings[0]));
        break;
    case 0x31:
        ScriptValue_SetInt(result, Text_CountChars(player, run->strings[0], true));
        break;
    case 0x15:
    case 0x35:
        // Scripts count the start from 1 and the helper from 0, so a start of 1 becomes 0. The
        // subtraction is done in 64 bits and clamped, because the smallest 32-bit value less 1
        // would overflow. The last argument tells the two codes apart.
        SetStringResult(run, Text_Substring(player, RunHeap(run), run->strings[2],
                                            (int32_t)((int64_t)Num_IntPart(&run->numbers[1]) - 1 < INT32_MIN
                                                          ? INT32_MIN
                                                          : (int64_t)Num_IntPart(&run->numbers[1]) - 1),
                                            Num_IntPart(&run->numbers[0]), code == 0x35));
        break;
    case 0x17:
        break;
    case 0x18: {
        Num whole;
        // Clears the low 32 bits of the representation, so the part below is cut off and not
        // rounded.
        Num_SetBits(&whole, Num_Bits(b) & 0xFFFFFFFF00000000ull);
        // The infinities stay what they are.
        SetNumberResult(run, Num_InfinityKind(b) ? b : &whole);
        break;
    }
    case 0x1C:
        Action_GetVariable(run, run->strings[0]);
        break;
    case 0x1D:
        // A plain name is the acting clip's own variable, as the path
        // resolution would find.
        if (acting && Action_IsPlainName(run->strings[1], &hash))
            ScriptObject_SetHashedVariable(&acting->variables, run->strings[1], hash, &run->values[0], true, 0);
        else
            Var_Set(player, acting, run->strings[1], &run->values[0], true);
        break;
    case 0x20:
        DoSetTarget(run, run->strings[0]);
        break;
    case 0x8B: {
        const uint8_t* p = run->body;
        const char* path = ReadString(run, &p);
        if (path)
            DoSetTarget(run, path);
        break;
    }
    case 0x21:
        SetStringResult(run, Str_ConcatNew(RunHeap(run), run->strings[1], run->strings[0]));
        break;
    case 0x22: {
        Sprite* clip = ResolveTarget(run, run->strings[1]);
        // A missing clip raises an error, while a property that cannot be read on an existing clip
        // just gives a reset value.
        if (!clip)
            Player_RaiseError(player, PLAYER_ERR_SCRIPT_PROCESSING);
        else if (!Prop_Get(player, clip, Num_IntPart(&run->numbers[0]), result))
            ScriptValue_Reset(result);
        break;
    }
    case 0x23:
        Prop_SetFromValue(player, ResolveTarget(run, run->strings[2]), Num_IntPart(&run->numbers[1]),
                          &run->values[0]);
        break;
    case 0x24: {
        int32_t depth = Num_IntPart(&run->numbers[0]);
        // A negative depth makes the whole action a no-op, without an error.
        if (depth >= 0)
            DuplicateClip(player, ResolveTarget(run, run->strings[2]), run->strings[1], depth);
        break;
    }
    case 0x25: {
        Sprite* clip = ResolveTarget(run, run->strings[0]);
        // Both bounds are included: a clip at depth 0x4000 can be removed, one at 0x3FFF is
        // silently kept.
        if (clip && clip->node && clip->node->depth >= 0x4000 && clip->node->depth <= 0x103FFF)
            RemoveClip(player, clip, false);
        break;
    }
    case 0x26:
    case 0x27:
        break;
    case 0x2D:
        DoFsCommand2(run);
        break;
    case 0x30:
        ScriptValue_SetInt(result, Random_Int(Num_IntPart(b), &player->hostContext->randomState, Host_GetTickCount));
        break;
    case 0x32:
        // The cast keeps the code positive: byte 0xE9 gives 233, not -23. An empty string gives 0.
        ScriptValue_SetInt(result, (uint8_t)run->strings[0][0]);
        break;
    case 0x36: {
        const uint8_t* text = (const uint8_t*)run->strings[0];
        // The second byte is tested as well, so a lead byte at the very end of the string is
        // returned alone. A full pair such as 0x82 0xA0 gives 130 * 256 + 160 = 33440.
        if (text[0] && text[1] && Text_IsMultiByte(player) && Text_IsLeadByte(player, text[0]))
            ScriptValue_SetInt(result, text[0] * 256 + text[1]);
        else
            ScriptValue_SetInt(result, text[0]);
        break;
    }
    case 0x33:
    case 0x37: {
        int32_t value = Num_IntPart(b);
        char bytes[3] = {0, 0, 0};
        // The reverse of 0x36: 33440 becomes the bytes 0x82 0xA0. Code 0x33 keeps only the low
        // byte, so 321 gives "A". Value 0 gives an empty string, and the third byte keeps a pair
        // terminated.
        if (code == 0x37 && value > 255) {
            bytes[0] = (char)(value >> 8);
            bytes[1] = (char)value;
        } else {
            bytes[0] = (char)value;
        }
        SetStringResult(run, Str_Dup(RunHeap(run), bytes));
        break;
    }
    case 0x34: {
        // Unsigned difference: a tick count past 2^31 does not saturate.
        uint32_t elapsed = Host_GetTickCount() - (uint32_t)Num_IntPart(&player->timerBase);
        Num number;
        // Unsigned subtraction also survives a counter wrap: base 0xFFFFFFFB and now 5 give 10.
        // Anything above 0x7FFFFFFF does not fit a signed integer and is reported as positive
        // infinity.
        if (elapsed > 0x7FFFFFFFu)
            Num_SetInfinity(&number, false);
        else
            Num_SetInt(&number, (int32_t)elapsed);
        SetNumberResult(run, &number);
        break;
    }
    case 0x50:
    case 0x51: {
        Num one, value = *b;
        Num_SetInt(&one, 1);
        if (code == 0x50)
            Num_Add(&value, &one);
        else
            Num_Sub(&value, &one);
        SetNumberResult(run, &value);
        break;
    }
    case 0x81: {
        const uint8_t* p = run->body;
        uint32_t frame = 0;
        if (ReadU16(run, &p, &frame) && acting)
            Sprite_GotoAndStop(acting, (int32_t)frame);
        break;
    }
    case 0x83:
        DoGetUrl(run);
        break;
    case 0x8A: {
        const uint8_t* p = run->body;
        uint32_t frame = 0, skip = 0;
        // Both fields are read before the clip is looked at, so a short record is reported as
        // corrupt even when there is no acting clip.
        if (ReadU16(run, &p, &frame) && ReadU8(run, &p, &skip) && acting && FewerFramesLoaded(acting, (int32_t)frame))
            run->skip = (int32_t)skip;
        break;
    }
    case 0x8C: {
        const uint8_t* p = run->body;
        const char* label = ReadString(run, &p);
        if (label && acting) {
            int32_t frame = Sprite_FindLabel(acting, label, 0);
            // An unknown label gives a negative frame and the clip stays where it is.
            if (frame >= 0)
                Sprite_GotoAndStop(acting, frame);
        }
        break;
    }
    case 0x8D: {
        const uint8_t* p = run->body;
        uint32_t skip = 0;
        if (!ReadU8(run, &p, &skip))
            break;
        Sprite* clip = acting;
        int32_t frame = 0;
        if (acting && Path_ResolveFrame(player, run->strings[0], &clip, &frame) && FewerFramesLoaded(acting, frame))
            run->skip = (int32_t)skip;
        break;
    }
    case 0x99:
        Action_Branch(run);
        break;
    case 0x9D:
        if (run->bools[0])
            Action_Branch(run);
        break;
    case 0x9A:
        DoGetUrl2(run);
        break;
    case 0x9B:
        DoDefineFunction(run);
        break;
    case 0x9E:
        DoCall(run);
        break;
    case 0x9F: {
        const uint8_t* p = run->body;
        uint32_t flags = 0, bias = 0;
        // The bias is in the record only when flag bit 1 is set; otherwise it stays 0 and the
        // frame is used unchanged.
        if (!ReadU8(run, &p, &flags) || ((flags & 2) && !ReadU16(run, &p, &bias)))
            break;
        Sprite* clip = acting;
        int32_t frame = 0;
        if (Path_ResolveFrame(player, run->strings[0], &clip, &frame)) {
            // With a bias of 10 and a resolved frame of 4 the clip goes to frame 14. The move also
            // stops the clip, so Sprite_Play has to come after it when flag bit 0 asks for
            // playing.
            Sprite_GotoAndStop(clip, frame + (int32_t)bias);
            if (flags & 1)
                Sprite_Play(clip, false);
        }
        break;
    }
    default:
        break;
    }
}
