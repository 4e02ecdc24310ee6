// A file of the readers layer that includes a header of the runs layer, above it: the
// build must refuse it, since the readers library does not reach the runs headers.
#include "runs/Options.h"

int LayerOrderProbe() {
    return static_cast<int>(sizeof(quorvex::Options));
}
