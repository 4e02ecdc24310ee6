#include "records/CustomCheck.h"
// PLACEHOLDER: not yet written
namespace quorvex {
int RunCustomCheck(const char* const*) { return 0; }
}
