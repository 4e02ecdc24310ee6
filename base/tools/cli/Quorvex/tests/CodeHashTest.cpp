// The code hash against a plain writing of its definition: seeds, high bytes, lanes
// hashed side by side and ranges hashed in pieces.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "records/CodeHash.h"

namespace quorvex {
namespace {

// The one-at-a-time hash written out plainly, as a second opinion.
std::uint32_t ReferenceHash(std::uint32_t seed, const std::string& bytes) {
    // Works in 64 bits and reduces modulo 2^32 after each sum or product, so nothing is lost
    // before the reduction. Multiplying by 1025 stands for adding the value shifted left by 10,
    // and dividing by 64 for a right shift by 6. For "a" with seed 0, h goes 97, 99425, then 98928
    // after the xor.
    std::uint64_t h = seed;
    for (char c : bytes) {
        h = (h + static_cast<unsigned char>(c)) % 4294967296u;
        h = (h * 1025) % 4294967296u;
        h ^= h / 64;
    }
    h = (h * 9) % 4294967296u;
    h ^= h / 2048;
    h = (h * 32769) % 4294967296u;
    return static_cast<std::uint32_t>(h);
}

std::uint32_t SeededHash(std::uint32_t seed, const std::string& bytes) {
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    return ComputeSeededHash(seed, begin, begin + bytes.size());
}

// Unlike SeededHash, takes no seed: ComputeCodeHash starts from HashSeed.
std::uint32_t CodeHash(const std::string& bytes) {
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    return ComputeCodeHash(begin, begin + bytes.size());
}

TEST(CodeHash, SeedZeroGivesThePublishedHash) {
    EXPECT_EQ(SeededHash(0, ""), 0u);
    EXPECT_EQ(SeededHash(0, "a"), 0xca2e9442u);
    EXPECT_EQ(SeededHash(0, "The quick brown fox jumps over the lazy dog"), 0x519e91f5u);
    // Ties the reference to the same known value, so later comparisons with it do not rest on an
    // unchecked formula.
    EXPECT_EQ(ReferenceHash(0, "a"), 0xca2e9442u);
}

TEST(CodeHash, HighBytesCountAsUnsigned) {
    // The last string needs its explicit length of 5: built from the literal alone, it would stop
    // at the zero byte after \xfe.
    const std::string inputs[] = {"\x80", "\xff", std::string("\xfe\x00\x81 x", 5)};
    for (const std::string& bytes : inputs) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        EXPECT_EQ(SeededHash(0, bytes), ReferenceHash(0, bytes));
        EXPECT_EQ(CodeHash(bytes), ReferenceHash(HashSeed, bytes));
    }
    EXPECT_EQ(SeededHash(0, "\x80"), 0x277fcedbu);
}

// Lanes start 61 bytes apart and may overlap. The last lane's start plus the largest count must
// stay inside the 300 bytes: four lanes reach 3 * 61 + 64 = 247.
TEST(CodeHash, LanesMixLikeEachRangeAlone) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        bytes += static_cast<char>(i * 53 + i / 7);
    }
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t lanes = 1; lanes <= maxHashLanes; ++lanes) {
        for (std::size_t count : {0, 1, 7, 64}) {
            std::uint32_t states[maxHashLanes];
            const unsigned char* cursors[maxHashLanes];
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                // A different seed for each lane makes a mix-up of states between lanes visible.
                states[lane] = HashSeed + static_cast<std::uint32_t>(lane);
                cursors[lane] = begin + lane * 61;
            }
            MixHashLanes(states, cursors, lanes, count);
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                const unsigned char* start = begin + lane * 61;
                EXPECT_EQ(states[lane], MixHashBytes(HashSeed + static_cast<std::uint32_t>(lane),
                                                     start, start + count))
                    << lanes << " lanes, lane " << lane << ", " << count << " bytes";
                // Cursors must advance by the count, so a caller can carry on from them; a count
                // of 0 leaves them in place.
                EXPECT_EQ(cursors[lane], start + count);
            }
        }
    }
}

TEST(CodeHash, PiecesMixLikeTheWholeRange) {
    std::string bytes;
    for (int i = 0; i < 61; ++i) {
        bytes += static_cast<char>(i * 37 + 200);
    }
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = begin + bytes.size();
    std::uint32_t whole = ComputeCodeHash(begin, end);
    EXPECT_EQ(whole, ReferenceHash(HashSeed, bytes));
    // Both ends are included, so the first and last cuts leave one piece empty. The state passes
    // unfinished from piece to piece, and FinishHash runs once, after the last.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        std::uint32_t state = MixHashBytes(HashSeed, begin, begin + cut);
        state = MixHashBytes(state, begin + cut, end);
        EXPECT_EQ(FinishHash(state), whole) << "cut at " << cut;
    }
}

TEST(CodeHash, EmptyRangeIsTheFinishedSeed) {
    // Only supplies a valid address: begin equals end, so the range holds no bytes.
    const unsigned char byte = 0;
    std::uint32_t empty = ComputeCodeHash(&byte, &byte);
    // Finishing a state of 0 gives 0, so a nonzero result also shows that HashSeed is not zero.
    EXPECT_NE(empty, 0u);
    EXPECT_EQ(empty, FinishHash(HashSeed));
    EXPECT_EQ(empty, ReferenceHash(HashSeed, ""));
}

}  // namespace
}  // namespace quorvex
