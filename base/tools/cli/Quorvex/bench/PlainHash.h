// The one-at-a-time hash written as the plain loop of its definition, the yardstick the
// benchmarks and the floor program measure the tool's hash and whole runs against.
#pragma once

#include <cstdint>

namespace quorvex::bench {

inline std::uint32_t PlainMixBytes(std::uint32_t h, const unsigned char* begin,
                                   const unsigned char* end) {
    for (; begin != end; ++begin) {
        h += *begin;
        h += h << 10;
        h ^= h >> 6;
    }
    return h;
}

inline std::uint32_t PlainFinish(std::uint32_t h) {
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

}  // namespace quorvex::bench
