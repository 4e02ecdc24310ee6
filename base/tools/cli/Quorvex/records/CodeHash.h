// The code hash: the one-at-a-time hash, started from the build-time HashSeed instead
// of 0. The consumer of the records computes the same value over the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvex {

inline constexpr std::uint32_t HashSeed = QUORVEX_HASH_SEED;
static_assert(HashSeed != 0, "the hash seed must be non-zero");

// The per-byte mixing over [begin, end), continuing from state.
std::uint32_t MixHashBytes(std::uint32_t state, const unsigned char* begin,
                           const unsigned char* end);

// The most ranges MixHashLanes mixes side by side.
inline constexpr std::size_t maxHashLanes = 4;

// The per-byte mixing of several independent ranges at once: for each of the first lanes
// (1 to maxHashLanes) states, the count bytes at cursors[i] are mixed into states[i]
// exactly as MixHashBytes would mix them, and cursors[i] moves past them. Each range's
// mixing is one chain of dependent steps per byte; the chains of different ranges are
// interleaved, so that the processor runs them side by side.
void MixHashLanes(std::uint32_t* states, const unsigned char** cursors, std::size_t lanes,
                  std::size_t count);

// The final avalanche applied after the last byte.
std::uint32_t FinishHash(std::uint32_t state);

// The hash of [begin, end) started from seed; with a seed of 0 this is the published
// one-at-a-time hash.
std::uint32_t ComputeSeededHash(std::uint32_t seed, const unsigned char* begin,
                                const unsigned char* end);

// The code hash of [begin, end). Reads each byte once; no allocation, no output.
std::uint32_t ComputeCodeHash(const unsigned char* begin, const unsigned char* end);

}  // namespace quorvex
