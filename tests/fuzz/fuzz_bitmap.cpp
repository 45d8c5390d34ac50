// Bitmap target: the input's first byte picks a bitmap tag (DefineBitsJPEG2,
// DefineBitsJPEG3, DefineBitsLossless, DefineBitsLossless2, or JPEGTables
// followed by DefineBits) and the fill kind; the rest is the tag's body after
// the character id. A shape filled with the bitmap is shown, scaled up.
#include <stddef.h>
#include <stdint.h>

#include "fuzz_player.h"
#include "support/swf_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static const uint16_t kTags[] = {SwfBuilder::TagDefineBitsJpeg2, SwfBuilder::TagDefineBitsJpeg3,
                                     SwfBuilder::TagDefineBitsLossless, SwfBuilder::TagDefineBitsLossless2,
                                     SwfBuilder::TagDefineBits};
    uint8_t pick = data[0];
    uint16_t tag = kTags[(pick & 7) % 5];
    SwfBytes body(data + 1, data + size);
    SwfBuilder movie = SwfBuilder::Movie(4, {0, 4800, 0, 6400}, 12 << 8, 2);
    if (tag == SwfBuilder::TagDefineBits) {
        // The body is split: the first half are the shared tables.
        size_t half = body.size() / 2;
        movie.Tag(SwfBuilder::TagJpegTables, SwfBytes(body.begin(), body.begin() + half), true);
        body.erase(body.begin(), body.begin() + half);
    }
    movie.Tag(tag, SwfBuilder().U16(1).Raw(body), true);
    SwfBuilder::Matrix fillMatrix = {(pick & 0x10) ? 0x140000 : 0x10000, 0, 0, (pick & 0x10) ? 0x140000 : 0x10000, 0, 0};
    SwfBuilder shape;
    shape.ShapeStyles({SwfBuilder::FillStyle::Bitmap((pick & 0x08) ? 0x41 : 0x40, 1, fillMatrix)}, {}, true);
    SwfBuilder::StyleChange start;
    start.moveX = 0;
    start.moveY = 0;
    start.fill1 = 1;
    shape.StyleChangeRecord(start);
    shape.StraightEdge(4000, 0).StraightEdge(0, 4000).StraightEdge(-4000, 0).StraightEdge(0, -4000).EndShape();
    movie.DefineShape(2, {0, 4000, 0, 4000}, shape, SwfBuilder::TagDefineShape3);
    SwfBuilder::Place place;
    place.depth = 1;
    place.id = 2;
    if (pick & 0x20)
        place.matrix = SwfBuilder::Matrix{0x8000, 0x2000, -0x2000, 0x8000, 200, 100};
    if (pick & 0x40)
        place.cxform = SwfBuilder::Cxform{128, 256, 300, 200, 10, -20, 0, 0};
    movie.PlaceObject2(place);
    movie.ShowFrame().ShowFrame().End();
    SwfBytes swf = movie.Finish();
    FuzzRunOptions options;
    options.steps = 3;
    options.controls = (pick & 0x80) ? 8 : 0;
    FuzzRun_Movie(swf.data(), swf.size(), options);
    return 0;
}
