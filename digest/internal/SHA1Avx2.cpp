// The block function for x86 processors without the SHA instructions but with AVX2 and BMI.
// Only this file uses those instructions, through a per-function target; the engine choice
// calls it only where CPUID and the OS allow them.
//
// The schedule of two blocks in YMM registers, built between the rounds of the pair before, is
// the shared two-block driver's (Avx2Pairs.h); this file gives it SHA-1's schedule step and
// rounds. BMI2's rorx rotates without a copy and BMI's andn gives Ch in two independent
// operations, which keeps the round short.
#include "digest/internal/SHA1Blocks.h"

#if QUARNEL_X86

#include <immintrin.h>

#include <bit>

#include "digest/internal/Avx2Pairs.h"

namespace quarnel::sha1 {
namespace {

using Builder = avx2pairs::Builder<20>;

QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE __m256i RotlLanes(__m256i x, int n)
{
    return _mm256_or_si256(_mm256_slli_epi32(x, n), _mm256_srli_epi32(x, 32 - n));
}

// W[4N..4N+3] of both blocks, stored with K added.
template <int N>
QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE void ScheduleStep(Builder& b)
{
    const __m256i* w = b.w;
    __m256i next;
    if constexpr (N < 4) {
        next = avx2pairs::MessageWords<N>(b);
    } else if constexpr (N < 8) {
        // W[t] = rotl1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]). The last of four words needs W[t],
        // computed in the same vector: take 0 in its place, then XOR in rotl1 of the finished
        // first word (rotation distributes over XOR).
        const __m256i tMinus3 = _mm256_srli_si256(w[N - 1], 4);              // W[t-3..t-1], 0
        const __m256i tMinus14 = _mm256_alignr_epi8(w[N - 3], w[N - 4], 8);  // W[t-14..t-11]
        __m256i x = _mm256_xor_si256(_mm256_xor_si256(tMinus3, w[N - 2]), _mm256_xor_si256(tMinus14, w[N - 4]));
        x = RotlLanes(x, 1);
        next = _mm256_xor_si256(x, RotlLanes(_mm256_slli_si256(x, 12), 1));
    } else {
        // From t = 32 on, the same words follow from W[t] = rotl2(W[t-6] ^ W[t-16] ^ W[t-28] ^
        // W[t-32]) (the recurrence applied twice), which needs no word of the vector itself.
        const __m256i tMinus6 = _mm256_alignr_epi8(w[N - 1], w[N - 2], 8);  // W[t-6..t-3]
        const __m256i x = _mm256_xor_si256(_mm256_xor_si256(tMinus6, w[N - 4]), _mm256_xor_si256(w[N - 7], w[N - 8]));
        next = RotlLanes(x, 2);
    }
    avx2pairs::Keep<N>(b, next, _mm256_set1_epi32(static_cast<int>(kRoundConstants[N / 5])));
}

// The 20 steps spread over the 32 groups of five rounds of two blocks.
template <int Slot>
QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE void ScheduleSlot(Builder& b)
{
    constexpr int from = Slot * 20 / 32, to = (Slot + 1) * 20 / 32;
    if constexpr (from < to)
        ScheduleStep<from>(b);
    if constexpr (from + 1 < to)
        ScheduleStep<from + 1>(b);
}

using std::rotl;

// The two terms of Ch and of Maj share no bit, so + equals OR and both fold into the sum.
constexpr uint32_t Ch(uint32_t b, uint32_t c, uint32_t d) { return (b & c) + (~b & d); }
constexpr uint32_t Parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
constexpr uint32_t Maj(uint32_t b, uint32_t c, uint32_t d) { return (b & c) + (d & (b ^ c)); }

// W[t] + K and f are added first, off the chain through a; rotl5(a) last. b is rotated into a
// new variable before f reads the old value, so the compiler can let f's AND overwrite the old
// b instead of copying it. A macro, because the names of the working words rotate.
#define QUARNEL_AVX2_ROUND(f, a, b, c, d, e, t) \
    {                                           \
        const uint32_t old = b;                 \
        b = rotl(b, 30);                        \
        e += wk[(t) / 4 * 8 + (t) % 4];         \
        e += f(old, c, d);                      \
        e += rotl(a, 5);                        \
    }

#define QUARNEL_AVX2_FIVE(f, t)                    \
    QUARNEL_AVX2_ROUND(f, a, b, c, d, e, (t) + 0); \
    QUARNEL_AVX2_ROUND(f, e, a, b, c, d, (t) + 1); \
    QUARNEL_AVX2_ROUND(f, d, e, a, b, c, (t) + 2); \
    QUARNEL_AVX2_ROUND(f, c, d, e, a, b, (t) + 3); \
    QUARNEL_AVX2_ROUND(f, b, c, d, e, a, (t) + 4); \
    ScheduleSlot<FirstSlot + (t) / 5>(*next)

// The 80 rounds of one block; wk points at the block's lane of a Schedule. The next schedule is
// built in between, its 20 steps spread over both blocks of the pair (FirstSlot 0 and 16).
template <int FirstSlot>
QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE void BlockRounds(uint32_t* state, const uint32_t* wk, Builder* next)
{
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    QUARNEL_AVX2_FIVE(Ch, 0);
    QUARNEL_AVX2_FIVE(Ch, 5);
    QUARNEL_AVX2_FIVE(Ch, 10);
    QUARNEL_AVX2_FIVE(Ch, 15);
    QUARNEL_AVX2_FIVE(Parity, 20);
    QUARNEL_AVX2_FIVE(Parity, 25);
    QUARNEL_AVX2_FIVE(Parity, 30);
    QUARNEL_AVX2_FIVE(Parity, 35);
    QUARNEL_AVX2_FIVE(Maj, 40);
    QUARNEL_AVX2_FIVE(Maj, 45);
    QUARNEL_AVX2_FIVE(Maj, 50);
    QUARNEL_AVX2_FIVE(Maj, 55);
    QUARNEL_AVX2_FIVE(Parity, 60);
    QUARNEL_AVX2_FIVE(Parity, 65);
    QUARNEL_AVX2_FIVE(Parity, 70);
    QUARNEL_AVX2_FIVE(Parity, 75);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

struct Pairs {
    static constexpr int kSteps = 20;
    static constexpr int kSecondBlockSlot = 16;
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

QUARNEL_AVX2_TARGET void CompressBlocksAvx2(uint32_t state[5], const uint8_t* data, size_t blocks)
{
    avx2pairs::CompressBlocks<Pairs>(state, data, blocks);
}

}  // namespace quarnel::sha1

#endif  // QUARNEL_X86
