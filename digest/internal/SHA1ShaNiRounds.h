// The SHA-1 rounds with the x86 SHA instructions, four at a time: shared by the SHA-NI engine
// and the one-pass loop that carries them beside the MD5 steps. Internal. Include only where
// the instructions may be used (x86), and call only from functions with QUARNEL_SHANI_TARGET.
//
// Register layout: abcd holds A..D with A in the top lane; E lives in the top lane of its own
// register. sha1rnds4 does four rounds given abcd and W[t..t+3] with E already added to the
// first word; sha1nexte derives that E (the old A rotated by 30) from the abcd of four rounds
// back and adds it to the next four message words.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "digest/internal/Cpu.h"

namespace quarnel::sha1::shani {

// Message words are big-endian: reverse the bytes of each word, and the word order too,
// since the instructions want the earliest word in the top lane.
QUARNEL_SHANI_TARGET QUARNEL_FORCE_INLINE __m128i LoadWords(const uint8_t* p)
{
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), byteSwap);
}

// The chaining words into the registers' layout, and back.
QUARNEL_SHANI_TARGET QUARNEL_FORCE_INLINE void LoadState(const uint32_t state[5], __m128i& abcd, __m128i& e)
{
    abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
}

QUARNEL_SHANI_TARGET QUARNEL_FORCE_INLINE void StoreState(uint32_t state[5], __m128i abcd, __m128i e)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

// Four rounds, t = 4I..4I+3, and the schedule work that can run beside them. The message
// words live in a ring of four registers: m[I % 4] holds W[4I..4I+3] when step I starts.
// While step I runs, the ring is advanced toward later steps:
//   sha1msg2 completes W for step I+1,
//   the XOR adds W[t-8] to the words of step I+2,
//   sha1msg1 starts the words of step I+3 (W[t-16] ^ W[t-14]).
// The bounds on I leave out the steps whose inputs are not loaded yet or whose output is
// past round 79. e[I % 2] is this step's E; e[(I + 1) % 2] takes A..D for the next one.
// Step 0 wants e[0] to hold the chaining E.
template <int I>
QUARNEL_SHANI_TARGET QUARNEL_FORCE_INLINE void FourRounds(__m128i& abcd, __m128i (&e)[2], __m128i (&m)[4])
{
    __m128i& current = e[I % 2];
    __m128i& next = e[(I + 1) % 2];
    if constexpr (I == 0)
        current = _mm_add_epi32(current, m[0]);  // the first E is the chaining word itself
    else
        current = _mm_sha1nexte_epu32(current, m[I % 4]);
    next = abcd;  // A..D before these rounds give the E of the next four
    if constexpr (I >= 3 && I <= 18)
        m[(I + 1) % 4] = _mm_sha1msg2_epu32(m[(I + 1) % 4], m[I % 4]);
    abcd = _mm_sha1rnds4_epu32(abcd, current, I / 5);  // the function and K change every 20 rounds
    if constexpr (I >= 1 && I <= 16)
        m[(I + 3) % 4] = _mm_sha1msg1_epu32(m[(I + 3) % 4], m[I % 4]);
    if constexpr (I >= 2 && I <= 17)
        m[(I + 2) % 4] = _mm_xor_si128(m[(I + 2) % 4], m[I % 4]);
}

// After step 19, e[0] holds A..D of before it: its rotated A, added to the saved E, is the
// block's final E.
QUARNEL_SHANI_TARGET QUARNEL_FORCE_INLINE __m128i FinalE(const __m128i (&e)[2], __m128i savedE)
{
    return _mm_sha1nexte_epu32(e[0], savedE);
}

}  // namespace quarnel::sha1::shani
