// Movie target: the input (after two option bytes) is a whole SWF movie.
#include <stddef.h>
#include <stdint.h>

#include "fuzz_player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t used = 0;
    FuzzRunOptions options = FuzzRun_OptionsFrom(data, size, &used);
    FuzzRun_Movie(data + used, size - used, options);
    return 0;
}
