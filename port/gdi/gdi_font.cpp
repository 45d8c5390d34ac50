// Logical fonts over FreeType and fontconfig.
//
// A font is realised on first use: its face name is looked up with
// fontconfig (the generic Windows faces go to their metric-compatible
// Liberation fonts first), and a FreeType face of its own is made over the
// font file and set to the pixel size the logical font asks for. Font files
// are mapped, not read into the heap, and shared by the faces made from
// them; a file no face uses is unmapped, except the few used last, which
// stay mapped because movies create and delete the same fonts again and
// again. There is no limit on how many files are in use. A negative height is the character (em) height, a positive one the
// cell height (ascent + descent, from the OS/2 Windows metrics, the way the
// Windows font mapper measures cells).
//
// Text arrives as bytes in the code page of the font's character set; each
// byte (or lead and trail byte) becomes one Unicode character through iconv.
// Widths are the sum of the hinted advances in whole pixels, and drawing
// moves the pen by exactly those advances, so what is measured is what is
// drawn. Glyphs are rendered anti-aliased and painted "over" in the text
// colour; painted pixels end up opaque.
//
// FreeType and fontconfig state is process-wide and guarded by one lock.
#include "port/gdi/gdi_internal.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>
#include <fcntl.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace {

const int kDefaultCellHeight = 16;  // what a height of 0 asks for
const int kMaxPixelSize = 2048;     // far beyond any phone screen; bounds glyph bitmaps
const uint32_t kNoChar = 0xFFFFu;   // maps to the font's missing-glyph box
const int kMaxMatches = 32;
const int kIdleFiles = 4;  // files kept mapped while no face uses them

struct CodePage {
    uint8_t charset;
    const char* iconvName;
    uint8_t leadLow1, leadHigh1, leadLow2, leadHigh2;  // double-byte lead ranges; 0 when none
    bool ready;
    iconv_t cd;                // for double-byte characters; (iconv_t)-1 when unavailable
    uint32_t single[256];      // Unicode of each single byte
};

struct FaceMatch {
    char family[LF_FACESIZE];
    int weight;
    bool italic;
    char* path;
    int index;
};

// A mapped font file and the number of faces made over it.
struct FontFile {
    FontFile* next;
    char* path;
    FT_Byte* data;
    size_t size;
    int users;
    uint32_t lastUse;  // a stamp from FontSystem::useClock
};

struct FontSystem {
    std::mutex lock;
    FontFile* files;
    uint32_t useClock;
    bool freetypeTried;
    FT_Library library;
    bool fontconfigTried;
    bool fontconfigReady;
    FaceMatch matches[kMaxMatches];
    int matchCount;
    int nextReplaced;
    CodePage codePages[15];
};

FontSystem& Gdi_Fonts() {
    static FontSystem fonts = {
        {}, nullptr, 0, false, nullptr, false, false, {}, 0, 0,
        {
            {ANSI_CHARSET, "CP1252", 0, 0, 0, 0, false, (iconv_t)-1, {}},
            {SHIFTJIS_CHARSET, "CP932", 0x81, 0x9F, 0xE0, 0xFC, false, (iconv_t)-1, {}},
            {HANGUL_CHARSET, "CP949", 0x81, 0xFE, 0, 0, false, (iconv_t)-1, {}},
            {GB2312_CHARSET, "CP936", 0x81, 0xFE, 0, 0, false, (iconv_t)-1, {}},
            {CHINESEBIG5_CHARSET, "CP950", 0x81, 0xFE, 0, 0, false, (iconv_t)-1, {}},
            {GREEK_CHARSET, "CP1253", 0, 0, 0, 0, false, (iconv_t)-1, {}},
            {TURKISH_CHARSET, "CP1254", 0, 0, 0, 0, false, (iconv_t)-1, {}},
            {BALTIC_CHARSET, "CP1257", 0, 0, 0, 0, false, (iconv_t)-1, {}},
            {RUSSIAN_CHARSET, "CP1251", 0, 0, 0, 0, false, (iconv_t)-1, {}},
            {EASTEUROPE_CHARSET, "CP1250", 0, 0, 0, 0, false, (iconv_t)-1, {}},
            {177, "CP1255", 0, 0, 0, 0, false, (iconv_t)-1, {}},  // Hebrew
            {178, "CP1256", 0, 0, 0, 0, false, (iconv_t)-1, {}},  // Arabic
            {163, "CP1258", 0, 0, 0, 0, false, (iconv_t)-1, {}},  // Vietnamese
            {222, "CP874", 0, 0, 0, 0, false, (iconv_t)-1, {}},   // Thai
            {255, "CP437", 0, 0, 0, 0, false, (iconv_t)-1, {}},   // OEM
        },
    };
    return fonts;
}

// The faces Windows movies name, and the installed fonts with the same metrics.
const struct {
    const char* windowsName;
    const char* localName;
} kFaceMap[] = {
    {"Arial", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"", "Liberation Sans"},
};

bool Gdi_SameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca >= 'A' && ca <= 'Z') ca = (unsigned char)(ca + 32);
        if (cb >= 'A' && cb <= 'Z') cb = (unsigned char)(cb + 32);
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// ---- code pages --------------------------------------------------------

uint32_t CodePage_Convert(iconv_t cd, const uint8_t* bytes, size_t count) {
    if (cd == (iconv_t)-1) {
        return kNoChar;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = (char*)bytes;
    size_t inLeft = count;
    uint8_t outBytes[8];
    char* out = (char*)outBytes;
    size_t outLeft = sizeof outBytes;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == (size_t)-1 || inLeft != 0 || outLeft != 4) {
        return kNoChar;  // undefined in this code page, or more than one character
    }
    return (uint32_t)outBytes[0] | (uint32_t)outBytes[1] << 8 | (uint32_t)outBytes[2] << 16 |
           (uint32_t)outBytes[3] << 24;
}

CodePage* CodePage_For(FontSystem& fonts, uint8_t charset) {
    CodePage* cp = &fonts.codePages[0];
    for (CodePage& candidate : fonts.codePages) {
        if (candidate.charset == charset) {
            cp = &candidate;
        }
    }
    if (!cp->ready) {
        cp->ready = true;
        cp->cd = iconv_open("UTF-32LE", cp->iconvName);
        for (int b = 0; b < 256; ++b) {
            uint8_t byte = (uint8_t)b;
            // Without the converter the bytes are taken as Latin-1.
            cp->single[b] = cp->cd == (iconv_t)-1 ? (uint32_t)b : CodePage_Convert(cp->cd, &byte, 1);
        }
    }
    return cp;
}

bool CodePage_IsLead(const CodePage* cp, uint8_t b) {
    return (cp->leadHigh1 != 0 && b >= cp->leadLow1 && b <= cp->leadHigh1) ||
           (cp->leadHigh2 != 0 && b >= cp->leadLow2 && b <= cp->leadHigh2);
}

// The character at p (left bytes remain) and how many bytes it takes.
uint32_t CodePage_Next(const CodePage* cp, const uint8_t* p, uint32_t left, uint32_t* used) {
    if (left >= 2 && CodePage_IsLead(cp, p[0])) {
        *used = 2;
        return CodePage_Convert(cp->cd, p, 2);
    }
    *used = 1;
    return cp->single[p[0]];
}

// ---- font files and matching -------------------------------------------

bool Fonts_Start(FontSystem& fonts) {
    if (!fonts.freetypeTried) {
        fonts.freetypeTried = true;
        if (FT_Init_FreeType(&fonts.library) != 0) {
            fonts.library = nullptr;
        }
    }
    if (!fonts.fontconfigTried) {
        fonts.fontconfigTried = true;
        fonts.fontconfigReady = FcInit() == FcTrue;
    }
    return fonts.library != nullptr && fonts.fontconfigReady;
}

const FaceMatch* Fonts_Match(FontSystem& fonts, const char* family, int weight, bool italic) {
    for (int i = 0; i < fonts.matchCount; ++i) {
        const FaceMatch& m = fonts.matches[i];
        if (m.weight == weight && m.italic == italic && strcmp(m.family, family) == 0) {
            return &m;
        }
    }
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return nullptr;
    }
    FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)family);
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (found == nullptr) {
        return nullptr;
    }
    FcChar8* file = nullptr;
    int index = 0;
    char* path = nullptr;
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
        path = strdup((const char*)file);
        if (FcPatternGetInteger(found, FC_INDEX, 0, &index) != FcResultMatch) {
            index = 0;
        }
    }
    FcPatternDestroy(found);
    if (path == nullptr) {
        return nullptr;
    }
    int slot = fonts.matchCount;
    if (slot == kMaxMatches) {
        slot = fonts.nextReplaced;
        fonts.nextReplaced = (fonts.nextReplaced + 1) % kMaxMatches;
        free(fonts.matches[slot].path);
    } else {
        fonts.matchCount++;
    }
    FaceMatch& m = fonts.matches[slot];
    snprintf(m.family, sizeof m.family, "%s", family);
    m.weight = weight;
    m.italic = italic;
    m.path = path;
    m.index = index;
    return &m;
}

FontFile* Fonts_OpenFile(FontSystem& fonts, const char* path) {
    for (FontFile* f = fonts.files; f != nullptr; f = f->next) {
        if (strcmp(f->path, path) == 0) {
            f->users++;
            return f;
        }
    }
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info;
    void* data = MAP_FAILED;
    if (fstat(fd, &info) == 0 && info.st_size > 0) {
        data = mmap(nullptr, (size_t)info.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    close(fd);  // the mapping keeps the file
    if (data == MAP_FAILED) {
        return nullptr;
    }
    FontFile* file = (FontFile*)calloc(1, sizeof(FontFile));
    char* copy = file != nullptr ? strdup(path) : nullptr;
    if (copy == nullptr) {
        free(file);
        munmap(data, (size_t)info.st_size);
        return nullptr;
    }
    file->path = copy;
    file->data = (FT_Byte*)data;
    file->size = (size_t)info.st_size;
    file->users = 1;
    file->next = fonts.files;
    fonts.files = file;
    return file;
}

// Unmaps files no face uses, all but the kIdleFiles used last.
void Fonts_TrimIdleFiles(FontSystem& fonts) {
    for (;;) {
        int idle = 0;
        FontFile** oldest = nullptr;
        for (FontFile** f = &fonts.files; *f != nullptr; f = &(*f)->next) {
            if ((*f)->users == 0) {
                idle++;
                if (oldest == nullptr || (int32_t)((*f)->lastUse - (*oldest)->lastUse) < 0) {
                    oldest = f;
                }
            }
        }
        if (idle <= kIdleFiles) {
            return;
        }
        FontFile* gone = *oldest;
        *oldest = gone->next;
        munmap(gone->data, gone->size);
        free(gone->path);
        free(gone);
    }
}

void Fonts_ReleaseFile(FontSystem& fonts, FontFile* file) {
    if (file == nullptr || --file->users > 0) {
        return;
    }
    file->lastUse = ++fonts.useClock;
    Fonts_TrimIdleFiles(fonts);
}

}  // namespace

// ---- realised faces ------------------------------------------------------

struct GdiFace {
    FT_Face ft;
    FontFile* file;
    const CodePage* codePage;
    int pixelSize;
    int ascent;
    int descent;
    int aveCharWidth;
    int maxCharWidth;
    int16_t byteAdvance[256];  // advance of each single byte, -1 until measured
};

namespace {

int Face_Scale(long fontUnits, int pixelSize, int unitsPerEm) {
    return (int)((fontUnits * pixelSize + unitsPerEm / 2) / unitsPerEm);
}

GdiFace* Face_Realize(FontSystem& fonts, GdiFont* font) {
    if (font->face != nullptr || font->realizeFailed) {
        return font->face;
    }
    font->realizeFailed = true;
    if (!Fonts_Start(fonts)) {
        return nullptr;
    }
    char requested[LF_FACESIZE];
    memcpy(requested, font->desc.lfFaceName, LF_FACESIZE);
    requested[LF_FACESIZE - 1] = '\0';
    const char* family = requested;
    for (const auto& entry : kFaceMap) {
        if (Gdi_SameName(entry.windowsName, requested)) {
            family = entry.localName;
        }
    }
    int weight = font->desc.lfWeight <= 0 ? FW_NORMAL : (font->desc.lfWeight > 1000 ? 1000 : font->desc.lfWeight);
    const FaceMatch* match = Fonts_Match(fonts, family, weight, font->desc.lfItalic != 0);
    if (match == nullptr) {
        return nullptr;
    }
    GdiFace* face = (GdiFace*)calloc(1, sizeof(GdiFace));
    if (face == nullptr) {
        return nullptr;
    }
    face->file = Fonts_OpenFile(fonts, match->path);
    if (face->file == nullptr ||
        FT_New_Memory_Face(fonts.library, face->file->data, (FT_Long)face->file->size, match->index, &face->ft) != 0) {
        Fonts_ReleaseFile(fonts, face->file);
        free(face);
        return nullptr;
    }
    FT_Face ft = face->ft;
    if (!FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) {
        FT_Done_Face(ft);
        Fonts_ReleaseFile(fonts, face->file);
        free(face);
        return nullptr;
    }
    FT_Select_Charmap(ft, FT_ENCODING_UNICODE);
    const TT_OS2* os2 = (const TT_OS2*)FT_Get_Sfnt_Table(ft, FT_SFNT_OS2);
    long cellAscent = os2 != nullptr && os2->usWinAscent != 0 ? os2->usWinAscent : ft->ascender;
    long cellDescent = os2 != nullptr && os2->usWinAscent != 0 ? os2->usWinDescent : -ft->descender;
    if (cellAscent + cellDescent <= 0) {
        cellAscent = ft->units_per_EM;
        cellDescent = 0;
    }
    int upem = ft->units_per_EM;
    long height = font->desc.lfHeight;
    long pixelSize;
    if (height < 0) {
        pixelSize = -height;
    } else {
        long cell = height == 0 ? kDefaultCellHeight : height;
        pixelSize = (cell * upem + (cellAscent + cellDescent) / 2) / (cellAscent + cellDescent);
    }
    if (pixelSize < 1) pixelSize = 1;
    if (pixelSize > kMaxPixelSize) pixelSize = kMaxPixelSize;
    face->pixelSize = (int)pixelSize;
    FT_Set_Pixel_Sizes(ft, 0, (FT_UInt)pixelSize);
    face->ascent = Face_Scale(cellAscent, face->pixelSize, upem);
    face->descent = Face_Scale(cellDescent, face->pixelSize, upem);
    face->aveCharWidth = os2 != nullptr ? Face_Scale(os2->xAvgCharWidth, face->pixelSize, upem) : face->pixelSize / 2;
    face->maxCharWidth = Face_Scale(ft->max_advance_width, face->pixelSize, upem);
    face->codePage = CodePage_For(fonts, font->desc.lfCharSet);
    for (int16_t& a : face->byteAdvance) {
        a = -1;
    }
    font->face = face;
    font->realizeFailed = false;
    return face;
}

FT_UInt Face_GlyphIndex(const GdiFace* face, uint32_t code) {
    return code == kNoChar ? 0 : FT_Get_Char_Index(face->ft, code);
}

int Face_GlyphAdvance(GdiFace* face, FT_UInt glyph) {
    if (FT_Load_Glyph(face->ft, glyph, FT_LOAD_DEFAULT) != 0) {
        return 0;
    }
    long advance = (face->ft->glyph->advance.x + 32) >> 6;
    return advance < 0 ? 0 : (int)advance;
}

// Advance of the character that begins at p; single bytes are cached.
int Face_CharAdvance(GdiFace* face, const uint8_t* p, uint32_t used, uint32_t code) {
    if (used == 1 && face->byteAdvance[p[0]] >= 0) {
        return face->byteAdvance[p[0]];
    }
    int advance = Face_GlyphAdvance(face, Face_GlyphIndex(face, code));
    if (used == 1) {
        face->byteAdvance[p[0]] = (int16_t)(advance > 0x7FFF ? 0x7FFF : advance);
    }
    return advance;
}

uint8_t Blend(uint8_t dst, uint8_t src, uint32_t coverage) {
    return (uint8_t)((dst * (255u - coverage) + src * coverage + 127u) / 255u);
}

void Face_PaintGlyph(const FT_Bitmap& glyph, int left, int top, GdiBitmap* target, const RECT& clip,
                     COLORREF colour) {
    if (glyph.pixel_mode != FT_PIXEL_MODE_GRAY && glyph.pixel_mode != FT_PIXEL_MODE_MONO) {
        return;
    }
    uint8_t red = (uint8_t)(colour & 0xFF);
    uint8_t green = (uint8_t)((colour >> 8) & 0xFF);
    uint8_t blue = (uint8_t)((colour >> 16) & 0xFF);
    int rows = (int)glyph.rows;
    int width = (int)glyph.width;
    int pitch = glyph.pitch < 0 ? -glyph.pitch : glyph.pitch;
    int y0 = top < clip.top ? clip.top - top : 0;
    int y1 = top + rows > clip.bottom ? clip.bottom - top : rows;
    int x0 = left < clip.left ? clip.left - left : 0;
    int x1 = left + width > clip.right ? clip.right - left : width;
    for (int r = y0; r < y1; ++r) {
        const uint8_t* src = glyph.buffer + (size_t)(glyph.pitch < 0 ? rows - 1 - r : r) * (size_t)pitch;
        int py = top + r;
        int row = target->topDown ? py : target->height - 1 - py;
        uint8_t* dstRow = target->bits + (size_t)row * (size_t)target->width * 4;
        for (int c = x0; c < x1; ++c) {
            uint32_t coverage = glyph.pixel_mode == FT_PIXEL_MODE_GRAY
                                    ? src[c]
                                    : ((src[c >> 3] >> (7 - (c & 7))) & 1u) * 255u;
            if (coverage == 0) {
                continue;
            }
            uint8_t* px = dstRow + (size_t)(left + c) * 4;
            if (coverage == 255) {
                px[0] = blue;
                px[1] = green;
                px[2] = red;
                px[3] = 0xFF;
            } else {
                px[0] = Blend(px[0], blue, coverage);
                px[1] = Blend(px[1], green, coverage);
                px[2] = Blend(px[2], red, coverage);
                px[3] = Blend(px[3], 0xFF, coverage);
            }
        }
    }
}

}  // namespace

GdiFont* GdiFont_New(const LOGFONTA* desc) {
    if (desc == nullptr) {
        return nullptr;
    }
    GdiFont* font = (GdiFont*)calloc(1, sizeof(GdiFont));
    if (font == nullptr) {
        return nullptr;
    }
    font->header.magic = GDI_MAGIC_LIVE;
    font->header.type = GDI_OBJECT_FONT;
    font->desc = *desc;
    font->desc.lfFaceName[LF_FACESIZE - 1] = '\0';
    return font;
}

void GdiFont_Free(GdiFont* font) {
    if (font == nullptr) {
        return;
    }
    if (font->face != nullptr) {
        FontSystem& fonts = Gdi_Fonts();
        std::lock_guard<std::mutex> guard(fonts.lock);
        FT_Done_Face(font->face->ft);
        Fonts_ReleaseFile(fonts, font->face->file);
        free(font->face);
    }
    font->header.magic = GDI_MAGIC_DEAD;
    free(font);
}

bool GdiFont_GetMetrics(GdiFont* font, TEXTMETRICA* out) {
    FontSystem& fonts = Gdi_Fonts();
    std::lock_guard<std::mutex> guard(fonts.lock);
    GdiFace* face = Face_Realize(fonts, font);
    if (face == nullptr) {
        return false;
    }
    memset(out, 0, sizeof *out);
    out->tmAscent = face->ascent;
    out->tmDescent = face->descent;
    out->tmHeight = face->ascent + face->descent;
    out->tmInternalLeading = out->tmHeight > face->pixelSize ? out->tmHeight - face->pixelSize : 0;
    out->tmAveCharWidth = face->aveCharWidth;
    out->tmMaxCharWidth = face->maxCharWidth;
    out->tmWeight = font->desc.lfWeight <= 0 ? FW_NORMAL : font->desc.lfWeight;
    out->tmItalic = font->desc.lfItalic != 0 ? 1 : 0;
    out->tmCharSet = font->desc.lfCharSet;
    return true;
}

bool GdiFont_MeasureText(GdiFont* font, const char* text, int count, SIZE* out) {
    FontSystem& fonts = Gdi_Fonts();
    std::lock_guard<std::mutex> guard(fonts.lock);
    GdiFace* face = Face_Realize(fonts, font);
    if (face == nullptr) {
        return false;
    }
    const uint8_t* p = (const uint8_t*)text;
    uint32_t left = (uint32_t)count;
    int64_t width = 0;
    while (left > 0) {
        uint32_t used;
        uint32_t code = CodePage_Next(face->codePage, p, left, &used);
        width += Face_CharAdvance(face, p, used, code);
        p += used;
        left -= used;
    }
    out->cx = width > INT32_MAX ? INT32_MAX : (int32_t)width;
    out->cy = face->ascent + face->descent;
    return true;
}

bool GdiFont_DrawText(GdiFont* font, GdiBitmap* target, int x, int y, const RECT* clip, const char* text,
                      uint32_t count, COLORREF colour) {
    FontSystem& fonts = Gdi_Fonts();
    std::lock_guard<std::mutex> guard(fonts.lock);
    GdiFace* face = Face_Realize(fonts, font);
    if (face == nullptr) {
        return false;
    }
    if (clip->left >= clip->right || clip->top >= clip->bottom) {
        return true;  // nothing can show
    }
    int64_t baseline = (int64_t)y + face->ascent;
    // Glyphs stay within a couple of em of the pen; beyond that nothing shows.
    int64_t reach = 2 * (int64_t)face->pixelSize + 2;
    if (baseline - reach >= clip->bottom || baseline + reach < clip->top) {
        return true;
    }
    const uint8_t* p = (const uint8_t*)text;
    uint32_t left = count;
    int64_t pen = x;
    while (left > 0 && pen - reach < clip->right) {
        uint32_t used;
        uint32_t code = CodePage_Next(face->codePage, p, left, &used);
        int advance = Face_CharAdvance(face, p, used, code);
        if (pen + reach >= clip->left) {
            FT_UInt glyph = Face_GlyphIndex(face, code);
            if (FT_Load_Glyph(face->ft, glyph, FT_LOAD_DEFAULT) == 0 &&
                FT_Render_Glyph(face->ft->glyph, FT_RENDER_MODE_NORMAL) == 0) {
                FT_GlyphSlot slot = face->ft->glyph;
                Face_PaintGlyph(slot->bitmap, (int)(pen + slot->bitmap_left), (int)(baseline - slot->bitmap_top),
                                target, *clip, colour);
            }
        }
        pen += advance;
        p += used;
        left -= used;
    }
    return true;
}
