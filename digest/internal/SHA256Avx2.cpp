// The block function for x86 processors without the SHA instructions but with AVX2 and BMI.
// Only this file uses those instructions, through a per-function target; the engine switch
// calls it only where the CPU probe (CPUID and the saved register state) allows them.
//
// The schedule of two blocks in YMM registers, built between the rounds of the pair before, is
// the shared two-block driver's (Avx2Pairs.h); this file gives it SHA-256's schedule step and
// rounds. BMI2's rorx rotates without a copy and BMI's andn gives Ch's second term in one
// operation, which keeps the round short.
#include "digest/internal/SHA256Blocks.h"

#if QUARNEL_X86

#include <immintrin.h>

#include "digest/internal/Avx2Pairs.h"

namespace quarnel::sha256 {
namespace {

using Builder = avx2pairs::Builder<16>;

QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE __m256i Rotr(__m256i x, int n)
{
    return _mm256_or_si256(_mm256_srli_epi32(x, n), _mm256_slli_epi32(x, 32 - n));
}

QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE __m256i SmallSigma0(__m256i x)
{
    return _mm256_xor_si256(_mm256_xor_si256(Rotr(x, 7), Rotr(x, 18)), _mm256_srli_epi32(x, 3));
}

QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE __m256i SmallSigma1(__m256i x)
{
    return _mm256_xor_si256(_mm256_xor_si256(Rotr(x, 17), Rotr(x, 19)), _mm256_srli_epi32(x, 10));
}

// W[4N..4N+3] of both blocks, stored with K added.
template <int N>
QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE void ScheduleStep(Builder& b)
{
    const __m256i* w = b.w;
    __m256i next;
    if constexpr (N < 4) {
        next = avx2pairs::MessageWords<N>(b);
    } else {
        // W[t] = sigma1(W[t-2]) + W[t-7] + sigma0(W[t-15]) + W[t-16].
        const __m256i tMinus15 = _mm256_alignr_epi8(w[N - 3], w[N - 4], 4);  // W[t-15..t-12]
        const __m256i tMinus7 = _mm256_alignr_epi8(w[N - 1], w[N - 2], 4);   // W[t-7..t-4]
        __m256i x = _mm256_add_epi32(_mm256_add_epi32(w[N - 4], SmallSigma0(tMinus15)), tMinus7);
        // The last two words need the first two, made in this same vector: sigma1 of W[t-2..t-1]
        // moved down finishes words 0 and 1 (sigma1(0) is 0, so words 2 and 3 are left alone),
        // and sigma1 of those two moved up finishes words 2 and 3.
        x = _mm256_add_epi32(x, SmallSigma1(_mm256_srli_si256(w[N - 1], 8)));
        next = _mm256_add_epi32(x, SmallSigma1(_mm256_slli_si256(x, 8)));
    }
    avx2pairs::Keep<N>(
        b, next,
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * N))));
}

QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// The order of the portable round (SHA256Portable.cpp): e and a come in last. Ch's two terms
// share no bit, so + equals XOR and both fold into the sum; ~e & g is one andn.
#define QUARNEL_AVX2_ROUND(a, b, c, d, e, f, g, h, t) \
    h += wk[(t) / 4 * 8 + (t) % 4];                   \
    h += (e) & (f);                                   \
    h += ~(e) & (g);                                  \
    h += Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);      \
    d += h;                                           \
    ab = (a) ^ (b);                                   \
    h += Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);      \
    h += (b) ^ (ab & bc);                             \
    bc = ab

// Eight rounds, then one step of the next schedule: spread that thin over both blocks of the
// pair (FirstSlot 0 and 8), the vector work fills ports that the scalar chain leaves idle.
#define QUARNEL_AVX2_EIGHT(t)                            \
    QUARNEL_AVX2_ROUND(a, b, c, d, e, f, g, h, (t) + 0); \
    QUARNEL_AVX2_ROUND(h, a, b, c, d, e, f, g, (t) + 1); \
    QUARNEL_AVX2_ROUND(g, h, a, b, c, d, e, f, (t) + 2); \
    QUARNEL_AVX2_ROUND(f, g, h, a, b, c, d, e, (t) + 3); \
    QUARNEL_AVX2_ROUND(e, f, g, h, a, b, c, d, (t) + 4); \
    QUARNEL_AVX2_ROUND(d, e, f, g, h, a, b, c, (t) + 5); \
    QUARNEL_AVX2_ROUND(c, d, e, f, g, h, a, b, (t) + 6); \
    QUARNEL_AVX2_ROUND(b, c, d, e, f, g, h, a, (t) + 7); \
    ScheduleStep<FirstSlot + (t) / 8>(*next)

// The 64 rounds of one block; wk points at the block's lane of a Schedule.
template <int FirstSlot>
QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE void BlockRounds(uint32_t* state, const uint32_t* wk, Builder* next)
{
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    uint32_t ab = 0, bc = b ^ c;
    QUARNEL_AVX2_EIGHT(0);
    QUARNEL_AVX2_EIGHT(8);
    QUARNEL_AVX2_EIGHT(16);
    QUARNEL_AVX2_EIGHT(24);
    QUARNEL_AVX2_EIGHT(32);
    QUARNEL_AVX2_EIGHT(40);
    QUARNEL_AVX2_EIGHT(48);
    // cppcheck-suppress unreadVariable ; the last round leaves a b ^ c that no round reads
    QUARNEL_AVX2_EIGHT(56);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

struct Pairs {
    static constexpr int kSteps = 16;
    static constexpr int kSecondBlockSlot = 8;
    template <int N>
    QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE static void Step(Builder& b)
    {
        ScheduleStep<N>(b);
    }
    template <int FirstSlot>
    QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE static void Rounds(uint32_t* state, const uint32_t* wk, Builder* next)
    {
        BlockRounds<FirstSlot>(state, wk, next);
    }
};

}  // namespace

QUARNEL_AVX2_TARGET void CompressBlocksAvx2(uint32_t state[8], const uint8_t* data, size_t blocks)
{
    avx2pairs::CompressBlocks<Pairs>(state, data, blocks);
}

}  // namespace quarnel::sha256

#endif  // QUARNEL_X86
