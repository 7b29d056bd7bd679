// The SHA-256 rounds with the x86 SHA instructions, four at a time: shared by the SHA-NI engine
// and the one-pass loop that carries them beside the MD5 steps. Internal. Include only where
// the instructions may be used (x86), and call only from functions with QUARNEL_SHANI_TARGET.
//
// Register layout: sha256rnds2 wants the state as two halves, ABEF and CDGH (A in the top
// lane), and does two rounds given the sum W[t] + K[t] of those rounds in its low two lanes.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "digest/internal/Cpu.h"
#include "digest/internal/SHA256Blocks.h"

namespace quarnel::sha256::shani {

// Message words are big-endian: reverse the bytes of each word.
QUARNEL_SHANI_TARGET QUARNEL_FORCE_INLINE __m128i LoadWords(const uint8_t* p)
{
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), byteSwap);
}

// DCBA and HGFE as stored, to ABEF and CDGH.
QUARNEL_SHANI_TARGET QUARNEL_FORCE_INLINE void LoadState(const uint32_t state[8], __m128i& abef, __m128i& cdgh)
{
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    abef = _mm_alignr_epi8(cdab, efgh, 8);
    cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
}

// ABEF and CDGH back to DCBA and HGFE.
QUARNEL_SHANI_TARGET QUARNEL_FORCE_INLINE void StoreState(uint32_t state[8], __m128i abef, __m128i cdgh)
{
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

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
    __m128i wk = _mm_add_epi32(m[I % 4], _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * I)));
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
    if constexpr (I >= 3 && I <= 14) {
        __m128i& next = m[(I + 1) % 4];
        next = _mm_add_epi32(next, _mm_alignr_epi8(m[I % 4], m[(I + 3) % 4], 4));
        next = _mm_sha256msg2_epu32(next, m[I % 4]);
    }
    wk = _mm_shuffle_epi32(wk, 0x0E);  // the upper two words for the second two rounds
    abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
    if constexpr (I >= 1 && I <= 12)
        m[(I + 3) % 4] = _mm_sha256msg1_epu32(m[(I + 3) % 4], m[I % 4]);
}

}  // namespace quarnel::sha256::shani
