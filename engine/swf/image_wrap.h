// The image-wrapper movie: a JPEG image, or an image only the host can
// decode, that a load delivers into a level or a clip is shown through a
// small generated SWF 4 movie of one frame: the bitmap as character 1, a
// rectangle of the image's size filled with it (character 2) and its
// placement at depth 1. Host-decoded pixels travel in the engine's raw
// bitmap tag 199, 4-byte aligned in the movie data so that they are used in
// place.
#ifndef LUMARIND_SWF_IMAGE_WRAP_H
#define LUMARIND_SWF_IMAGE_WRAP_H

struct MovieInstance;

enum {
    IMAGE_WRAP_OVERHEAD = 114,   // movie bytes besides the image data
    IMAGE_WRAP_MAX_SIDE = 3276   // the placement's 16-bit translation holds no larger image
};

// Replaces the movie's loader buffer by the generated movie; isOther for
// host-decoded data, else JPEG. False leaves the buffer as loaded: a bad or
// oversized JPEG raises error 11 first, an image the host cannot size
// raises nothing. An image the host then fails to decode raises error 15
// and gives a movie that shows nothing.
bool Movie_WrapImage(MovieInstance* movie, bool isOther);

#endif
