// Byte-order helpers shared by every engine: loads and stores of 32- and 64-bit words in little-
// and big-endian order from unaligned bytes. Internal to the library.
//
// memcpy plus a swap where the host order differs: the compilers turn each into one load or
// store (with bswap/movbe), and nothing here depends on alignment or aliasing rules.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarnel::bytes {

constexpr uint32_t Swap(uint32_t v) { return __builtin_bswap32(v); }
constexpr uint64_t Swap(uint64_t v) { return __builtin_bswap64(v); }

// The same function converts either way: to and from an order is one swap or none.
template <class T>
constexpr T FromLittle(T v)
{
    if constexpr (std::endian::native == std::endian::big)
        return Swap(v);
    return v;
}

template <class T>
constexpr T FromBig(T v)
{
    if constexpr (std::endian::native == std::endian::little)
        return Swap(v);
    return v;
}

inline uint32_t Load32LE(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return FromLittle(v);
}

inline uint32_t Load32BE(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return FromBig(v);
}

inline void Store32LE(uint8_t* p, uint32_t v)
{
    v = FromLittle(v);
    std::memcpy(p, &v, sizeof v);
}

inline void Store32BE(uint8_t* p, uint32_t v)
{
    v = FromBig(v);
    std::memcpy(p, &v, sizeof v);
}

inline void Store64BE(uint8_t* p, uint64_t v)
{
    v = FromBig(v);
    std::memcpy(p, &v, sizeof v);
}

inline void Store64LE(uint8_t* p, uint64_t v)
{
    v = FromLittle(v);
    std::memcpy(p, &v, sizeof v);
}

// Zeroes secrets (key pads, inner states) before their storage is given up. Through a volatile
// pointer, so that the compiler cannot drop the stores as dead, as it may drop a memset of
// memory that is never read again.
inline void Wipe(void* p, size_t n)
{
    auto* bytes = static_cast<volatile uint8_t*>(p);
    while (n-- != 0)
        *bytes++ = 0;
}

}  // namespace quarnel::bytes
