#include "driver/GenerationRun.h"
// PLACEHOLDER: not yet written
namespace quorvex {
int RunGeneration(const Options&) { return 0; }
}
