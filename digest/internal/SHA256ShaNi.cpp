// The block function for x86 processors with the SHA extensions. Only this file uses the SHA
// instructions, through a per-function target, so the rest of the binary runs on any x86-64;
// the engine switch calls it only where the CPU probe reports them.
//
// Register layout: sha256rnds2 wants the state as two halves, ABEF and CDGH (A in the top
// lane), and does two rounds given the sum W[t] + K[t] of those rounds in its low two lanes.
#include "digest/internal/SHA256Blocks.h"

#if QUARNEL_X86

#include <immintrin.h>

namespace quarnel::sha256 {
namespace {

// Four rounds, t = 4I..4I+3, and the schedule work that can run beside them. The message
// words live in a ring of four registers: m[I % 4] holds W[4I..4I+3] when step I starts.
// While step I runs, the ring is advanced toward later steps:
//   alignr, add and sha256msg2 complete W for step I+1 (W[t-7] added, then sigma1),
//   sha256msg1 starts the words of step I+3 (W[t-16] + sigma0(W[t-15])).
// The bounds on I leave out the steps whose inputs are not loaded yet or whose output is past
// round 63.
template <int I>
QUARNEL_SHANI_TARGET QUARNEL_FORCE_INLINE void FourRounds(__m128i& abef, __m128i& cdgh, __m128i (&m)[4])
{
    __m128i wk = _mm_add_epi32(m[I & 3], _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * I)));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
    if constexpr (I >= 3 && I <= 14) {
        __m128i& next = m[(I + 1) & 3];
        next = _mm_add_epi32(next, _mm_alignr_epi8(m[I & 3], m[(I - 1) & 3], 4));
        next = _mm_sha256msg2_epu32(next, m[I & 3]);
    }
    wk = _mm_shuffle_epi32(wk, 0x0E);  // the upper two words for the second two rounds
    abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
    if constexpr (I >= 1 && I <= 12)
        m[(I - 1) & 3] = _mm_sha256msg1_epu32(m[(I - 1) & 3], m[I & 3]);
}

}  // namespace

QUARNEL_SHANI_TARGET void CompressBlocksShaNi(uint32_t state[8], const uint8_t* data, size_t blocks)
{
    // Message words are big-endian: reverse the bytes of each word.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);

    // DCBA and HGFE as stored, to ABEF and CDGH.
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; blocks != 0; --blocks, data += 64) {
        const __m128i abefSaved = abef;
        const __m128i cdghSaved = cdgh;
        __m128i m[4];
        for (int i = 0; i < 4; ++i)
            m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);

        FourRounds<0>(abef, cdgh, m);
        FourRounds<1>(abef, cdgh, m);
        FourRounds<2>(abef, cdgh, m);
        FourRounds<3>(abef, cdgh, m);
        FourRounds<4>(abef, cdgh, m);
        FourRounds<5>(abef, cdgh, m);
        FourRounds<6>(abef, cdgh, m);
        FourRounds<7>(abef, cdgh, m);
        FourRounds<8>(abef, cdgh, m);
        FourRounds<9>(abef, cdgh, m);
        FourRounds<10>(abef, cdgh, m);
        FourRounds<11>(abef, cdgh, m);
        FourRounds<12>(abef, cdgh, m);
        FourRounds<13>(abef, cdgh, m);
        FourRounds<14>(abef, cdgh, m);
        FourRounds<15>(abef, cdgh, m);

        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
    }

    // ABEF and CDGH back to DCBA and HGFE.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace quarnel::sha256

#endif  // QUARNEL_X86
