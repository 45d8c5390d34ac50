// Movie instances and movie loading (see movie.h).
//
// Data arrives as one block (Player_Load) or as the chunks of a load stream,
// split anywhere. The loader is a small state machine over the movie's own
// fields: header bytes collected (headerCount), header checked and the data
// buffer made (declaredLength >= 0), frame rect, rate and count parsed
// (headerParsed), all data present (dataLength == declaredLength). Each
// chunk moves it on as far as its bytes go, so any split gives the same
// result as the whole movie.
#include "swf/movie.h"

#include <string.h>

#include "core/heap.h"
#include "core/host_call.h"
#include "core/host_context.h"
#include "core/driver_hooks.h"
#include "core/play_control.h"
#include "core/player.h"
#include "core/player_error.h"
#include "core/player_levels.h"
#include "net/load_request.h"
#include "render/jpeg_decoder.h"
#include "script/conversions.h"
#include "script/forms.h"
#include "script/paths.h"
#include "swf/display.h"
#include "swf/image_wrap.h"
#include "swf/stage.h"
#include "swf/timeline.h"

enum {
    MOVIE_RECT_OFFSET = 8,
    MOVIE_MIN_PARSED_LENGTH = 20,
    MOVIE_MAX_DECLARED = 0x7FFFFFFF - MOVIE_DATA_SLACK,  // the buffer size must fit an i32
    MOVIE_CORE_SNIFF_DATA = 0x10,   // core flag: tell SWF from images in load streams
    MOVIE_CORE_JPEG = 0x80          // core flag: JPEG images are recognised as such
};

static HostContext* Movie_HostContext(const MovieInstance* movie) { return movie->sprite.hostContext; }

static EngineHeap* Movie_Heap(const MovieInstance* movie)
{
    HostContext* hc = Movie_HostContext(movie);
    return hc ? hc->heap : nullptr;
}

static bool Movie_Strict(const MovieInstance* movie)
{
    HostContext* hc = Movie_HostContext(movie);
    return !hc || hc->strictTags;
}

static void Movie_Corrupt(MovieInstance* movie)
{
    movie->sprite.status = SPRITE_STATUS_CORRUPT;
    if (movie->player)
        Player_RaiseFatalError(movie->player, PLAYER_ERR_CORRUPT_SWF);
}

// The view follows the frame rect; the render driver collects the dirty
// area (view update mode 2).
static void Movie_UpdateView(MovieInstance* movie)
{
    Player* player = movie->player;
    if (player && player->driverHooks && player->driverHooks->updateView)
        player->driverHooks->updateView(player, 2);
}

static void Movie_ResetLoadTarget(MovieInstance* movie)
{
    ScriptValue_Reset(&movie->loadTarget);
}

// The level n, made when missing; a new level gets its root node, so that
// paths reach the variables it receives.
static Sprite* Movie_VariablesLevel(Player* player, int32_t n)
{
    MovieInstance* level = Player_GetOrCreateLevel(player, n, true);
    if (!level)
        return nullptr;
    Sprite_EnsureNode(&level->sprite);
    return &level->sprite;
}

// The end of a variables load: the target clip, or the level a level name
// or number gives (made when missing), takes the form's variables.
static void Movie_DeliverVariables(MovieInstance* movie, const char* text)
{
    Player* player = movie->player;
    const ScriptValue* target = &movie->loadTarget;
    if (!player || !text)
        return;
    Sprite* clip = nullptr;
    if (target->type == SCRIPT_STRING) {
        const char* path = target->payload.string;
        clip = Path_ResolveClip(player, nullptr, path);
        if (!clip) {
            int32_t n = Path_ParseLevelNumber(path, false);
            if (n < 0)
                return;
            clip = Movie_VariablesLevel(player, n);
        }
    } else if (target->type == SCRIPT_NUMBER) {
        int32_t n = ScriptValue_ToInt(player, target);
        if (n < 0)
            return;
        clip = Movie_VariablesLevel(player, n);
    }
    if (clip)
        Var_DecodeForm(Movie_Heap(movie), clip, text);
}

void Movie_SetPlayer(MovieInstance* movie, Player* player)
{
    movie->player = player;
    movie->sprite.cursor.player = player;
}

void Movie_Construct(MovieInstance* movie, HostContext* hostContext)
{
    memset(movie, 0, sizeof(*movie));
    Sprite_Construct(&movie->sprite, hostContext);
    Url_Init(&movie->url, hostContext);
    ScriptValue_Init(&movie->loadTarget);
    StrHash_Init(&movie->fontNames, hostContext);
    movie->fontNames.ownsKeys = 1;
    Pool_Init(&movie->characterPool, hostContext ? hostContext->heap : nullptr, sizeof(CharacterRecord),
              MOVIE_CHARACTERS_PER_CHUNK, 1);
    movie->sprite.movie = movie;
    movie->frameRect.xmin = 0;
    movie->frameRect.xmax = MOVIE_DEFAULT_FRAME_SIZE;
    movie->frameRect.ymin = 0;
    movie->frameRect.ymax = MOVIE_DEFAULT_FRAME_SIZE;
    Movie_Unload(movie);
}

void Movie_Destroy(MovieInstance* movie, uint32_t flags)
{
    if (!movie)
        return;
    if (movie->hostFile && movie->player) {
        HostCall_CloseFile(movie->player, movie->hostFile);
        movie->hostFile = 0;
    }
    Movie_Unload(movie);
    Pool_ReleaseAll(&movie->characterPool);
    StrHash_Destroy(&movie->fontNames, 0);
    Movie_ResetLoadTarget(movie);
    Url_Destroy(&movie->url, 0);
    Sprite_Destruct(&movie->sprite, 0);
    if (flags & 1)
        Heap_Delete(movie);
}

void Movie_RemoveCharacters(MovieInstance* movie)
{
    Sprite* sprite = &movie->sprite;
    DisplayNode* node = sprite->node;
    if (node && sprite->stage) {
        if (node->character && node->character->type == CHAR_LOADED_MOVIE && node->object == movie) {
            // The node owns this movie: it stays, empty.
            Display_FreeChildren(sprite->stage, node);
        } else {
            Stage_RemoveChildNode(sprite->stage, node);
            sprite->node = nullptr;
        }
    }
    // Emptied first: freeing each font then has no names to look through.
    StrHash_Clear(&movie->fontNames);
    for (int b = 0; b < DICT_BUCKETS; b++) {
        CharacterRecord* r = movie->buckets[b];
        movie->buckets[b] = nullptr;
        while (r) {
            CharacterRecord* next = r->bucketNext;
            r->bucketNext = nullptr;
            if (r->useCount > 0)
                r->orphaned = 1;
            else
                Dict_FreeCharacter(movie, r);
            r = next;
        }
    }
    sprite->cursor.position = sprite->firstTagPos;
    SwfCursor_ResetBits(&sprite->cursor);
    sprite->currentFrame = -1;
    sprite->currentLabel = nullptr;
    sprite->ended = 0;
    BitmapTag_FreeJpegTables(movie);
}

void Movie_Unload(MovieInstance* movie)
{
    // Load requests that deliver to this movie end here.
    if (HostContext* hc = Movie_HostContext(movie))
        LoadRequest_CloseForTarget(hc->loadStreamList, movie);
    Movie_RemoveCharacters(movie);
    // Queued lists point into the data about to go.
    Stage_PurgeSprite(movie->sprite.stage, &movie->sprite);
    uint8_t* data = movie->sprite.cursor.data;
    if (movie->sharedDataRefs) {
        uint32_t* refs = movie->sharedDataRefs;
        if (*refs > 0)
            (*refs)--;
        if (*refs == 0) {
            Heap_Delete(refs);
            if (movie->ownsData)
                Heap_Delete(data);
        }
        movie->sharedDataRefs = nullptr;
    } else if (movie->ownsData) {
        Heap_Delete(data);
    }
    movie->ownsData = 0;
    Sprite_ResetTimeline(&movie->sprite);
    ScriptObject_RemoveAll(&movie->sprite.variables);
    movie->declaredLength = -1;
    movie->loadedFrames = -1;
    movie->headerParsed = 0;
    movie->dataReceived = 0;
    movie->sprite.ended = 0;
    movie->headerCount = 0;
    movie->frameScanPos = 0;
    if (movie->dataType == MOVIE_DATA_JPEG || movie->dataType == MOVIE_DATA_OTHER)
        Heap_Delete(movie->loaderBuffer);
    movie->loaderBuffer = nullptr;
    movie->loaderCapacity = 0;
    movie->loaderLength = 0;
    movie->dataType = MOVIE_DATA_UNDECIDED;
}

bool Movie_BufferAppend(MovieInstance* movie, uint8_t** holder, int32_t* capacity, int32_t* length,
                        const uint8_t* data, int32_t n)
{
    if (n < 0)
        return false;
    if (n == 0)
        return true;
    int64_t need = (int64_t)*length + n;
    if (*capacity < need) {
        int64_t size = need + MOVIE_BUFFER_GROWTH;
        uint8_t* block = size > 0x7FFFFFFF ? nullptr : (uint8_t*)Heap_New((uint32_t)size, Movie_Heap(movie), 1);
        if (!block) {
            movie->sprite.status = SPRITE_STATUS_NO_MEMORY;
            return false;
        }
        if (*holder && *length > 0)
            memcpy(block, *holder, (size_t)*length);
        Heap_Delete(*holder);
        *holder = block;
        *capacity = (int32_t)size;
    }
    memcpy(*holder + *length, data, (size_t)n);
    *length += n;
    return true;
}

// Bytes of the frame RECT whose first byte is b: five bits of field width,
// then four fields of that width.
static int32_t Movie_RectBytes(uint8_t b)
{
    int32_t bits = b >> 3;
    return (5 + 4 * bits + 7) / 8;
}

// Frame rect, rate and count, once every byte of them has arrived.
static bool Movie_ParseHeader(MovieInstance* movie)
{
    Sprite* sprite = &movie->sprite;
    uint8_t* data = Movie_Data(movie);
    // More than 20 bytes, as the header check asks, and every byte of a
    // wide RECT (up to 17 bytes) with the rate and count after it.
    if (sprite->dataLength <= MOVIE_MIN_PARSED_LENGTH)
        return true;
    int32_t need = MOVIE_RECT_OFFSET + Movie_RectBytes(data[MOVIE_RECT_OFFSET]) + 4;
    if (sprite->dataLength < need)
        return true;
    SwfCursor* c = &sprite->cursor;
    c->position = MOVIE_RECT_OFFSET;
    SwfCursor_ReadRect(c, &movie->frameRect);
    uint16_t rate = SwfCursor_ReadU16(c);
    uint16_t count = SwfCursor_ReadU16(c);
    int32_t frameRate = (int32_t)rate << 8;
    if (frameRate < MOVIE_MIN_RATE || frameRate > MOVIE_MAX_RATE || count == 0) {
        Movie_Corrupt(movie);
        return false;
    }
    movie->frameRate = frameRate;
    sprite->frameCount = count;
    int32_t interval = 65536000 / frameRate;
    if (interval != movie->frameIntervalMs) {
        movie->frameIntervalMs = interval;
        if (Movie_IsRootLoader(movie))
            HostCall_SetFrameInterval(movie->player, (uint32_t)interval);
    }
    sprite->currentFrame = -1;
    sprite->firstTagPos = c->position;
    movie->frameScanPos = c->position;
    sprite->currentLabel = nullptr;
    movie->headerParsed = 1;
    Movie_UpdateView(movie);
    return true;
}

// Collects the 8 header bytes and checks them; consumes the bytes it took.
// False when the header is bad; *complete tells whether it is all there.
static bool Movie_CollectHeader(MovieInstance* movie, const uint8_t* data, int32_t length, int32_t* used,
                                bool* complete)
{
    int32_t take = MOVIE_HEADER_SIZE - movie->headerCount;
    if (take > length)
        take = length;
    if (take > 0)
        memcpy(movie->header + movie->headerCount, data, (size_t)take);
    movie->headerCount += take;
    *used = take;
    *complete = movie->headerCount == MOVIE_HEADER_SIZE;
    if (!*complete)
        return true;
    const uint8_t* h = movie->header;
    uint32_t declared = (uint32_t)h[4] | (uint32_t)h[5] << 8 | (uint32_t)h[6] << 16 | (uint32_t)h[7] << 24;
    if (h[0] != 'F' || h[1] != 'W' || h[2] != 'S' || h[3] > MOVIE_MAX_VERSION || declared < MOVIE_HEADER_SIZE ||
        declared > (uint32_t)MOVIE_MAX_DECLARED) {
        Movie_Corrupt(movie);
        return false;
    }
    movie->swfVersion = h[3];
    movie->declaredLength = (int32_t)declared;
    return true;
}

// Variables and other non-movie loads only collect their bytes.
static bool Movie_ReceiveOtherData(MovieInstance* movie, uint8_t* data, int32_t length, bool owned)
{
    if (movie->sprite.status == SPRITE_STATUS_NO_MEMORY || length < 0 || (!data && length > 0))
        return false;
    SwfCursor* c = &movie->sprite.cursor;
    if (owned && !c->data) {
        c->data = data;
        movie->declaredLength = movie->sprite.dataLength = length;
    } else {
        int32_t capacity = movie->declaredLength > 0 ? movie->declaredLength : 0;
        if (!c->data)
            capacity = 0;
        if (!Movie_BufferAppend(movie, &c->data, &capacity, &movie->sprite.dataLength, data, length))
            return false;
        movie->declaredLength = capacity;
        if (owned)
            Heap_Delete(data);
    }
    movie->ownsData = 1;
    return true;
}

bool Movie_ReceiveData(MovieInstance* movie, uint8_t* data, int32_t length, bool owned, bool copy)
{
    if (movie->loadTarget.type != SCRIPT_UNDEFINED)
        return Movie_ReceiveOtherData(movie, data, length, owned);
    Sprite* sprite = &movie->sprite;
    if (sprite->status != SPRITE_STATUS_OK || length < 0 || (!data && length > 0))
        return false;

    int32_t used = 0;
    if (movie->declaredLength < 0) {
        bool fromStart = movie->headerCount == 0;
        bool complete;
        if (!Movie_CollectHeader(movie, data, length, &used, &complete))
            return false;
        if (!complete) {
            if (owned)
                Heap_Delete(data);
            return true;
        }
        int32_t declared = movie->declaredLength;
        if (Movie_Strict(movie) && length != declared) {
            Movie_Corrupt(movie);
            return false;
        }
        // The caller's bytes serve in place only when they hold the whole
        // movie from its first byte and stay the caller's; every buffer the
        // engine makes has 4 zero bytes after the data.
        uint8_t* buffer;
        if (!copy && !owned && fromStart && length >= declared) {
            buffer = data;
            movie->ownsData = 0;
        } else {
            buffer = (uint8_t*)Heap_New((uint32_t)declared + MOVIE_DATA_SLACK, Movie_Heap(movie), 1);
            if (!buffer) {
                movie->declaredLength = 0;
                sprite->status = SPRITE_STATUS_NO_MEMORY;
                return false;
            }
            memcpy(buffer, movie->header, MOVIE_HEADER_SIZE);
            memset(buffer + declared, 0, MOVIE_DATA_SLACK);
            movie->ownsData = 1;
        }
        SwfCursor_InitOver(&sprite->cursor, movie, movie->player, Movie_HostContext(movie), buffer, declared,
                           MOVIE_HEADER_SIZE);
        sprite->dataLength = MOVIE_HEADER_SIZE;
        movie->dataType = MOVIE_DATA_SWF;
    }

    int32_t n = length - used;
    if (Movie_Strict(movie) && (int64_t)sprite->dataLength + n != movie->declaredLength) {
        Movie_Corrupt(movie);
        return false;
    }
    int32_t room = movie->declaredLength - sprite->dataLength;
    int32_t take = n < room ? n : room;
    uint8_t* buffer = Movie_Data(movie);
    if (take > 0) {
        if (buffer != data)
            memcpy(buffer + sprite->dataLength, data + used, (size_t)take);
        sprite->dataLength += take;
    }

    if (!movie->headerParsed && !Movie_ParseHeader(movie))
        return false;
    movie->dataReceived = 1;
    if (owned && buffer != data)
        Heap_Delete(data);
    return true;
}

bool Movie_ReceiveFirstData(MovieInstance* movie, uint8_t* data, int32_t length, bool owned)
{
    if (movie->dataType == MOVIE_DATA_UNDECIDED) {
        movie->dataType = MOVIE_DATA_SWF;
        HostContext* hc = Movie_HostContext(movie);
        uint32_t flags = hc ? hc->coreFlags : 0;
        if (flags & MOVIE_CORE_SNIFF_DATA) {
            if (length > 2 && data[0] == 'F' && data[1] == 'W' && data[2] == 'S')
                movie->dataType = MOVIE_DATA_SWF;
            else if ((flags & MOVIE_CORE_JPEG) && length > 1 && data[0] == 0xFF && data[1] == 0xD8)
                movie->dataType = MOVIE_DATA_JPEG;
            else
                movie->dataType = MOVIE_DATA_OTHER;
        }
    }
    if (movie->dataType == MOVIE_DATA_SWF)
        return Movie_ReceiveData(movie, data, length, owned, true);
    if (owned && !movie->loaderBuffer) {
        movie->loaderBuffer = data;
        movie->loaderCapacity = movie->loaderLength = length;
        return true;
    }
    if (!Movie_BufferAppend(movie, &movie->loaderBuffer, &movie->loaderCapacity, &movie->loaderLength, data, length))
        return false;
    if (owned)
        Heap_Delete(data);
    return true;
}

void Movie_CountLoadedFrames(MovieInstance* movie)
{
    if (!movie->headerParsed || !movie->dataReceived)
        return;
    HostContext* hc = Movie_HostContext(movie);
    uint8_t strict = hc ? hc->strictTags : 1;
    if (hc)
        hc->strictTags = 0;
    Sprite* sprite = &movie->sprite;
    if (sprite->dataLength < movie->declaredLength) {
        SwfCursor c;
        SwfCursor_InitOver(&c, movie, movie->player, hc, Movie_Data(movie), movie->declaredLength,
                           movie->frameScanPos);
        for (;;) {
            int32_t code = SwfCursor_NextTag(&c, sprite->dataLength);
            if (code < 0)
                break;
            movie->frameScanPos = c.tagEnd;
            if (code == SWF_TAG_SHOW_FRAME)
                movie->loadedFrames++;
            c.position = c.tagEnd;
        }
    } else {
        movie->loadedFrames = MOVIE_ALL_FRAMES_LOADED;
    }
    if (hc)
        hc->strictTags = strict;
    movie->dataReceived = 0;
}

void Movie_StartAfterLoad(MovieInstance* movie)
{
    Player* player = movie->player;
    if (!player || movie != &player->root || player->started)
        return;
    int32_t r = Sprite_GotoFrame(&movie->sprite, 0, true);
    bool incomplete = !Movie_Data(movie) || movie->sprite.dataLength < movie->declaredLength;
    bool start;
    if (!Movie_Strict(movie)) {
        start = r == SPRITE_RUN_REACHED;
    } else if (r != SPRITE_RUN_REACHED && incomplete) {
        start = false;
        if (r == SPRITE_RUN_DATA_ENDED) {
            Player_RaiseFatalError(player, PLAYER_ERR_CORRUPT_SWF);
            return;
        }
    } else {
        start = true;
    }
    if (start) {
        player->started = 1;
        Player_StartClock(player);
    }
    Movie_UpdateView(movie);
}

void Movie_FinishLoad(MovieInstance* movie, bool ok)
{
    if (movie->dataType == MOVIE_DATA_JPEG || movie->dataType == MOVIE_DATA_OTHER) {
        // The image wrapper turns a complete image into a small movie that
        // shows it; when the load or the wrapping failed the raw bytes are
        // fed as they are (and the header check refuses them).
        if (ok)
            Movie_WrapImage(movie, movie->dataType == MOVIE_DATA_OTHER);
        uint8_t* buffer = movie->loaderBuffer;
        int32_t length = movie->loaderLength;
        movie->loaderBuffer = nullptr;
        movie->loaderCapacity = movie->loaderLength = 0;
        movie->dataType = MOVIE_DATA_SWF;
        ok = buffer && Movie_ReceiveData(movie, buffer, length, true, true);
        if (!ok)
            Heap_Delete(buffer);
    }
    if (movie->loadTarget.type == SCRIPT_UNDEFINED) {
        if (ok && movie->definitionsOnly) {
            Sprite_RunTags(&movie->sprite, movie->sprite.frameCount);
            movie->definitionsDone = 1;
        }
        return;
    }

    // A variables load: the collected text, terminated.
    SwfCursor* c = &movie->sprite.cursor;
    int32_t capacity = c->data ? movie->declaredLength : 0;
    if (capacity <= movie->sprite.dataLength) {
        static const uint8_t kZero = 0;
        int32_t length = movie->sprite.dataLength;
        if (Movie_BufferAppend(movie, &c->data, &capacity, &length, &kZero, 1))
            movie->declaredLength = capacity;
        else
            ok = false;
    }
    if (c->data && movie->sprite.dataLength < movie->declaredLength)
        c->data[movie->sprite.dataLength] = 0;
    if (ok)
        Movie_DeliverVariables(movie, (const char*)c->data);

    Movie_ResetLoadTarget(movie);
    Heap_Delete(c->data);
    c->data = nullptr;
    movie->ownsData = 0;
    movie->declaredLength = 0;
    movie->sprite.dataLength = 0;
    Movie_Destroy(movie, 3);
}

CharacterRecord* Movie_FindFontByName(MovieInstance* movie, const char* name, uint32_t style)
{
    if (!name)
        return nullptr;
    int32_t n = (int32_t)strlen(name);
    char* key = (char*)Heap_New((uint32_t)n + 2, Movie_Heap(movie), 1);
    if (!key)
        return nullptr;
    key[0] = (char)(FONT_KEY_STYLE_BASE + (style & FONT_STYLE_MASK));
    memcpy(key + 1, name, (size_t)n + 1);
    void* font = nullptr;
    StrHash_Get(&movie->fontNames, key, &font);
    Heap_Delete(key);
    return (CharacterRecord*)font;
}

bool Movie_GetStageSize(const MovieInstance* movie, int32_t* width, int32_t* height)
{
    if (movie->sprite.status != SPRITE_STATUS_OK || !movie->headerParsed)
        return false;
    const Rect* r = &movie->frameRect;
    if (width)
        *width = (int32_t)(((int64_t)r->xmax - r->xmin) / 20);
    if (height)
        *height = (int32_t)(((int64_t)r->ymax - r->ymin) / 20);
    return true;
}

bool Movie_IsRootLoader(const MovieInstance* movie)
{
    return movie->player && movie == &movie->player->root;
}
