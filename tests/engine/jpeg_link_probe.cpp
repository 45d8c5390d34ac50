// The engine linked on its own with libjpeg's static archive and zlib, for
// the checks that libjpeg reaches no allocator but the engine's.
#include "engine/render/bitmap_tag.h"
#include "engine/swf/image_wrap.h"

extern "C" void* JpegLinkProbe_Entry()
{
    return (void*)&BitmapTag_Decode == (void*)&Movie_WrapImage ? nullptr : (void*)&BitmapTag_Decode;
}
