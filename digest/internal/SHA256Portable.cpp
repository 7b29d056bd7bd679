// The portable block function: FIPS 180-4's compression with the message schedule kept in a
// 16-word circle, each word computed in the round that first needs it.
#include <cstdint>

#include "digest/internal/Bytes.h"
#include "digest/internal/SHA256Blocks.h"

namespace quarnel::sha256 {

alignas(64) const uint32_t kRoundConstants[64] = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2,
};

namespace {

inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t BigSigma0(uint32_t a) { return Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22); }
inline uint32_t BigSigma1(uint32_t e) { return Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25); }
inline uint32_t SmallSigma0(uint32_t x) { return Rotr(x, 7) ^ Rotr(x, 18) ^ (x >> 3); }
inline uint32_t SmallSigma1(uint32_t x) { return Rotr(x, 17) ^ Rotr(x, 19) ^ (x >> 10); }

// Ch in the form that takes the fewest two-operand instructions.
inline uint32_t Ch(uint32_t e, uint32_t f, uint32_t g) { return ((f ^ g) & e) ^ g; }

// The eight working variables rotate by renaming, not by moving: each round is written with
// its own order of the same eight names. The sum is built so that e and a come in last:
// W + K, h and Ch go ahead, and only Sigma1(e) and two additions stand between one round's e and
// the next. Maj(a, b, c) is b ^ ((a ^ b) & (b ^ c)), and this round's a ^ b is the next
// round's b ^ c, so it is computed once (ab, then bc).
#define QUARNEL_SHA256_ROUND(a, b, c, d, e, f, g, h, i, wi) \
    h += (wi) + kRoundConstants[i];                         \
    h += Ch(e, f, g);                                       \
    h += BigSigma1(e);                                      \
    d += h;                                                 \
    ab = (a) ^ (b);                                         \
    h += BigSigma0(a);                                      \
    h += (b) ^ (ab & bc);                                   \
    bc = ab

// W[t] for t >= 16, computed in place over W[t - 16] in the circle of 16.
// Left alone by clang-format, which reads "(t) & 15" as a cast.
// clang-format off
#define QUARNEL_SHA256_W(t) \
    (w[(t) & 15] += SmallSigma1(w[((t) - 2) & 15]) + w[((t) - 7) & 15] + SmallSigma0(w[((t) - 15) & 15]))
// clang-format on
#define QUARNEL_SHA256_W0(t) w[t]

#define QUARNEL_SHA256_EIGHT(t, W)                                     \
    QUARNEL_SHA256_ROUND(a, b, c, d, e, f, g, h, (t) + 0, W((t) + 0)); \
    QUARNEL_SHA256_ROUND(h, a, b, c, d, e, f, g, (t) + 1, W((t) + 1)); \
    QUARNEL_SHA256_ROUND(g, h, a, b, c, d, e, f, (t) + 2, W((t) + 2)); \
    QUARNEL_SHA256_ROUND(f, g, h, a, b, c, d, e, (t) + 3, W((t) + 3)); \
    QUARNEL_SHA256_ROUND(e, f, g, h, a, b, c, d, (t) + 4, W((t) + 4)); \
    QUARNEL_SHA256_ROUND(d, e, f, g, h, a, b, c, (t) + 5, W((t) + 5)); \
    QUARNEL_SHA256_ROUND(c, d, e, f, g, h, a, b, (t) + 6, W((t) + 6)); \
    QUARNEL_SHA256_ROUND(b, c, d, e, f, g, h, a, (t) + 7, W((t) + 7))

inline void CompressBlock(uint32_t state[8], const uint8_t* block)
{
    uint32_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = bytes::Load32BE(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    uint32_t ab = 0, bc = b ^ c;

    QUARNEL_SHA256_EIGHT(0, QUARNEL_SHA256_W0);
    QUARNEL_SHA256_EIGHT(8, QUARNEL_SHA256_W0);
    QUARNEL_SHA256_EIGHT(16, QUARNEL_SHA256_W);
    QUARNEL_SHA256_EIGHT(24, QUARNEL_SHA256_W);
    QUARNEL_SHA256_EIGHT(32, QUARNEL_SHA256_W);
    QUARNEL_SHA256_EIGHT(40, QUARNEL_SHA256_W);
    QUARNEL_SHA256_EIGHT(48, QUARNEL_SHA256_W);
    // cppcheck-suppress unreadVariable ; the last round leaves a b ^ c that no round reads
    QUARNEL_SHA256_EIGHT(56, QUARNEL_SHA256_W);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

}  // namespace

void CompressBlocksPortable(uint32_t state[8], const uint8_t* data, size_t blocks)
{
    for (; blocks != 0; --blocks, data += 64)
        CompressBlock(state, data);
}

}  // namespace quarnel::sha256
