// Integers as a file stores them: a plain array of bytes in a stated byte order. A struct
// made of these has the exact layout of the on-disk record (alignment 1, no padding), can
// be filled with one memcpy from any buffer, and converts each field to a host-order value
// on use. Byte order is handled here and nowhere else, and no access is ever unaligned.
#pragma once

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace quorvex {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "hosts with a mixed byte order are not supported");

// Reverses the order of the bytes of value.
template <typename T>
constexpr T ByteSwap(T value) {
    static_assert(std::is_unsigned_v<T>, "ByteSwap works on unsigned integers");
    T result = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        result = static_cast<T>((result << CHAR_BIT) | (value & 0xFFu));
        value = static_cast<T>(value >> CHAR_BIT);
    }
    return result;
}

// An unsigned integer of type T stored in byte order E.
template <typename T, std::endian E>
struct PackedInt {
    static_assert(std::is_unsigned_v<T>, "PackedInt holds unsigned integers");

    std::uint8_t bytes[sizeof(T)];

    // The value in host byte order.
    T Value() const {
        T value;
        std::memcpy(&value, bytes, sizeof value);
        if constexpr (E != std::endian::native) {
            value = ByteSwap(value);
        }
        return value;
    }

    // Stores value, given in host byte order.
    void Store(T value) {
        if constexpr (E != std::endian::native) {
            value = ByteSwap(value);
        }
        std::memcpy(bytes, &value, sizeof value);
    }

    // A field reads and is assigned like the host-order integer it holds.
    operator T() const { return Value(); }
    PackedInt& operator=(T value) {
        Store(value);
        return *this;
    }
};

template <std::endian E>
using U16 = PackedInt<std::uint16_t, E>;
template <std::endian E>
using U32 = PackedInt<std::uint32_t, E>;
template <std::endian E>
using U64 = PackedInt<std::uint64_t, E>;

static_assert(ByteSwap(std::uint16_t{0x0102}) == 0x0201);
static_assert(ByteSwap(std::uint32_t{0x01020304}) == 0x04030201);
static_assert(ByteSwap(std::uint64_t{0x0102030405060708}) == 0x0807060504030201);
static_assert(sizeof(U16<std::endian::big>) == 2 && alignof(U16<std::endian::big>) == 1);
static_assert(sizeof(U32<std::endian::big>) == 4 && alignof(U32<std::endian::big>) == 1);
static_assert(sizeof(U64<std::endian::big>) == 8 && alignof(U64<std::endian::big>) == 1);
static_assert(std::is_trivially_copyable_v<U64<std::endian::little>>);
static_assert(std::is_aggregate_v<U64<std::endian::little>>);

}  // namespace quorvex
