/*
 * Keeps one row of names per platform and hands out the row chosen at compile time.
 */
#include "launcher/platform_names.h"

namespace {

const PlatformNames kPlatformNames[] = {
    // Windows
    {'\\', '/', ';', {"jre", "..\\jre"}, {"bin\\client\\jvm.dll", "bin\\hotspot\\jvm.dll"}, "jre", "bin", "lib", "ext"},
    // Linux
    {'/', '\0', ':', {"jre", "../jre"}, {"lib/client/libjvm.so", "lib/server/libjvm.so"}, "jre", "bin", "lib", "ext"},
};

#if defined(_WIN32)
// An index into kPlatformNames, so it must follow the order of the rows.
constexpr int kThisPlatform = 0;
#else
constexpr int kThisPlatform = 1;
#endif

}  // namespace

const PlatformNames* Platform_Names(void) { return &kPlatformNames[kThisPlatform]; }
