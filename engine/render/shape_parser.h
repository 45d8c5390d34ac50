// The shape parser: reads the drawing data of a shape character (its fill
// and line style arrays and the shape records) and of font glyphs (the same
// records without style arrays). Each style becomes a fill instance prepared
// for the device; each edge record becomes a CurveSegment already in device
// (or sub-pixel) units, pulled one record at a time by the object builder.
//
// Every point is the matrix applied to the pen accumulated in twips, never a
// sum of transformed deltas, so rounding does not creep along a path.
#ifndef LUMARIND_RENDER_SHAPE_PARSER_H
#define LUMARIND_RENDER_SHAPE_PARSER_H

#include <stdint.h>

#include "render/curve.h"
#include "render/cxform.h"
#include "render/edge_builder.h"
#include "render/stroker.h"
#include "swf/geom.h"
#include "swf/swf_cursor.h"

struct DisplayNode;
struct FillInstance;
struct HostContext;
struct MovieInstance;
struct RasterContext;

enum {
    SHAPE_INLINE_STYLES = 8,
    SHAPE_RECORD_EDGE = 0,
    SHAPE_RECORD_END = 128,        // the end of the shape, or an error
    SHAPE_FLAG_MOVE = 0x01,
    SHAPE_FLAG_FILL0 = 0x02,
    SHAPE_FLAG_FILL1 = 0x04,
    SHAPE_FLAG_LINE = 0x08,
    SHAPE_FLAG_NEW_STYLES = 0x10
};

struct LineStyleEntry {
    FillInstance* fill;
    int32_t width;  // device units
};

struct ShapeParseContext {
    SwfCursor cursor;
    EdgeBuilder builder;
    MovieInstance* movie;
    HostContext* hostContext;
    FillInstance* styleList;        // the fills made by this parse, through nextInObject
    FillInstance** styleListPtr;    // where new fills are pushed (normally &styleList)
    Matrix matrix;                  // twips to device units
    Cxform cxform;                  // applied to every style colour
    int32_t ratio;                  // 16.16 morph ratio
    RasterContext* rasterContext;
    int32_t styleBase;              // styles of earlier arrays of the shape
    int32_t lineCount, fillCount;
    FillInstance** fillTable;       // [0] = null
    LineStyleEntry* lineTable;      // [0] = {null, 0}
    int32_t fillCapacity, lineCapacity;
    FillInstance* inlineFills[SHAPE_INLINE_STYLES];
    LineStyleEntry inlineLines[SHAPE_INLINE_STYLES];
    int32_t fillBits, lineBits;
    uint8_t hasAlpha;
    uint8_t styleType;              // the fill style type being read
    int32_t lineStyle, fill0, fill1;
    int32_t penX, penY;             // twips
    int32_t lastX, lastY;           // device image of the pen
    uint8_t useNonZero;
    DisplayNode* node;
    StrokerContext stroker;
};

void ShapeParser_Construct(ShapeParseContext* ctx, HostContext* hostContext);
// Resets the context over the movie's data at position.
void ShapeParser_Begin(ShapeParseContext* ctx, MovieInstance* movie, uint8_t* data, int32_t position,
                       const Matrix* matrix);
bool ShapeParser_ReadStyles(ShapeParseContext* ctx);
// SHAPE_RECORD_EDGE with the segment written, the style-change flags
// (1..31), or SHAPE_RECORD_END at the end or after an error.
int32_t ShapeParser_ReadRecord(ShapeParseContext* ctx, CurveSegment* out);
void ShapeParser_PrepareStyle(ShapeParseContext* ctx, FillInstance* fill);
bool ShapeParser_ReserveFills(ShapeParseContext* ctx, int32_t n);
// A style array's count (0xFF escape); a count beyond the bytes left is
// corrupt data (error 3) and false.
bool ShapeParser_ReadStyleCount(ShapeParseContext* ctx, int32_t* count);
// A fresh fill from the stage's pool, initialised and pushed onto the list
// the context designates; null when the pool has none.
FillInstance* ShapeParser_NewFill(ShapeParseContext* ctx, int32_t depth);
bool ShapeParser_ReserveLines(ShapeParseContext* ctx, int32_t n);
// Releases every fill of the style list back to the stage's fill pool.
void ShapeParser_ReleaseStyles(ShapeParseContext* ctx);
void ShapeParser_Destroy(ShapeParseContext* ctx, uint32_t flags);
// A mask: one clip layer on the node's fill list stands for every fill
// style; line styles map to nothing.
void ShapeParser_UseClipLayer(ShapeParseContext* ctx);

// A bitmap fill style (id and matrix at the cursor; ctx->styleType its type)
// into fill, decoding the bitmap first when it has no pixels: a missing,
// non-bitmap or unusable character paints opaque red. False when the step
// must stop (the shape is built again later) or memory ran out.
bool ShapeParser_ReadBitmapFill(ShapeParseContext* ctx, FillInstance* fill);

#endif
