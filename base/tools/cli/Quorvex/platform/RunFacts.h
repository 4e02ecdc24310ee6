// The facts a report of a run gives about when and where it ran: the system's clock and
// the machine's host name.
#pragma once

#include <cstdint>
#include <string>

namespace quorvex {

struct ClockReading {
    // The wall clock in UTC: whole seconds since 1970-01-01T00:00:00, leap seconds not
    // counted (POSIX: CLOCK_REALTIME; Windows: GetSystemTimeAsFileTime).
    std::int64_t utcSeconds = 0;
    // A clock that only ever goes forward, for how long something took; its start means
    // nothing (POSIX: CLOCK_MONOTONIC; Windows: QueryPerformanceCounter).
    std::int64_t steadyNanoseconds = 0;
};

ClockReading ReadClock();

// The name the machine goes by on the network as the system gives it (POSIX:
// gethostname; Windows: the DNS host name of GetComputerNameExW, in UTF-8); empty when
// the system gives none.
std::string HostName();

}  // namespace quorvex
