// The code hash: the one-at-a-time hash, started from the build-time HashSeed instead
// of 0. The consumer of the records computes the same value over the same bytes.
#pragma once

#include <cstdint>

namespace quorvex {

inline constexpr std::uint32_t HashSeed = QUORVEX_HASH_SEED;
static_assert(HashSeed != 0, "the hash seed must be non-zero");

// The per-byte mixing over [begin, end), continuing from state.
std::uint32_t MixHashBytes(std::uint32_t state, const unsigned char* begin,
                           const unsigned char* end);

// The final avalanche applied after the last byte.
std::uint32_t FinishHash(std::uint32_t state);

// The hash of [begin, end) started from seed; with a seed of 0 this is the published
// one-at-a-time hash.
std::uint32_t ComputeSeededHash(std::uint32_t seed, const unsigned char* begin,
                                const unsigned char* end);

// The code hash of [begin, end). Reads each byte once; no allocation, no output.
std::uint32_t ComputeCodeHash(const unsigned char* begin, const unsigned char* end);

}  // namespace quorvex
