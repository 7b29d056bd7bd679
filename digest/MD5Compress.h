// MD5's compression function over whole 64-byte blocks, and the choice of the block function
// for this CPU. Shared by the MD5 unit and the unit that hashes with MD5 and SHA-1 in one pass.
// Internal: not part of the public interface.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarnel::md5 {

using BlocksFn = void (*)(uint32_t state[4], const uint8_t* data, size_t blocks);

enum class Engine {
    Scalar,  // plain C++, any machine
    Avx512,  // the four words in vector lane 0: every round function is one ternary-logic op
};

void CompressBlocksScalar(uint32_t state[4], const uint8_t* data, size_t blocks);

// Whether this machine can run the engine.
bool EngineAvailable(Engine e);
// The engine in use: the fastest available, chosen once on first use.
Engine ActiveEngine();
BlocksFn ActiveBlocks();
// For tests and benchmarks: make e the active engine. False, and no change, where the
// machine cannot run it.
bool SelectEngine(Engine e);

inline uint32_t Load32LE(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t Rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// The 64 steps of RFC 1321 in sixteen groups of four, for engines to expand with their own
// STEP(function, a, b, c, d, step, word, constant, rotation). Groups let the one-pass unit
// put SHA-1 rounds between them.
// Laid out by hand, one step per line.
// clang-format off
#define QUARNEL_MD5_GROUP_0(STEP) \
    STEP(F, a, b, c, d, 0, 0, 0xd76aa478, 7) \
    STEP(F, d, a, b, c, 1, 1, 0xe8c7b756, 12) \
    STEP(F, c, d, a, b, 2, 2, 0x242070db, 17) \
    STEP(F, b, c, d, a, 3, 3, 0xc1bdceee, 22)
#define QUARNEL_MD5_GROUP_1(STEP) \
    STEP(F, a, b, c, d, 4, 4, 0xf57c0faf, 7) \
    STEP(F, d, a, b, c, 5, 5, 0x4787c62a, 12) \
    STEP(F, c, d, a, b, 6, 6, 0xa8304613, 17) \
    STEP(F, b, c, d, a, 7, 7, 0xfd469501, 22)
#define QUARNEL_MD5_GROUP_2(STEP) \
    STEP(F, a, b, c, d, 8, 8, 0x698098d8, 7) \
    STEP(F, d, a, b, c, 9, 9, 0x8b44f7af, 12) \
    STEP(F, c, d, a, b, 10, 10, 0xffff5bb1, 17) \
    STEP(F, b, c, d, a, 11, 11, 0x895cd7be, 22)
#define QUARNEL_MD5_GROUP_3(STEP) \
    STEP(F, a, b, c, d, 12, 12, 0x6b901122, 7) \
    STEP(F, d, a, b, c, 13, 13, 0xfd987193, 12) \
    STEP(F, c, d, a, b, 14, 14, 0xa679438e, 17) \
    STEP(F, b, c, d, a, 15, 15, 0x49b40821, 22)
#define QUARNEL_MD5_GROUP_4(STEP) \
    STEP(G, a, b, c, d, 16, 1, 0xf61e2562, 5) \
    STEP(G, d, a, b, c, 17, 6, 0xc040b340, 9) \
    STEP(G, c, d, a, b, 18, 11, 0x265e5a51, 14) \
    STEP(G, b, c, d, a, 19, 0, 0xe9b6c7aa, 20)
#define QUARNEL_MD5_GROUP_5(STEP) \
    STEP(G, a, b, c, d, 20, 5, 0xd62f105d, 5) \
    STEP(G, d, a, b, c, 21, 10, 0x02441453, 9) \
    STEP(G, c, d, a, b, 22, 15, 0xd8a1e681, 14) \
    STEP(G, b, c, d, a, 23, 4, 0xe7d3fbc8, 20)
#define QUARNEL_MD5_GROUP_6(STEP) \
    STEP(G, a, b, c, d, 24, 9, 0x21e1cde6, 5) \
    STEP(G, d, a, b, c, 25, 14, 0xc33707d6, 9) \
    STEP(G, c, d, a, b, 26, 3, 0xf4d50d87, 14) \
    STEP(G, b, c, d, a, 27, 8, 0x455a14ed, 20)
#define QUARNEL_MD5_GROUP_7(STEP) \
    STEP(G, a, b, c, d, 28, 13, 0xa9e3e905, 5) \
    STEP(G, d, a, b, c, 29, 2, 0xfcefa3f8, 9) \
    STEP(G, c, d, a, b, 30, 7, 0x676f02d9, 14) \
    STEP(G, b, c, d, a, 31, 12, 0x8d2a4c8a, 20)
#define QUARNEL_MD5_GROUP_8(STEP) \
    STEP(H, a, b, c, d, 32, 5, 0xfffa3942, 4) \
    STEP(H, d, a, b, c, 33, 8, 0x8771f681, 11) \
    STEP(H, c, d, a, b, 34, 11, 0x6d9d6122, 16) \
    STEP(H, b, c, d, a, 35, 14, 0xfde5380c, 23)
#define QUARNEL_MD5_GROUP_9(STEP) \
    STEP(H, a, b, c, d, 36, 1, 0xa4beea44, 4) \
    STEP(H, d, a, b, c, 37, 4, 0x4bdecfa9, 11) \
    STEP(H, c, d, a, b, 38, 7, 0xf6bb4b60, 16) \
    STEP(H, b, c, d, a, 39, 10, 0xbebfbc70, 23)
#define QUARNEL_MD5_GROUP_10(STEP) \
    STEP(H, a, b, c, d, 40, 13, 0x289b7ec6, 4) \
    STEP(H, d, a, b, c, 41, 0, 0xeaa127fa, 11) \
    STEP(H, c, d, a, b, 42, 3, 0xd4ef3085, 16) \
    STEP(H, b, c, d, a, 43, 6, 0x04881d05, 23)
#define QUARNEL_MD5_GROUP_11(STEP) \
    STEP(H, a, b, c, d, 44, 9, 0xd9d4d039, 4) \
    STEP(H, d, a, b, c, 45, 12, 0xe6db99e5, 11) \
    STEP(H, c, d, a, b, 46, 15, 0x1fa27cf8, 16) \
    STEP(H, b, c, d, a, 47, 2, 0xc4ac5665, 23)
#define QUARNEL_MD5_GROUP_12(STEP) \
    STEP(I, a, b, c, d, 48, 0, 0xf4292244, 6) \
    STEP(I, d, a, b, c, 49, 7, 0x432aff97, 10) \
    STEP(I, c, d, a, b, 50, 14, 0xab9423a7, 15) \
    STEP(I, b, c, d, a, 51, 5, 0xfc93a039, 21)
#define QUARNEL_MD5_GROUP_13(STEP) \
    STEP(I, a, b, c, d, 52, 12, 0x655b59c3, 6) \
    STEP(I, d, a, b, c, 53, 3, 0x8f0ccc92, 10) \
    STEP(I, c, d, a, b, 54, 10, 0xffeff47d, 15) \
    STEP(I, b, c, d, a, 55, 1, 0x85845dd1, 21)
#define QUARNEL_MD5_GROUP_14(STEP) \
    STEP(I, a, b, c, d, 56, 8, 0x6fa87e4f, 6) \
    STEP(I, d, a, b, c, 57, 15, 0xfe2ce6e0, 10) \
    STEP(I, c, d, a, b, 58, 6, 0xa3014314, 15) \
    STEP(I, b, c, d, a, 59, 13, 0x4e0811a1, 21)
#define QUARNEL_MD5_GROUP_15(STEP) \
    STEP(I, a, b, c, d, 60, 4, 0xf7537e82, 6) \
    STEP(I, d, a, b, c, 61, 11, 0xbd3af235, 10) \
    STEP(I, c, d, a, b, 62, 2, 0x2ad7d2bb, 15) \
    STEP(I, b, c, d, a, 63, 9, 0xeb86d391, 21)

#define QUARNEL_MD5_ALL_GROUPS(STEP)                                                              \
    QUARNEL_MD5_GROUP_0(STEP) QUARNEL_MD5_GROUP_1(STEP) QUARNEL_MD5_GROUP_2(STEP)                 \
    QUARNEL_MD5_GROUP_3(STEP) QUARNEL_MD5_GROUP_4(STEP) QUARNEL_MD5_GROUP_5(STEP)                 \
    QUARNEL_MD5_GROUP_6(STEP) QUARNEL_MD5_GROUP_7(STEP) QUARNEL_MD5_GROUP_8(STEP)                 \
    QUARNEL_MD5_GROUP_9(STEP) QUARNEL_MD5_GROUP_10(STEP) QUARNEL_MD5_GROUP_11(STEP)               \
    QUARNEL_MD5_GROUP_12(STEP) QUARNEL_MD5_GROUP_13(STEP) QUARNEL_MD5_GROUP_14(STEP)              \
    QUARNEL_MD5_GROUP_15(STEP)
// clang-format on

// The round functions in forms whose last operation is the only one that needs b, the word
// the previous step has just produced: F and I cost two operations on the chain, G and H one.
#define QUARNEL_MD5_F(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
// (d & b) and (~d & c) share no bit, so their sum is their OR, and each half joins `a` by
// its own add: only (d & b) waits for b.
#define QUARNEL_MD5_G(b, c, d) (((d) & (b)) + (~(d) & (c)))
#define QUARNEL_MD5_H(b, c, d) ((b) ^ (c) ^ (d))
#define QUARNEL_MD5_I(b, c, d) ((c) ^ ((b) | ~(d)))

// One scalar step: the message word and constant join `a` before the round function, so only
// the function, one add, the rotation and the final add lie on the chain through b.
#define QUARNEL_MD5_SCALAR_STEP(f, a, b, c, d, i, k, t, s) \
    a += x[k] + (t);                                       \
    a += QUARNEL_MD5_##f(b, c, d);                         \
    a = Rotl(a, s) + (b);

// Compresses one block into state with scalar code.
inline void CompressBlock(uint32_t state[4], const uint8_t* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = Load32LE(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    QUARNEL_MD5_ALL_GROUPS(QUARNEL_MD5_SCALAR_STEP)
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace quarnel::md5
