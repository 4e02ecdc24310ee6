#include "records/CodeHash.h"

#include <utility>

namespace quorvex {

namespace {

// Keeps the compiler from seeing through value, so that the sums around it are formed in
// the order written.
inline std::uint32_t Opaque(std::uint32_t value) {
#if defined(__GNUC__) || defined(__clang__)
    asm("" : "+r"(value));
#endif
    return value;
}

// One byte of the per-byte mixing. Written as defined, h += b; h += h << 10; h ^= h >> 6
// is a chain of five dependent steps (add, shift, add, shift, xor). Because
// (h + b) * 1025 = (h + b * 1025) + (h << 10), and b * 1025 does not depend on h, the sum
// h + b * 1025 and the shift h << 10 can be formed side by side, which leaves four steps
// on the chain. Compilers fold the expression back into the five-step form unless the
// partial sum is opaque to them.
inline std::uint32_t MixByte(std::uint32_t h, unsigned char byte) {
    std::uint32_t spread = std::uint32_t{byte} + (std::uint32_t{byte} << 10);
    h = Opaque(h + spread) + (h << 10);
    return h ^ (h >> 6);
}

// The lanes' steps written out one after the other for each byte (a pack expansion, not a
// loop), so that every state stays in a register whatever the compiler unrolls.
template <std::size_t... lane>
void MixLanes(std::index_sequence<lane...>, std::uint32_t* states, const unsigned char** cursors,
              std::size_t count) {
    std::uint32_t state[] = {states[lane]...};
    const unsigned char* cursor[] = {cursors[lane]...};
    for (std::size_t i = 0; i < count; ++i) {
        ((state[lane] = MixByte(state[lane], cursor[lane][i])), ...);
    }
    ((states[lane] = state[lane]), ...);
    ((cursors[lane] = cursor[lane] + count), ...);
}

}  // namespace

void MixHashLanes(std::uint32_t* states, const unsigned char** cursors, std::size_t lanes,
                  std::size_t count) {
    static_assert(maxHashLanes == 4);
    switch (lanes) {
        case 0:
            break;
        case 1:
            MixLanes(std::make_index_sequence<1>(), states, cursors, count);
            break;
        case 2:
            MixLanes(std::make_index_sequence<2>(), states, cursors, count);
            break;
        case 3:
            MixLanes(std::make_index_sequence<3>(), states, cursors, count);
            break;
        default:
            MixLanes(std::make_index_sequence<4>(), states, cursors, count);
            break;
    }
}

std::uint32_t MixHashBytes(std::uint32_t state, const unsigned char* begin,
                           const unsigned char* end) {
    for (; begin != end; ++begin) {
        state = MixByte(state, *begin);
    }
    return state;
}

std::uint32_t FinishHash(std::uint32_t state) {
    state += state << 3;
    state ^= state >> 11;
    state += state << 15;
    return state;
}

std::uint32_t ComputeSeededHash(std::uint32_t seed, const unsigned char* begin,
                                const unsigned char* end) {
    return FinishHash(MixHashBytes(seed, begin, end));
}

std::uint32_t ComputeCodeHash(const unsigned char* begin, const unsigned char* end) {
    return ComputeSeededHash(HashSeed, begin, end);
}

}  // namespace quorvex
