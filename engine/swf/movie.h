// MovieInstance: one loaded SWF movie (the root movie embedded in the
// Player, a further level, a movie loaded into a clip, or the temporary
// loader of a variables load). It is a Sprite, first, so a movie is also its
// own main timeline, with the movie-wide state behind it: the data buffer and
// the header values, the character dictionary, the font-name registry and
// the buffer of an image or variables load.
//
// Data may arrive whole or in chunks of any size. The header is collected
// and checked as its first bytes arrive; frames may run up to the last one
// whose ShowFrame tag is complete. The data buffer the engine allocates is
// the declared length plus 4 zero bytes.
#ifndef LUMARIND_SWF_MOVIE_H
#define LUMARIND_SWF_MOVIE_H

#include <stdint.h>

#include "core/pool.h"
#include "net/url.h"
#include "script/hash.h"
#include "script/value.h"
#include "swf/character.h"
#include "swf/dictionary.h"
#include "swf/geom.h"
#include "swf/sprite.h"

struct HostContext;
struct Player;

enum MovieDataType {
    MOVIE_DATA_UNDECIDED = 0,
    MOVIE_DATA_SWF = 1,
    MOVIE_DATA_JPEG = 2,
    MOVIE_DATA_OTHER = 3     // an image only the host can decode
};

enum {
    MOVIE_HEADER_SIZE = 8,
    MOVIE_DATA_SLACK = 4,            // zero bytes after the declared data
    MOVIE_ALL_FRAMES_LOADED = 16000,
    MOVIE_MAX_VERSION = 4,
    MOVIE_MIN_RATE = 0x200,          // 16.16: 2/256 frames per second
    MOVIE_MAX_RATE = 0x780000,       // 120 frames per second
    MOVIE_CHARACTERS_PER_CHUNK = 17,
    MOVIE_BUFFER_GROWTH = 513,
    MOVIE_DEFAULT_FRAME_SIZE = 1440  // twips: (0, 1440, 0, 1440) before the header
};


struct MovieInstance {
    Sprite sprite;               // first: a movie is its own main timeline
    UrlObject url;               // where the movie came from; the base of what it loads
    int32_t declaredLength;      // from the header; -1 before it; a non-movie load's capacity
    uint32_t* sharedDataRefs;    // use count of data, shared by every instance reading it
    int32_t headerCount;         // header bytes collected (0..8)
    uint8_t header[MOVIE_HEADER_SIZE];
    int32_t loadedFrames;        // last frame whose ShowFrame is loaded; -1 none; 16000 all
    int32_t frameScanPos;        // loaded frames are counted up to here
    Rect frameRect;              // twips
    int32_t frameRate;           // 16.16 frames per second
    int32_t frameIntervalMs;
    int32_t swfVersion;
    void* jpegTables;            // the shared JPEG decoder of the bitmap module, or null
    Player* player;
    MovieInstance* nextLevel;
    ScriptValue loadTarget;      // undefined for a movie; a variables load's clip path or level number
    uint8_t ownsData;
    uint8_t headerParsed;
    uint8_t dataReceived;        // data arrived since the frames were last counted
    uint8_t definitionsOnly;     // control tags of the own timeline are skipped
    uint8_t definitionsDone;
    CharacterRecord* buckets[DICT_BUCKETS];
    HashTable fontNames;         // font key -> font character; owns its keys
    Pool characterPool;
    uint8_t* loaderBuffer;       // an image load's bytes
    int32_t loaderCapacity;
    int32_t loaderLength;
    int32_t dataType;            // MovieDataType
    uint32_t hostFile;           // a host file the movie holds, or 0
};

void Movie_Construct(MovieInstance* movie, HostContext* hostContext);
// Flag bit 0 also frees the instance.
void Movie_Destroy(MovieInstance* movie, uint32_t flags);
// Back to the unloaded state: characters, data and the timeline are gone.
void Movie_Unload(MovieInstance* movie);
// Removes the movie's display node and frees every character.
void Movie_RemoveCharacters(MovieInstance* movie);
// The movie's player; its own cursor raises errors on it.
void Movie_SetPlayer(MovieInstance* movie, Player* player);

// A URL load stream's data: decides the data type on the first chunk.
bool Movie_ReceiveFirstData(MovieInstance* movie, uint8_t* data, int32_t length, bool owned);
// Appends data to a movie, checking and parsing the header as it arrives.
// owned: data is an engine-heap block handed over; on success the movie
// keeps or frees it, on failure it stays the caller's. copy: the bytes must
// be copied even when they arrive whole (otherwise the caller's bytes are
// used in place and must outlive the movie, followed by 4 zero bytes).
bool Movie_ReceiveData(MovieInstance* movie, uint8_t* data, int32_t length, bool owned, bool copy);
// Appends n bytes to the growable buffer *holder (capacity and length in
// bytes); out of memory sets status -2 and gives false.
bool Movie_BufferAppend(MovieInstance* movie, uint8_t** holder, int32_t* capacity, int32_t* length,
                        const uint8_t* data, int32_t n);
void Movie_CountLoadedFrames(MovieInstance* movie);
// Starts the root movie once its first frame is there.
void Movie_StartAfterLoad(MovieInstance* movie);
// Completes a load when its stream ends.
void Movie_FinishLoad(MovieInstance* movie, bool ok);

// The font registered under name with style's bold, italic and ShiftJIS
// bits, or null.
CharacterRecord* Movie_FindFontByName(MovieInstance* movie, const char* name, uint32_t style);
// Pixels of the frame rect; false unless the header is parsed and the
// movie is sound.
bool Movie_GetStageSize(const MovieInstance* movie, int32_t* width, int32_t* height);
bool Movie_IsRootLoader(const MovieInstance* movie);

// The movie's data buffer and how much of it has arrived.
inline uint8_t* Movie_Data(const MovieInstance* movie) { return movie->sprite.cursor.data; }

#endif
