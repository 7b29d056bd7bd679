// The block function for x86 processors without the SHA instructions but with AVX2 and BMI.
// Only this file uses those instructions, through a per-function target; the engine choice
// calls it only where CPUID and the OS allow them.
//
// The 80 rounds are a chain of dependent scalar additions that vectors cannot shorten, but the
// message schedule is independent of them. So the schedule of two blocks is computed 4 words at
// a time in YMM registers (one block in each 128-bit lane, since the lane-local byte shifts then
// work for both at once), with the round constant already added, and the scalar rounds only
// load W[t] + K. BMI2's rorx rotates without a copy and BMI's andn gives Ch in two independent
// operations, which keeps the round short.
#include "digest/internal/SHA1Blocks.h"

#if QUARNEL_X86

#include <immintrin.h>

#include <bit>
#include <utility>

namespace quarnel::sha1 {
namespace {

// W[t..t+3] + K for two blocks: word t of the first block is at [t / 4][t % 4], of the second
// at [t / 4][4 + t % 4].
struct alignas(32) Schedule {
    uint32_t wk[20][8];
};

QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE __m256i RotlLanes(__m256i x, int n)
{
    return _mm256_or_si256(_mm256_slli_epi32(x, n), _mm256_srli_epi32(x, 32 - n));
}

QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE __m256i LoadPair(const uint8_t* first, const uint8_t* second)
{
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// Computes the schedule of the next two blocks a few words at a time, so that the work can be
// spread over the rounds of the current pair.
struct ScheduleBuilder {
    const uint8_t* first;
    const uint8_t* second;
    Schedule* out;
    __m256i w[20];  // w[n] = W[4n..4n+3]
};

// W[4N..4N+3] of both blocks, stored with K added.
template <int N>
QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE void ScheduleStep(ScheduleBuilder& b)
{
    __m256i* w = b.w;
    if constexpr (N < 4) {
        // Message words are big-endian.
        const __m256i byteSwap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,  //
                                                  3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
        w[N] = _mm256_shuffle_epi8(LoadPair(b.first + 16 * N, b.second + 16 * N), byteSwap);
    } else if constexpr (N < 8) {
        // W[t] = rotl1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]). The last of four words needs W[t],
        // computed in the same vector: take 0 in its place, then XOR in rotl1 of the finished
        // first word (rotation distributes over XOR).
        const __m256i tMinus3 = _mm256_srli_si256(w[N - 1], 4);              // W[t-3..t-1], 0
        const __m256i tMinus14 = _mm256_alignr_epi8(w[N - 3], w[N - 4], 8);  // W[t-14..t-11]
        __m256i x = _mm256_xor_si256(_mm256_xor_si256(tMinus3, w[N - 2]), _mm256_xor_si256(tMinus14, w[N - 4]));
        x = RotlLanes(x, 1);
        w[N] = _mm256_xor_si256(x, RotlLanes(_mm256_slli_si256(x, 12), 1));
    } else {
        // From t = 32 on, the same words follow from W[t] = rotl2(W[t-6] ^ W[t-16] ^ W[t-28] ^
        // W[t-32]) (the recurrence applied twice), which needs no word of the vector itself.
        const __m256i tMinus6 = _mm256_alignr_epi8(w[N - 1], w[N - 2], 8);  // W[t-6..t-3]
        const __m256i x = _mm256_xor_si256(_mm256_xor_si256(tMinus6, w[N - 4]), _mm256_xor_si256(w[N - 7], w[N - 8]));
        w[N] = RotlLanes(x, 2);
    }
    const __m256i wk = _mm256_add_epi32(w[N], _mm256_set1_epi32(static_cast<int>(kRoundConstants[N / 5])));
    _mm256_store_si256(reinterpret_cast<__m256i*>(b.out->wk[N]), wk);
}

// The 20 steps spread over the 32 groups of five rounds of two blocks.
template <int Slot>
QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE void ScheduleSlot(ScheduleBuilder& b)
{
    constexpr int from = Slot * 20 / 32, to = (Slot + 1) * 20 / 32;
    if constexpr (from < to)
        ScheduleStep<from>(b);
    if constexpr (from + 1 < to)
        ScheduleStep<from + 1>(b);
}

template <int... N>
QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE void ScheduleAll(ScheduleBuilder& b, std::integer_sequence<int, N...>)
{
    (ScheduleStep<N>(b), ...);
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
// built in between, its steps spread over both blocks of the pair (FirstSlot 0 and 16): spread
// that thin, the vector work fills ports that the scalar chain leaves idle.
template <int FirstSlot>
QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE void Rounds(uint32_t state[5], const uint32_t* wk, ScheduleBuilder* next)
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

}  // namespace

QUARNEL_AVX2_TARGET void CompressBlocksAvx2(uint32_t state[5], const uint8_t* data, size_t blocks)
{
    if (blocks == 0)
        return;
    // Two schedules: the rounds read one while the next pair's is written into the other.
    Schedule schedules[2];
    int current = 0;
    // A pair with one block left fills both lanes with it; the second copy is not used.
    ScheduleBuilder builder{data, blocks >= 2 ? data + 64 : data, &schedules[0], {}};
    ScheduleAll(builder, std::make_integer_sequence<int, 20>());
    while (blocks != 0) {
        const size_t inPair = blocks >= 2 ? 2 : 1;
        const uint8_t* following = data + 64 * inPair;
        blocks -= inPair;
        // After the last pair the builder runs once more, over bytes already read, and its
        // result is thrown away: cheaper than a second copy of the rounds. A lone last block
        // leaves it half done, which is fine for the same reason.
        builder.first = blocks != 0 ? following : data;
        builder.second = blocks >= 2 ? following + 64 : builder.first;
        builder.out = &schedules[current ^ 1];
        const Schedule& s = schedules[current];
        Rounds<0>(state, s.wk[0], &builder);
        if (inPair == 2)
            Rounds<16>(state, s.wk[0] + 4, &builder);
        data = following;
        current ^= 1;
    }
}

}  // namespace quarnel::sha1

#endif  // QUARNEL_X86
