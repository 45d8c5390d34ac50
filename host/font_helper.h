// Device fonts: the FontHelper that creates, selects and deletes the fonts of
// one PlayerHost's memory context (remembering the font the context had
// first), and the host functions of the device-font slots, which measure and
// draw runs of text straight into the frame buffer.
#ifndef LUMARIND_HOST_FONT_HELPER_H
#define LUMARIND_HOST_FONT_HELPER_H

#include <stdint.h>

#include "host_table.h"
#include "port/gdi/gdi.h"

struct Player;
struct PlayerHost;

enum { FONT_HELPER_FACE_CHARS = 31 };  // a face name beyond this is cut

struct FontHelper {
    HDC dc;
    HFONT selectedFont;  // selected last through the helper
    HFONT previousFont;  // the context's font before the first selection
};

void FontHelper_Construct(FontHelper* helper);
void FontHelper_SetDc(FontHelper* helper, HDC dc);
// The character set of the fonts for an encoding index.
uint8_t FontHelper_CharsetFor(int32_t encodingIndex, bool shiftJis);
// The face a movie's name stands for: the three generic names go to their
// Windows faces, any other name is used as it is.
const char* FontHelper_MapFaceName(const char* name);
// Fills the logical font the helper would create.
void FontHelper_DescribeFont(int32_t encodingIndex, const char* name, int32_t size, bool bold, bool italic,
                             bool shiftJis, LOGFONTA* out);
HFONT FontHelper_CreateFont(FontHelper* helper, int32_t encodingIndex, const char* name, int32_t size, bool bold,
                            bool italic, bool shiftJis);
bool FontHelper_SelectFont(FontHelper* helper, HFONT font);
void FontHelper_DeleteFont(FontHelper* helper, HFONT font);
// Puts the context's first font back (when one was replaced).
void FontHelper_RestoreFirstFont(FontHelper* helper);

// Draws one run while the frame buffer is selected; 0 without a context.
uint16_t PlayerHost_DrawTextRun(PlayerHost* host, const HostTextRun* run);
// Selects the frame buffer, draws the run and selects the previous bitmap back.
uint16_t PlayerHost_DrawText(PlayerHost* host, const HostTextRun* run);

// Host functions of the device-font slots (0x14 to 0x3C).
void BI_BeginTextDraw(Player* player);
uint32_t Host_DrawText(Player* player, const HostTextRun* run);
void BI_EndTextDraw(Player* player);
uint32_t BI_GetBitmapInfo(Player* player, uint16_t pixelSize, uint16_t code, HostGlyphBitmap* out);
uint32_t BI_GetCharacterInfo(Player* player, uint16_t pixelSize, uint16_t code, HostCharMetrics* out);
void Host_GetFontMetrics(Player* player, uint16_t pixelSize, int16_t* ascent, int16_t* descent,
                         int16_t* spaceWidth);
uint32_t Host_GetTextWidth(Player* player, uint16_t pixelSize, const char* text, uint32_t count, int32_t* width);
uint32_t BI_RotateText(Player* player, const HostTextRun* run, int32_t angle);
uint32_t BI_CreateFont(Player* player, const HostFontDesc* desc, uint32_t* outFont);
uint32_t Host_DeleteFont(Player* player, uint32_t font);
uint32_t Host_SelectFont(Player* player, uint32_t font);

#endif
