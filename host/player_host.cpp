// PlayerHost: creation of the engine player in a block of the host's, the
// frame buffer, loading, stepping, the pixel copy to Java's ARGB, release.
#include "host/player_host.h"

#include <stdlib.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/font_helper.h"
#include "host/host_functions.h"
#include "host/host_trace.h"
#include "player_api.h"

namespace {

const uint16_t kQualityHigh = 2;
const uint16_t kCopyMovie = 1;  // the engine keeps its own copy of the bytes

}  // namespace

// PlayerHost_BuildHostTable stores the host in that word, so the result is meaningful only for a
// player that has been through that call.
PlayerHost* PlayerHost_FromPlayer(Player* player) {
    return player != nullptr ? (PlayerHost*)*(void**)player : nullptr;
}

// The object comes from malloc with indeterminate bytes. Zeroing it makes every pointer null, and
// PlayerHost_Release relies on that to tell which parts were ever created.
void PlayerHost_Construct(PlayerHost* host, int32_t width, int32_t height) {
    memset(host, 0, sizeof *host);
    host->width = width;
    host->height = height;
    host->frameIntervalMs = -1;
    host->frameCount = -1;
    host->heapSize = PLAYER_HOST_HEAP_SIZE;
}

// Each step needs the one before: the font helper is given the device context, the player is
// created inside heapBuffer, and the host table needs the player. An early return leaves the parts
// already made in their fields for PlayerHost_Release to free.
bool PlayerHost_InitPlayer(PlayerHost* host) {
    host->memoryDc = CreateCompatibleDC(nullptr);
    if (host->memoryDc == nullptr) {
        return false;
    }
    host->fontHelper = (FontHelper*)malloc(sizeof(FontHelper));
    // A missing font helper does not stop the setup: the field stays null and the player is still
    // created.
    if (host->fontHelper != nullptr) {
        FontHelper_Construct(host->fontHelper);
        FontHelper_SetDc(host->fontHelper, host->memoryDc);
    }
    host->heapBuffer = (uint8_t*)malloc((size_t)host->heapSize);
    if (host->heapBuffer == nullptr) {
        Host_Trace("ERROR: CreatePlayer failed\n");
        return false;
    }
    host->player = Player_Create(host->heapBuffer, (uint32_t)host->heapSize, 0);
    if (host->player == nullptr) {
        Host_Trace("ERROR: CreatePlayer failed\n");
        return false;
    }
    Player_SetEncoding(host->player, host->encodingIndex);
    PlayerHost_BuildHostTable(host, host->player);
    return true;
}

HBITMAP Host_CreateDibSection(HDC dc, int32_t width, int32_t height) {
    // A negative height would ask for a bottom-up bitmap of the opposite
    // size, which the white fill below would overrun.
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && bits != nullptr) {
        // Rows of 32-bit pixels need no padding, so the bitmap is exactly width x height x 4
        // bytes: 240 x 320 gives 307200.
        memset(bits, 0xFF, (size_t)width * (size_t)height * 4);  // opaque white
    }
    return bitmap;
}

// Needs memoryDc and player from PlayerHost_InitPlayer. The pixel address is read back from the
// bitmap and handed to the engine, which then draws straight into the memory PlayerHost_CopyPixels
// reads. On failure dibBits stays null and the copy refuses.
bool PlayerHost_CreateFrameBuffer(PlayerHost* host) {
    host->dib = Host_CreateDibSection(host->memoryDc, host->width, host->height);
    if (host->dib == nullptr) {
        return false;
    }
    BITMAP description;
    host->dibBits = GetObjectA(host->dib, (int)sizeof description, &description) != 0
                        ? (uint8_t*)description.bmBits
                        : nullptr;
    if (host->dibBits == nullptr) {
        return false;
    }
    Player_SetFrameBuffer(host->player, host->dibBits, (uint16_t)host->width, (uint16_t)host->height);
    return true;
}

// The header is checked before the engine is asked to load, so data refused at either step leaves
// frameCount as it was. A loaded movie is rewound and set playing before the call returns.
bool PlayerHost_SetSwfBuffer(PlayerHost* host, const uint8_t* data, uint32_t length) {
    Host_Trace("Setting SWF Buffer ...\n");
    if (Player_CheckHeader(data, length) == 0) {
        Host_Trace("SWF File: Invalid SWF data\n");
        return false;
    }
    // Because the engine copies the bytes, the caller may release them as soon as this returns, as
    // nativeSetSWFBuffer does with its Java array.
    if (Player_Load(host->player, data, length, 0, kCopyMovie) == 0) {
        Host_Trace("Invalid SWF Data\n");
        return false;
    }
    host->frameCount = Player_GetFrameCount(host->player);
    int16_t movieWidth = 0;
    int16_t movieHeight = 0;
    Player_GetMovieSize(host->player, &movieWidth, &movieHeight);
    Host_Trace("SWF Dimensions: %d x %d (%d frames)\n", (int)movieWidth, (int)movieHeight, (int)host->frameCount);
    Player_SetQuality(host->player, kQualityHigh);
    PlayerHost_RewindAndPlay(host);
    return true;
}

void PlayerHost_Step(PlayerHost* host) {
    if (!PlayerHost_IsPlaying(host)) {
        Player_Play(host->player);  // a stopped movie runs again
    }
    Player_Step(host->player, 1);
}

void PlayerHost_RewindAndPlay(PlayerHost* host) {
    Player_Rewind(host->player);
    Player_Play(host->player);
}

bool PlayerHost_IsPlaying(PlayerHost* host) {
    return Player_IsPlaying(host->player) != 0;
}

int32_t PlayerHost_GetFrameCount(const PlayerHost* host) {
    return host->frameCount;
}

// Gives 100 ms while the field still holds the -1 set at construction.
int32_t PlayerHost_GetFrameInterval(const PlayerHost* host) {
    return host->frameIntervalMs == -1 ? PLAYER_HOST_DEFAULT_INTERVAL_MS : host->frameIntervalMs;
}

void PlayerHost_SetFrameInterval(PlayerHost* host, int32_t milliseconds) {
    host->frameIntervalMs = milliseconds;
}

// Only a missing frame buffer counts as failure; a null destination or zero count succeeds and
// copies nothing. With a 240 x 320 frame (76800 pixels), an array of 100 gets the first 100, and a
// longer array keeps its elements past 76800 unchanged.
bool PlayerHost_CopyPixels(const PlayerHost* host, uint32_t* destination, uint32_t count) {
    if (host->dibBits == nullptr) {
        return false;
    }
    uint32_t pixels = (uint32_t)host->width * (uint32_t)host->height;
    uint32_t n = count < pixels ? count : pixels;
    if (n == 0 || destination == nullptr) {
        return true;
    }
    // Bytes B, G, R, A read little-endian are 0xAARRGGBB: Java's ARGB once the
    // alpha byte is forced opaque. The colours stay as they are (premultiplied).
    const uint32_t* source = (const uint32_t*)host->dibBits;
    uint32_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time, so the copy runs at memory speed every frame.
    const __m128i opaque = _mm_set1_epi32((int)0xFF000000u);
    // With n = 10 this loop copies pixels 0 to 7 and the plain loop below copies 8 and 9; without
    // SSE2 the plain loop does them all. The unaligned load and store are needed because a Java
    // array's elements need not start on a 16-byte boundary.
    for (; i + 4 <= n; i += 4) {
        __m128i four = _mm_loadu_si128((const __m128i*)(source + i));
        _mm_storeu_si128((__m128i*)(destination + i), _mm_or_si128(four, opaque));
    }
#endif
    for (; i < n; ++i) {
        destination[i] = source[i] | 0xFF000000u;
    }
    return true;
}

// Each field is nulled once its resource is gone, so a partly built host can be released and a
// second call finds nothing left to free.
void PlayerHost_Release(PlayerHost* host) {
    if (host->player != nullptr) {
        Player_Destroy(host->player);  // lives inside heapBuffer: it goes first
        host->player = nullptr;
    }
    free(host->heapBuffer);
    host->heapBuffer = nullptr;
    if (host->fontHelper != nullptr) {
        // Must run while memoryDc still exists, because the helper was set up on that context.
        FontHelper_RestoreFirstFont(host->fontHelper);
        free(host->fontHelper);
        host->fontHelper = nullptr;
    }
    if (host->dib != nullptr) {
        // dibBits points into the bitmap's own memory, so it is cleared along with the handle.
        DeleteObject(host->dib);
        host->dib = nullptr;
        host->dibBits = nullptr;
    }
    if (host->memoryDc != nullptr) {
        DeleteDC(host->memoryDc);
        host->memoryDc = nullptr;
    }
}

// The order matters: the later steps read the size and heapSize set by PlayerHost_Construct, and
// the frame buffer needs the context and player from PlayerHost_InitPlayer.
PlayerHost* PlayerHost_New(int32_t width, int32_t height) {
    PlayerHost* host = (PlayerHost*)malloc(sizeof(PlayerHost));
    if (host == nullptr) {
        return nullptr;
    }
    PlayerHost_Construct(host, width, height);
    PlayerHost_InitPlayer(host);
    PlayerHost_CreateFrameBuffer(host);
    return host;
}

// Accepts null, which is what nativeDestroy passes when HostHandles_Take does not know the handle.
void PlayerHost_Delete(PlayerHost* host) {
    if (host == nullptr) {
        return;
    }
    PlayerHost_Release(host);
    free(host);
}
