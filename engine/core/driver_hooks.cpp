// The driver's table of work done by the modules above it, and the two
// pieces of that work the product already needs: which key codes a player
// accepts, and the classic fscommand.
#include "core/driver_hooks.h"

#include "core/heap.h"
#include "core/host_call.h"
#include "core/play_keys.h"
#include "core/player.h"
#include "core/player_error.h"
#include "core/player_levels.h"
#include "input/edit_text_content.h"
#include "input/focus.h"
#include "input/key_input.h"
#include "input/text_ops.h"
#include "net/load_request.h"
#include "render/bitmap_tag.h"
#include "render/display_render.h"
#include "script/identity.h"
#include "script/interpreter.h"
#include "script/paths.h"
#include "script/str.h"
#include "script/variables.h"
#include "sound/device_sound.h"
#include "sound/mixer.h"
#include "sound/sound_tag.h"
#include "swf/dictionary.h"
#include "swf/stage_dirty.h"
#include "swf/stage_render.h"
#include "swf/stage_view.h"

const DriverHooks Driver_DefaultHooks = {
    Action_RunDriverQueue,  // runActions
    Driver_RunFsCommand,    // runFsCommand
    Player_RunEventLabel,   // runEventLabel
    Persist_Load,           // loadPersistentData
    Player_SetCapabilityVariables,  // setCapabilityVariables
    Var_SyncTextFields,     // syncTextFields
    Stage_ApplyPendingUpdates,  // applyPendingUpdates
    Stage_RenderHook,       // renderStage
    Stage_Invalidate,       // invalidate
    Stage_SubPixelShiftHook,    // subPixelShift
    Stage_RasterResumeRowHook,  // rasterResumeRow
    Stage_FreeActiveEdgesHook,  // rasterFreeActiveEdges
    Stage_ClearRowsHook,    // rasterClearRows
    Render_UnbuildNode,     // unbuildNode
    BitmapTag_TickCache,    // tickBitmapCache
    Movie_FlushIdleBitmaps, // flushIdleBitmaps
    Stage_UpdatePlayerView, // updateView
    Focus_ResetHook,        // focusReset
    Focus_ValidateHook,     // focusValidate
    Focus_AfterEventsHook,  // focusAfterEvents
    Focus_ModeHook,         // focusMode
    Focus_SetModeHook,      // focusSetMode
    Focus_AbortStateHook,   // focusAbortState
    Focus_SetAbortStateHook,  // focusSetAbortState
    Key_AcceptCode,         // acceptKeyCode
    Key_PostHook,           // postKey
    Key_RunInputEventHook,  // runInputEvent
    Key_FreeInputEventHook,  // freeInputEvent
    Sound_DriverRefill,         // mixerRefill
    Sound_DriverMixerRunning,   // mixerRunning
    Sound_DriverStopOutput,     // mixerStopOutput
    Sound_DriverStartOutput,    // mixerStartOutput
    Sound_StreamPacing,         // streamPacing
    Sound_StreamHoldsSprite,    // streamHoldsSprite
    Player_PauseDeviceSound,    // pauseDeviceSound
    Player_StopDeviceSound,     // stopDeviceSound
    LoadRequest_FindForPlayer,      // findRequest
    LoadRequest_Id,                 // requestId
    LoadRequest_AdjustPending,      // adjustPending
    LoadRequest_LoadsVariables,     // requestLoadsVariables
    LoadRequest_Receiver,           // requestReceiver
    LoadRequest_MarkClosed,         // closeRequest
    LoadRequest_NewVariablesLoader, // newVariablesLoader
    LoadRequest_PurgeForPlayer,     // purgeFinishedRequests
    LoadRequest_ReceiveData,        // requestReceiveData
    LoadRequest_Complete,           // requestComplete
    LoadRequest_OpenTransfer,       // openRequest
    Path_ResolveFromRoot,   // resolveClip
    Player_RemoveLevel,     // removeLevel
    Action_Swf4Mode,        // scriptSwf4Mode
    Action_ForgetContextClip,  // forgetContextClip
    EditText_UpdateBoundFields,  // updateBoundFields
    EditText_ScrollHook,    // textFieldScroll
    EditText_SetScrollHook,  // textFieldSetScroll
    EditText_RebindHook,    // rebindTextField
    Focus_RectShownHook,    // focusRectShown
    Focus_ShowRectHook,     // focusShowRect
    Focus_RefreshRectHook,  // focusRefreshRect
    Focus_NotifyDetachedHook,  // focusNotifyDetached
    LoadRequest_MovieUrl,   // movieUrl
    Sound_StopAll,          // stopAllSounds
    Focus_SetInputTextTypeHook,  // setInputTextType
};

bool Driver_AcceptKeyCode(KeyRecord* record, int32_t code, int32_t eventType, int32_t value, Player* player)
{
    return Key_AcceptCode(record, code, eventType, value, player);
}

void Driver_RunFsCommand(Player* player, const char* command, const char* arguments, const char* callerPath,
                         const HostEventRecord* event)
{
    (void)callerPath;
    if (!Str_EqualsNoCase(command, "launch")) {
        if (HostCall_DoFsCommand(player, command, arguments, event) == 0)
            Player_RaiseError(player, PLAYER_ERR_SCRIPT_PROCESSING);
        return;
    }
    if (!arguments || !arguments[0]) {
        Player_RaiseError(player, PLAYER_ERR_SCRIPT_PROCESSING);
        return;
    }
    // One piece per comma plus one, empty pieces included.
    int32_t count = 1;
    for (const char* c = arguments; *c; ++c)
        count += *c == ',';
    EngineHeap* heap = player->hostContext->heap;
    char** pieces = (char**)Heap_NewArray(heap, (uint32_t)count, sizeof(char*), 0, PLAYER_OBJECT_TAG);
    if (!pieces)
        return;
    const char* start = arguments;
    bool complete = true;
    for (int32_t i = 0; i < count; ++i) {
        const char* end = start;
        while (*end && *end != ',')
            ++end;
        pieces[i] = Str_DupN(heap, start, (int32_t)(end - start));
        complete = complete && pieces[i];
        start = *end ? end + 1 : end;
    }
    if (complete && HostCall_Launch(player, count, pieces, event) == -1)
        Player_RaiseError(player, PLAYER_ERR_SCRIPT_PROCESSING);
    for (int32_t i = 0; i < count; ++i)
        Heap_Delete(pieces[i]);
    Heap_Delete(pieces);
}
