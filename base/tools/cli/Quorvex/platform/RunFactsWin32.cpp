/*
 * Takes the wall clock, the performance counter and the DNS host name from Windows; the two
 * functions share no state, and a failed counter or name query leaves zero or an empty string.
 */
#include "platform/RunFacts.h"

#include <windows.h>

#include "platform/WidePath.h"

namespace quorvex {

ClockReading ReadClock() {
    ClockReading reading;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // 100-nanosecond steps since 1601-01-01, which lies 11644473600 seconds before 1970.
    const std::uint64_t steps =
        static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
    reading.utcSeconds = static_cast<std::int64_t>(steps / 10000000) - 11644473600;
    LARGE_INTEGER counter;
    LARGE_INTEGER frequency;
    if (QueryPerformanceCounter(&counter) != 0 && QueryPerformanceFrequency(&frequency) != 0 &&
        frequency.QuadPart > 0) {
        // Seconds and remainder are scaled apart because counter * 1000000000 would overflow 64
        // bits after about 922 seconds at 10 MHz; there 25000000 ticks split into 2 and 5000000,
        // giving 2500000000.
        const std::int64_t whole = counter.QuadPart / frequency.QuadPart;
        const std::int64_t part = counter.QuadPart % frequency.QuadPart;
        reading.steadyNanoseconds = whole * 1000000000 + part * 1000000000 / frequency.QuadPart;
    }
    return reading;
}

std::string HostName() {
    wchar_t name[256] = {};
    DWORD size = sizeof name / sizeof name[0];
    if (GetComputerNameExW(ComputerNameDnsHostname, name, &size) == 0) {
        return {};
    }
    return native::Utf8FromWide(name);
}

}  // namespace quorvex
