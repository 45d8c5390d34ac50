// Action-stream target: the input is the body of a DoAction tag in an
// otherwise valid movie with a clip to act on, run over a few frames.
#include <stddef.h>
#include <stdint.h>

#include "fuzz_player.h"
#include "support/swf_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SwfBuilder clip;
    clip.DoAction(SwfActions()).ShowFrame().ShowFrame().End();
    SwfBuilder movie = SwfBuilder::Movie(4, {0, 4800, 0, 6400}, 12 << 8, 3);
    movie.DefineRectShape(1, {0, 400, 0, 400}, {0x40, 0x80, 0xC0, 0xFF});
    movie.DefineSprite(2, 2, clip);
    SwfBuilder::Place place;
    place.depth = 1;
    place.id = 2;
    place.name = "a";
    movie.PlaceObject2(place);
    movie.PlaceObject(1, 2);
    movie.Tag(SwfBuilder::TagDoAction, SwfBytes(data, data + size), true);
    movie.ShowFrame().ShowFrame().ShowFrame().End();
    SwfBytes swf = movie.Finish();
    FuzzRunOptions options;
    options.steps = 4;
    FuzzRun_Movie(swf.data(), swf.size(), options);
    return 0;
}
