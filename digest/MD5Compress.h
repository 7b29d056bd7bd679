// MD5's compression function over whole 64-byte blocks, shared by the MD5 unit and the
// unit that hashes with MD5 and SHA-1 in one pass. Internal: not part of the public interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarnel::md5 {

inline uint32_t Load32LE(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t Rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// One step: the message word and constant join `a` before the round function, so only the
// function, one add, the rotation and the final add lie on the chain through `b`.
#define QUARNEL_MD5_STEP(f, a, b, c, d, k, t, s) \
    a += x[k] + (t);                            \
    a += f(b, c, d);                            \
    a = Rotl(a, s) + (b)

#define QUARNEL_MD5_F(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
// (d & b) and (~d & c) share no bit, so their sum is their OR and folds into the chain.
#define QUARNEL_MD5_G(b, c, d) (((d) & (b)) + (~(d) & (c)))
#define QUARNEL_MD5_H(b, c, d) ((b) ^ (c) ^ (d))
#define QUARNEL_MD5_I(b, c, d) ((c) ^ ((b) | ~(d)))

// Compresses one block into state.
inline void CompressBlock(uint32_t state[4], const uint8_t* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = Load32LE(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    QUARNEL_MD5_STEP(QUARNEL_MD5_F, a, b, c, d, 0, 0xd76aa478, 7);
    QUARNEL_MD5_STEP(QUARNEL_MD5_F, d, a, b, c, 1, 0xe8c7b756, 12);
    QUARNEL_MD5_STEP(QUARNEL_MD5_F, c, d, a, b, 2, 0x242070db, 17);
    QUARNEL_MD5_STEP(QUARNEL_MD5_F, b, c, d, a, 3, 0xc1bdceee, 22);
    QUARNEL_MD5_STEP(QUARNEL_MD5_F, a, b, c, d, 4, 0xf57c0faf, 7);
    QUARNEL_MD5_STEP(QUARNEL_MD5_F, d, a, b, c, 5, 0x4787c62a, 12);
    QUARNEL_MD5_STEP(QUARNEL_MD5_F, c, d, a, b, 6, 0xa8304613, 17);
    QUARNEL_MD5_STEP(QUARNEL_MD5_F, b, c, d, a, 7, 0xfd469501, 22);
    QUARNEL_MD5_STEP(QUARNEL_MD5_F, a, b, c, d, 8, 0x698098d8, 7);
    QUARNEL_MD5_STEP(QUARNEL_MD5_F, d, a, b, c, 9, 0x8b44f7af, 12);
    QUARNEL_MD5_STEP(QUARNEL_MD5_F, c, d, a, b, 10, 0xffff5bb1, 17);
    QUARNEL_MD5_STEP(QUARNEL_MD5_F, b, c, d, a, 11, 0x895cd7be, 22);
    QUARNEL_MD5_STEP(QUARNEL_MD5_F, a, b, c, d, 12, 0x6b901122, 7);
    QUARNEL_MD5_STEP(QUARNEL_MD5_F, d, a, b, c, 13, 0xfd987193, 12);
    QUARNEL_MD5_STEP(QUARNEL_MD5_F, c, d, a, b, 14, 0xa679438e, 17);
    QUARNEL_MD5_STEP(QUARNEL_MD5_F, b, c, d, a, 15, 0x49b40821, 22);

    QUARNEL_MD5_STEP(QUARNEL_MD5_G, a, b, c, d, 1, 0xf61e2562, 5);
    QUARNEL_MD5_STEP(QUARNEL_MD5_G, d, a, b, c, 6, 0xc040b340, 9);
    QUARNEL_MD5_STEP(QUARNEL_MD5_G, c, d, a, b, 11, 0x265e5a51, 14);
    QUARNEL_MD5_STEP(QUARNEL_MD5_G, b, c, d, a, 0, 0xe9b6c7aa, 20);
    QUARNEL_MD5_STEP(QUARNEL_MD5_G, a, b, c, d, 5, 0xd62f105d, 5);
    QUARNEL_MD5_STEP(QUARNEL_MD5_G, d, a, b, c, 10, 0x02441453, 9);
    QUARNEL_MD5_STEP(QUARNEL_MD5_G, c, d, a, b, 15, 0xd8a1e681, 14);
    QUARNEL_MD5_STEP(QUARNEL_MD5_G, b, c, d, a, 4, 0xe7d3fbc8, 20);
    QUARNEL_MD5_STEP(QUARNEL_MD5_G, a, b, c, d, 9, 0x21e1cde6, 5);
    QUARNEL_MD5_STEP(QUARNEL_MD5_G, d, a, b, c, 14, 0xc33707d6, 9);
    QUARNEL_MD5_STEP(QUARNEL_MD5_G, c, d, a, b, 3, 0xf4d50d87, 14);
    QUARNEL_MD5_STEP(QUARNEL_MD5_G, b, c, d, a, 8, 0x455a14ed, 20);
    QUARNEL_MD5_STEP(QUARNEL_MD5_G, a, b, c, d, 13, 0xa9e3e905, 5);
    QUARNEL_MD5_STEP(QUARNEL_MD5_G, d, a, b, c, 2, 0xfcefa3f8, 9);
    QUARNEL_MD5_STEP(QUARNEL_MD5_G, c, d, a, b, 7, 0x676f02d9, 14);
    QUARNEL_MD5_STEP(QUARNEL_MD5_G, b, c, d, a, 12, 0x8d2a4c8a, 20);

    QUARNEL_MD5_STEP(QUARNEL_MD5_H, a, b, c, d, 5, 0xfffa3942, 4);
    QUARNEL_MD5_STEP(QUARNEL_MD5_H, d, a, b, c, 8, 0x8771f681, 11);
    QUARNEL_MD5_STEP(QUARNEL_MD5_H, c, d, a, b, 11, 0x6d9d6122, 16);
    QUARNEL_MD5_STEP(QUARNEL_MD5_H, b, c, d, a, 14, 0xfde5380c, 23);
    QUARNEL_MD5_STEP(QUARNEL_MD5_H, a, b, c, d, 1, 0xa4beea44, 4);
    QUARNEL_MD5_STEP(QUARNEL_MD5_H, d, a, b, c, 4, 0x4bdecfa9, 11);
    QUARNEL_MD5_STEP(QUARNEL_MD5_H, c, d, a, b, 7, 0xf6bb4b60, 16);
    QUARNEL_MD5_STEP(QUARNEL_MD5_H, b, c, d, a, 10, 0xbebfbc70, 23);
    QUARNEL_MD5_STEP(QUARNEL_MD5_H, a, b, c, d, 13, 0x289b7ec6, 4);
    QUARNEL_MD5_STEP(QUARNEL_MD5_H, d, a, b, c, 0, 0xeaa127fa, 11);
    QUARNEL_MD5_STEP(QUARNEL_MD5_H, c, d, a, b, 3, 0xd4ef3085, 16);
    QUARNEL_MD5_STEP(QUARNEL_MD5_H, b, c, d, a, 6, 0x04881d05, 23);
    QUARNEL_MD5_STEP(QUARNEL_MD5_H, a, b, c, d, 9, 0xd9d4d039, 4);
    QUARNEL_MD5_STEP(QUARNEL_MD5_H, d, a, b, c, 12, 0xe6db99e5, 11);
    QUARNEL_MD5_STEP(QUARNEL_MD5_H, c, d, a, b, 15, 0x1fa27cf8, 16);
    QUARNEL_MD5_STEP(QUARNEL_MD5_H, b, c, d, a, 2, 0xc4ac5665, 23);

    QUARNEL_MD5_STEP(QUARNEL_MD5_I, a, b, c, d, 0, 0xf4292244, 6);
    QUARNEL_MD5_STEP(QUARNEL_MD5_I, d, a, b, c, 7, 0x432aff97, 10);
    QUARNEL_MD5_STEP(QUARNEL_MD5_I, c, d, a, b, 14, 0xab9423a7, 15);
    QUARNEL_MD5_STEP(QUARNEL_MD5_I, b, c, d, a, 5, 0xfc93a039, 21);
    QUARNEL_MD5_STEP(QUARNEL_MD5_I, a, b, c, d, 12, 0x655b59c3, 6);
    QUARNEL_MD5_STEP(QUARNEL_MD5_I, d, a, b, c, 3, 0x8f0ccc92, 10);
    QUARNEL_MD5_STEP(QUARNEL_MD5_I, c, d, a, b, 10, 0xffeff47d, 15);
    QUARNEL_MD5_STEP(QUARNEL_MD5_I, b, c, d, a, 1, 0x85845dd1, 21);
    QUARNEL_MD5_STEP(QUARNEL_MD5_I, a, b, c, d, 8, 0x6fa87e4f, 6);
    QUARNEL_MD5_STEP(QUARNEL_MD5_I, d, a, b, c, 15, 0xfe2ce6e0, 10);
    QUARNEL_MD5_STEP(QUARNEL_MD5_I, c, d, a, b, 6, 0xa3014314, 15);
    QUARNEL_MD5_STEP(QUARNEL_MD5_I, b, c, d, a, 13, 0x4e0811a1, 21);
    QUARNEL_MD5_STEP(QUARNEL_MD5_I, a, b, c, d, 4, 0xf7537e82, 6);
    QUARNEL_MD5_STEP(QUARNEL_MD5_I, d, a, b, c, 11, 0xbd3af235, 10);
    QUARNEL_MD5_STEP(QUARNEL_MD5_I, c, d, a, b, 2, 0x2ad7d2bb, 15);
    QUARNEL_MD5_STEP(QUARNEL_MD5_I, b, c, d, a, 9, 0xeb86d391, 21);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef QUARNEL_MD5_STEP
#undef QUARNEL_MD5_F
#undef QUARNEL_MD5_G
#undef QUARNEL_MD5_H
#undef QUARNEL_MD5_I

// Compresses Blocks consecutive 64-byte blocks.
inline void CompressBlocks(uint32_t state[4], const uint8_t* data, size_t Blocks)
{
    for (; Blocks != 0; --Blocks, data += 64)
        CompressBlock(state, data);
}

}  // namespace quarnel::md5
