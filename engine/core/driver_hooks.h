// DriverHooks: the work the frame driver, the load streams and key delivery
// hand to engine modules that sit above them (the interpreter, the render
// driver and rasteriser, the focus manager and key stages, the mixer, the
// load-request list, script paths). The driver keeps its own order of
// operations and calls each piece of work through this table at the point
// where it belongs; a module that joins the engine puts its function into
// Driver_DefaultHooks.
//
// A null entry means the work does not exist yet: the driver then does what
// an engine without that module does (noted per entry). Tests give a player
// a table of their own to stand in for a module.
#ifndef LUMARIND_CORE_DRIVER_HOOKS_H
#define LUMARIND_CORE_DRIVER_HOOKS_H

#include <stdint.h>

struct DisplayNode;
struct EditText;
struct HostEventRecord;
struct KeyRecord;
struct LoadRequest;
struct MovieInstance;
struct Player;
struct PlayerEvent;
struct Rect;
struct ScriptValue;
struct Sprite;
struct Stage;
struct VarEntry;

struct DriverHooks {
    // --- interpreter ---
    // Runs the action queue (runNested 0, mayYield 1); false when the run
    // yielded and goes on in the next step. Null: the queue is consumed
    // without running anything.
    bool (*runActions)(Player* player);
    // A classic fscommand from a getURL "FSCommand:" request; callerPath is
    // the issuing clip's path or null.
    void (*runFsCommand)(Player* player, const char* command, const char* arguments, const char* callerPath,
                         const HostEventRecord* event);
    // Runs the actions of the root frame carrying an "Event@" label.
    bool (*runEventLabel)(Player* player, const char* label);
    // Loads the persistent data of a name (null: the default name).
    void (*loadPersistentData)(Player* player, const char* name);
    // The sound and device capability variables on the root.
    void (*setCapabilityVariables)(Player* player);
    // Text fields bound to the variables changed since the last sync.
    void (*syncTextFields)(Player* player);

    // --- render driver and rasteriser ---
    void (*applyPendingUpdates)(Stage* stage);
    // Renders the dirty rects into the frame buffer; may stop early through
    // Player_CheckStallOrAbort (player, 1). Null: the dirty region is
    // dropped as drawn.
    void (*renderStage)(Stage* stage);
    // Adds a rect in sub-pixel units to the dirty region. Null: unioned
    // into dirtyUnion.
    void (*invalidate)(Stage* stage, const Rect* rect, bool inflate);
    // Sub-pixel units per device pixel as a shift (aaFactor >> 1). Null: 0.
    int32_t (*subPixelShift)(Player* player);
    // The row an interrupted raster pass resumes at (sub-pixel units), or
    // RECT_EMPTY when none is pending.
    int32_t (*rasterResumeRow)(Player* player);
    void (*rasterFreeActiveEdges)(Player* player);
    void (*rasterClearRows)(Player* player);
    // A node whose render data an aborted pass was building frees its edges
    // and is flagged for rebuilding; other nodes stay as they are.
    void (*unbuildNode)(Stage* stage, DisplayNode* node);
    void (*tickBitmapCache)(Player* player);
    void (*flushIdleBitmaps)(MovieInstance* movie);
    // Recomputes the view matrix (mode 0: neither render nor collect).
    void (*updateView)(Player* player, int32_t mode);

    // --- focus manager and key stages ---
    void (*focusReset)(Player* player);
    void (*focusValidate)(Player* player, bool checkVisible);
    void (*focusAfterEvents)(Player* player);
    // Mode 0 normal, 2 keypad navigation. Null: always 0.
    int32_t (*focusMode)(Player* player);
    void (*focusSetMode)(Player* player, int32_t mode);
    // 1 while nothing cut a key short. Null getter: always 1.
    int32_t (*focusAbortState)(Player* player);
    void (*focusSetAbortState)(Player* player, int32_t state);
    // Stores an accepted code in the record; false refuses it. Null: the
    // product's key table (Driver_AcceptKeyCode).
    bool (*acceptKeyCode)(KeyRecord* record, int32_t code, int32_t eventType, int32_t value, Player* player);
    // Hands a key event (16 down, 17 up, 18 press) to its stages, which run
    // at once while the player is free or queue an input event.
    void (*postKey)(Player* player, const KeyRecord* record, int32_t eventType);
    // Input events (types 0x8000..0x8FFF) of the event queue. run: false
    // stops the drain. free: true when the focus manager freed the event.
    bool (*runInputEvent)(Player* player, PlayerEvent* event);
    bool (*freeInputEvent)(Player* player, PlayerEvent* event);

    // --- sound ---
    void (*mixerRefill)(Player* player);
    bool (*mixerRunning)(Player* player);
    void (*mixerStopOutput)(Player* player);
    void (*mixerStartOutput)(Player* player);
    // The first playing sprite whose stream sound plays and is not finished,
    // and the frame its playback has reached; false when none decides.
    bool (*streamPacing)(Player* player, Sprite** pacer, int32_t* reachedFrame);
    // True when a sprite's own stream sound holds it back this frame.
    bool (*streamHoldsSprite)(Player* player, Sprite* sprite);
    void (*pauseDeviceSound)(Player* player);   // stopped through the host, kept current
    void (*stopDeviceSound)(Player* player);    // stopped and forgotten

    // --- load requests and script paths ---
    // The load request with an id, closed ones with queued events included.
    LoadRequest* (*findRequest)(Player* player, int32_t id);
    int32_t (*requestId)(const LoadRequest* request);
    // Raises or lowers the count of queued events; never below 0.
    void (*adjustPending)(LoadRequest* request, int32_t delta);
    bool (*requestLoadsVariables)(const LoadRequest* request);
    // The receiving movie; with resolve it is found or made once first.
    MovieInstance* (*requestReceiver)(LoadRequest* request, bool resolve);
    // Marks the request closed; the host is not told.
    void (*closeRequest)(LoadRequest* request);
    // A detached variables collector for a failed variables load.
    MovieInstance* (*newVariablesLoader)(Player* player, LoadRequest* request);
    void (*purgeFinishedRequests)(Player* player);
    // The host's data for a request: started first when it has not been
    // (false when the start is refused), then handed on, not owned.
    bool (*requestReceiveData)(LoadRequest* request, const uint8_t* data, uint32_t length);
    // The host's end of a transfer: status 200 completes it (the target
    // clip hears "_movieClipLoaded"), any other fails it.
    void (*requestComplete)(LoadRequest* request, uint16_t status);
    // Creates a load request (at most 4 exist) with the URL resolved against
    // the player's base and asks the host to open it.
    LoadRequest* (*openRequest)(Player* player, const char* url, const HostEventRecord* event,
                                const ScriptValue* target, const char* data, int32_t flags, const char* data2);
    // The clip a path names from the root, or null.
    Sprite* (*resolveClip)(Player* player, const char* path);
    // unloadMovie of a level (level 0 resets the root).
    void (*removeLevel)(Player* player, int32_t level);

    // --- what the script runtime asks of the interpreter ---
    // SWF4 mode of the running action context. Null: off.
    bool (*scriptSwf4Mode)(Player* player);
    // Every action context acting on clip forgets it (a rename).
    void (*forgetContextClip)(Player* player, Sprite* clip);

    // --- what the script runtime asks of text fields ---
    // Sets the text of every field bound to the entry's path and clears its
    // update-edited bit. Null: only the bit is cleared.
    void (*updateBoundFields)(Player* player, VarEntry* entry);
    // A field's scroll line, or with max its largest scroll line (0-based).
    int32_t (*textFieldScroll)(Player* player, EditText* field, bool max);
    // Scrolls a field to a line already limited to its range and redraws it.
    void (*textFieldSetScroll)(Player* player, EditText* field, int32_t line);
    // Binds a field again under its variable's current path.
    void (*rebindTextField)(Player* player, EditText* field);

    // --- what the clip properties ask of the focus manager and URLs ---
    // The focus rectangle is shown. Null: not shown.
    bool (*focusRectShown)(Player* player);
    void (*focusShowRect)(Player* player, bool show);
    void (*focusRefreshRect)(Player* player);
    // A clip's subtree was hidden: references into it are dropped.
    void (*focusNotifyDetached)(Player* player, DisplayNode* subtree);
    // The URL a movie came from. Null: the empty string.
    const char* (*movieUrl)(Player* player, MovieInstance* movie);

    // --- what the interpreter asks of the mixer and text fields ---
    // StopSounds: every sound stops. Null: nothing happens.
    void (*stopAllSounds)(Player* player);
    // Every field of the focus tab list bound to the variable path (ignoring
    // case) takes the input type as its high flag bits; the count of fields
    // matched. Null: 0.
    int32_t (*setInputTextType)(Player* player, const char* variablePath, uint32_t type);
};

extern const DriverHooks Driver_DefaultHooks;

// The product's key codes (Key_AcceptCode): digits, '#', '*', 1, 2, 13 to
// 18, and with core flag 0x10 also 3, 4, 6, '!', '+', ',', '-', '.', '/',
// '@' and '~'.
bool Driver_AcceptKeyCode(KeyRecord* record, int32_t code, int32_t eventType, int32_t value, Player* player);

// The classic fscommand: "launch" hands the comma-separated arguments to
// host slot 0xE8, every other command goes to slot 0x88; a refusal raises
// error 5.
void Driver_RunFsCommand(Player* player, const char* command, const char* arguments, const char* callerPath,
                         const HostEventRecord* event);

#endif
