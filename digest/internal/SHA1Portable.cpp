// The portable block function: FIPS 180-1's compression with the message schedule kept in a
// 16-word circle (its second method), which gives the same words as the 80-word array.
#include <bit>
#include <cstdint>

#include "digest/internal/Bytes.h"
#include "digest/internal/SHA1Blocks.h"

namespace quarnel::sha1 {
namespace {

using std::rotl;

// Ch, Parity and Maj in the forms that take the fewest two-operand instructions.
constexpr uint32_t Ch(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
constexpr uint32_t Parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
constexpr uint32_t Maj(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (d & (b | c)); }

// Left alone by clang-format, which reads "(i) & 15" as a cast.
// clang-format off
#define QUARNEL_SHA1_W(i) \
    (w[(i) & 15] = rotl(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
// clang-format on

// W[t] + K and f are added before the rotated a: they do not depend on the previous round's
// result, so only the last addition is on the chain through a. A macro, because the names of
// the working words rotate from round to round.
#define QUARNEL_SHA1_ROUND(f, k, a, b, c, d, e, wi) \
    e += (wi) + (k);                                \
    e += f(b, c, d);                                \
    e += rotl(a, 5);                                \
    b = rotl(b, 30)

#define QUARNEL_SHA1_FIVE(f, k, i, W)                    \
    QUARNEL_SHA1_ROUND(f, k, a, b, c, d, e, W((i) + 0)); \
    QUARNEL_SHA1_ROUND(f, k, e, a, b, c, d, W((i) + 1)); \
    QUARNEL_SHA1_ROUND(f, k, d, e, a, b, c, W((i) + 2)); \
    QUARNEL_SHA1_ROUND(f, k, c, d, e, a, b, W((i) + 3)); \
    QUARNEL_SHA1_ROUND(f, k, b, c, d, e, a, W((i) + 4))

#define QUARNEL_SHA1_W0(i) w[i]

inline void CompressBlock(uint32_t state[5], const uint8_t* block)
{
    constexpr uint32_t k0 = kRoundConstants[0], k1 = kRoundConstants[1], k2 = kRoundConstants[2],
                       k3 = kRoundConstants[3];
    uint32_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = bytes::Load32BE(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

    QUARNEL_SHA1_FIVE(Ch, k0, 0, QUARNEL_SHA1_W0);
    QUARNEL_SHA1_FIVE(Ch, k0, 5, QUARNEL_SHA1_W0);
    QUARNEL_SHA1_FIVE(Ch, k0, 10, QUARNEL_SHA1_W0);
    QUARNEL_SHA1_ROUND(Ch, k0, a, b, c, d, e, w[15]);
    QUARNEL_SHA1_ROUND(Ch, k0, e, a, b, c, d, QUARNEL_SHA1_W(16));
    QUARNEL_SHA1_ROUND(Ch, k0, d, e, a, b, c, QUARNEL_SHA1_W(17));
    QUARNEL_SHA1_ROUND(Ch, k0, c, d, e, a, b, QUARNEL_SHA1_W(18));
    QUARNEL_SHA1_ROUND(Ch, k0, b, c, d, e, a, QUARNEL_SHA1_W(19));

    QUARNEL_SHA1_FIVE(Parity, k1, 20, QUARNEL_SHA1_W);
    QUARNEL_SHA1_FIVE(Parity, k1, 25, QUARNEL_SHA1_W);
    QUARNEL_SHA1_FIVE(Parity, k1, 30, QUARNEL_SHA1_W);
    QUARNEL_SHA1_FIVE(Parity, k1, 35, QUARNEL_SHA1_W);

    QUARNEL_SHA1_FIVE(Maj, k2, 40, QUARNEL_SHA1_W);
    QUARNEL_SHA1_FIVE(Maj, k2, 45, QUARNEL_SHA1_W);
    QUARNEL_SHA1_FIVE(Maj, k2, 50, QUARNEL_SHA1_W);
    QUARNEL_SHA1_FIVE(Maj, k2, 55, QUARNEL_SHA1_W);

    QUARNEL_SHA1_FIVE(Parity, k3, 60, QUARNEL_SHA1_W);
    QUARNEL_SHA1_FIVE(Parity, k3, 65, QUARNEL_SHA1_W);
    QUARNEL_SHA1_FIVE(Parity, k3, 70, QUARNEL_SHA1_W);
    QUARNEL_SHA1_FIVE(Parity, k3, 75, QUARNEL_SHA1_W);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

}  // namespace

void CompressBlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks)
{
    for (; blocks != 0; --blocks, data += 64)
        CompressBlock(state, data);
}

}  // namespace quarnel::sha1
