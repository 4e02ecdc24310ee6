// The same file including headers of its own layer and of the platform layer below it,
// which the readers library reaches: it builds, so a failure of its twin is the order's.
#include "platform/InputFile.h"
#include "readers/ElfImage.h"

int LayerOrderProbe() {
    return static_cast<int>(sizeof(quorvex::ElfImage) + sizeof(quorvex::InputFile));
}
