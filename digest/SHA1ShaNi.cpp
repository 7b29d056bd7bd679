// The block function for x86 processors with the SHA extensions. Only this file uses the SHA
// instructions, through a per-function target, so the rest of the binary runs on any x86-64;
// the dispatcher calls it only where CPUID reports them.
//
// Register layout: abcd holds A..D with A in the top lane; E lives in the top lane of its own
// register. sha1rnds4 does four rounds given abcd and W[t..t+3] with E already added to the
// first word; sha1nexte derives that E (the old A rotated by 30) from the abcd of four rounds
// back and adds it to the next four message words.
#include "digest/SHA1Blocks.h"

#if QUARNEL_SHA1_X86

#include <immintrin.h>

#define QUARNEL_SHANI_TARGET __attribute__((target("sha,sse4.1,ssse3")))

namespace quarnel::sha1 {
namespace {

// Four rounds, t = 4I..4I+3, and the schedule work that can run beside them. The message
// words live in a ring of four registers: m[I % 4] holds W[4I..4I+3] when step I starts.
// While step I runs, the ring is advanced toward later steps:
//   sha1msg2 completes W for step I+1,
//   the XOR adds W[t-8] to the words of step I+2,
//   sha1msg1 starts the words of step I+3 (W[t-16] ^ W[t-14]).
// The bounds on I leave out the steps whose inputs are not loaded yet or whose output is
// past round 79.
template <int I>
QUARNEL_SHANI_TARGET __attribute__((always_inline)) inline void FourRounds(__m128i& abcd, __m128i (&e)[2],
                                                                           __m128i (&m)[4])
{
    __m128i& current = e[I & 1];
    __m128i& next = e[(I + 1) & 1];
    if constexpr (I == 0)
        current = _mm_add_epi32(current, m[0]);  // the first E is the chaining word itself
    else
        current = _mm_sha1nexte_epu32(current, m[I & 3]);
    next = abcd;  // A..D before these rounds give the E of the next four
    if constexpr (I >= 3 && I <= 18)
        m[(I + 1) & 3] = _mm_sha1msg2_epu32(m[(I + 1) & 3], m[I & 3]);
    abcd = _mm_sha1rnds4_epu32(abcd, current, I / 5);  // the function and K change every 20 rounds
    if constexpr (I >= 1 && I <= 16)
        m[(I + 3) & 3] = _mm_sha1msg1_epu32(m[(I + 3) & 3], m[I & 3]);
    if constexpr (I >= 2 && I <= 17)
        m[(I + 2) & 3] = _mm_xor_si128(m[(I + 2) & 3], m[I & 3]);
}

}  // namespace

QUARNEL_SHANI_TARGET void CompressBlocksShaNi(uint32_t state[5], const uint8_t* data, size_t blocks)
{
    // Message words are big-endian: reverse the bytes of each word, and the word order too,
    // since the instructions want the earliest word in the top lane.
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);

    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);

    for (; blocks != 0; --blocks, data += 64) {
        const __m128i abcdSaved = abcd;
        const __m128i eSaved = e0;
        __m128i m[4];
        for (int i = 0; i < 4; ++i)
            m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);
        __m128i e[2] = {e0, _mm_setzero_si128()};

        FourRounds<0>(abcd, e, m);
        FourRounds<1>(abcd, e, m);
        FourRounds<2>(abcd, e, m);
        FourRounds<3>(abcd, e, m);
        FourRounds<4>(abcd, e, m);
        FourRounds<5>(abcd, e, m);
        FourRounds<6>(abcd, e, m);
        FourRounds<7>(abcd, e, m);
        FourRounds<8>(abcd, e, m);
        FourRounds<9>(abcd, e, m);
        FourRounds<10>(abcd, e, m);
        FourRounds<11>(abcd, e, m);
        FourRounds<12>(abcd, e, m);
        FourRounds<13>(abcd, e, m);
        FourRounds<14>(abcd, e, m);
        FourRounds<15>(abcd, e, m);
        FourRounds<16>(abcd, e, m);
        FourRounds<17>(abcd, e, m);
        FourRounds<18>(abcd, e, m);
        FourRounds<19>(abcd, e, m);

        // After step 19, e[0] holds A..D of before it: its rotated A is the final E.
        e0 = _mm_sha1nexte_epu32(e[0], eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }

    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

}  // namespace quarnel::sha1

#endif  // QUARNEL_SHA1_X86
