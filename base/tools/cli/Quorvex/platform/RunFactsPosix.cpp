#include "platform/RunFacts.h"

#include <time.h>
#include <unistd.h>

namespace quorvex {

ClockReading ReadClock() {
    ClockReading reading;
    struct timespec now {};
    if (clock_gettime(CLOCK_REALTIME, &now) == 0) {
        reading.utcSeconds = static_cast<std::int64_t>(now.tv_sec);
    }
    if (clock_gettime(CLOCK_MONOTONIC, &now) == 0) {
        reading.steadyNanoseconds = static_cast<std::int64_t>(now.tv_sec) * 1000000000 +
                                    static_cast<std::int64_t>(now.tv_nsec);
    }
    return reading;
}

std::string HostName() {
    // POSIX allows 255 bytes, and a name that fills the buffer need not end in a null.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

}  // namespace quorvex
