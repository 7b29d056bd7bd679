// The portable block function: FIPS 180-1's compression with the message schedule kept in a
// 16-word circle (its second method), which gives the same words as the 80-word array.
#include <cstdint>

#include "digest/SHA1Blocks.h"

namespace quarnel::sha1 {
namespace {

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t Load32BE(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Ch, Parity and Maj in the forms that take the fewest two-operand instructions.
#define QUARNEL_SHA1_CH(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define QUARNEL_SHA1_PARITY(b, c, d) ((b) ^ (c) ^ (d))
#define QUARNEL_SHA1_MAJ(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))

// Left alone by clang-format, which reads "(i) & 15" as a cast.
// clang-format off
#define QUARNEL_SHA1_W(i) \
    (w[(i) & 15] = Rotl(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
// clang-format on

// W[t] + K and f are added before the rotated a: they do not depend on the previous round's
// result, so only the last addition is on the chain through a.
#define QUARNEL_SHA1_ROUND(f, k, a, b, c, d, e, wi) \
    e += (wi) + (k);                                \
    e += f(b, c, d);                                \
    e += Rotl(a, 5);                                \
    b = Rotl(b, 30)

#define QUARNEL_SHA1_FIVE(f, k, i, W)                    \
    QUARNEL_SHA1_ROUND(f, k, a, b, c, d, e, W((i) + 0)); \
    QUARNEL_SHA1_ROUND(f, k, e, a, b, c, d, W((i) + 1)); \
    QUARNEL_SHA1_ROUND(f, k, d, e, a, b, c, W((i) + 2)); \
    QUARNEL_SHA1_ROUND(f, k, c, d, e, a, b, W((i) + 3)); \
    QUARNEL_SHA1_ROUND(f, k, b, c, d, e, a, W((i) + 4))

#define QUARNEL_SHA1_W0(i) w[i]

inline void CompressBlock(uint32_t state[5], const uint8_t* block)
{
    constexpr uint32_t k0 = 0x5A827999, k1 = 0x6ED9EBA1, k2 = 0x8F1BBCDC, k3 = 0xCA62C1D6;
    uint32_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = Load32BE(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

    QUARNEL_SHA1_FIVE(QUARNEL_SHA1_CH, k0, 0, QUARNEL_SHA1_W0);
    QUARNEL_SHA1_FIVE(QUARNEL_SHA1_CH, k0, 5, QUARNEL_SHA1_W0);
    QUARNEL_SHA1_FIVE(QUARNEL_SHA1_CH, k0, 10, QUARNEL_SHA1_W0);
    QUARNEL_SHA1_ROUND(QUARNEL_SHA1_CH, k0, a, b, c, d, e, w[15]);
    QUARNEL_SHA1_ROUND(QUARNEL_SHA1_CH, k0, e, a, b, c, d, QUARNEL_SHA1_W(16));
    QUARNEL_SHA1_ROUND(QUARNEL_SHA1_CH, k0, d, e, a, b, c, QUARNEL_SHA1_W(17));
    QUARNEL_SHA1_ROUND(QUARNEL_SHA1_CH, k0, c, d, e, a, b, QUARNEL_SHA1_W(18));
    QUARNEL_SHA1_ROUND(QUARNEL_SHA1_CH, k0, b, c, d, e, a, QUARNEL_SHA1_W(19));

    QUARNEL_SHA1_FIVE(QUARNEL_SHA1_PARITY, k1, 20, QUARNEL_SHA1_W);
    QUARNEL_SHA1_FIVE(QUARNEL_SHA1_PARITY, k1, 25, QUARNEL_SHA1_W);
    QUARNEL_SHA1_FIVE(QUARNEL_SHA1_PARITY, k1, 30, QUARNEL_SHA1_W);
    QUARNEL_SHA1_FIVE(QUARNEL_SHA1_PARITY, k1, 35, QUARNEL_SHA1_W);

    QUARNEL_SHA1_FIVE(QUARNEL_SHA1_MAJ, k2, 40, QUARNEL_SHA1_W);
    QUARNEL_SHA1_FIVE(QUARNEL_SHA1_MAJ, k2, 45, QUARNEL_SHA1_W);
    QUARNEL_SHA1_FIVE(QUARNEL_SHA1_MAJ, k2, 50, QUARNEL_SHA1_W);
    QUARNEL_SHA1_FIVE(QUARNEL_SHA1_MAJ, k2, 55, QUARNEL_SHA1_W);

    QUARNEL_SHA1_FIVE(QUARNEL_SHA1_PARITY, k3, 60, QUARNEL_SHA1_W);
    QUARNEL_SHA1_FIVE(QUARNEL_SHA1_PARITY, k3, 65, QUARNEL_SHA1_W);
    QUARNEL_SHA1_FIVE(QUARNEL_SHA1_PARITY, k3, 70, QUARNEL_SHA1_W);
    QUARNEL_SHA1_FIVE(QUARNEL_SHA1_PARITY, k3, 75, QUARNEL_SHA1_W);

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
