/*
 * Hands main's own argv back unchanged and leaves argc alone.
 */
#include "platform/Arguments.h"

namespace quorvex {

const char* const* ArgumentsAsTyped(int&, char** argv) {
    return argv;
}

}  // namespace quorvex
