// MD5's steps on the vector unit with AVX-512: the step, the words each step adds, and the
// chaining words in and out of the registers. Shared by the AVX-512 engine and the one-pass
// loop that carries SHA-1 beside it. Internal. Include only on x86, and call only from
// functions with QUARNEL_AVX512_TARGET (or a superset of it).
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "digest/internal/Cpu.h"
#include "digest/internal/MD5Compress.h"

// The same steps on the low lane of 128-bit registers. vpternlogd computes any round function
// in one operation and vprold rotates in one, so a step costs four operations on the chain
// (function, add, rotate, add) where the scalar F and I steps cost five. 128-bit registers
// keep the core out of the slower clock that wide AVX-512 code brings on some chips.
// Written as assembly because the compiler moves the add of the message word behind the
// round function, onto the chain, and turns the word loads into lane shuffles. Wants a
// scratch register `tmp` and the step words `wk` (PrepareStepWords) in scope.
// The function's immediate is its truth table over d = 0xF0, b = 0xCC, c = 0xAA.
#define QUARNEL_MD5_VF "0xB8"  // d ^ (b & (c ^ d))
#define QUARNEL_MD5_VG "0xCA"  // c ^ (d & (b ^ c))
#define QUARNEL_MD5_VH "0x96"  // b ^ c ^ d
#define QUARNEL_MD5_VI "0x65"  // c ^ (b | ~d)
// Laid out by hand, one instruction per line.
// clang-format off
#define QUARNEL_MD5_VECTOR_STEP(f, a, b, c, d, i, k, s)                                         \
    asm("vpaddd %[w]%{1to4%}, %[A], %[A]\n\t"                                                 \
        "vmovdqa64 %[D], %[T]\n\t"                                                            \
        "vpternlogd $" QUARNEL_MD5_V##f ", %[C], %[B], %[T]\n\t"                              \
        "vpaddd %[T], %[A], %[A]\n\t"                                                         \
        "vprold $" #s ", %[A], %[A]\n\t"                                                      \
        "vpaddd %[B], %[A], %[A]"                                                              \
        : [A] "+v"(a), [T] "=&v"(tmp)                                                          \
        : [B] "v"(b), [C] "v"(c), [D] "v"(d), [w] "m"(wk[i]));
// clang-format on

namespace quarnel::md5::avx512 {

// The message word plus the constant of every step, in step order: all of it off the chain.
QUARNEL_AVX512_TARGET QUARNEL_FORCE_INLINE void PrepareStepWords(uint32_t wk[64], const uint8_t* data)
{
    // Word order of rounds 2 to 4, as indexes into the sixteen words (two registers of eight).
    const __m256i order2a = _mm256_setr_epi32(1, 6, 11, 0, 5, 10, 15, 4);
    const __m256i order2b = _mm256_setr_epi32(9, 14, 3, 8, 13, 2, 7, 12);
    const __m256i order3a = _mm256_setr_epi32(5, 8, 11, 14, 1, 4, 7, 10);
    const __m256i order3b = _mm256_setr_epi32(13, 0, 3, 6, 9, 12, 15, 2);
    const __m256i order4a = _mm256_setr_epi32(0, 7, 14, 5, 12, 3, 10, 1);
    const __m256i order4b = _mm256_setr_epi32(8, 15, 6, 13, 4, 11, 2, 9);
    const auto* sine = reinterpret_cast<const __m256i*>(kSine);
    auto* w = reinterpret_cast<__m256i*>(wk);
    // The words are little-endian, as the lanes are: on x86 a load is the byte order.
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
    _mm256_store_si256(w + 0, _mm256_add_epi32(lo, _mm256_load_si256(sine + 0)));
    _mm256_store_si256(w + 1, _mm256_add_epi32(hi, _mm256_load_si256(sine + 1)));
    _mm256_store_si256(w + 2,
                       _mm256_add_epi32(_mm256_permutex2var_epi32(lo, order2a, hi), _mm256_load_si256(sine + 2)));
    _mm256_store_si256(w + 3,
                       _mm256_add_epi32(_mm256_permutex2var_epi32(lo, order2b, hi), _mm256_load_si256(sine + 3)));
    _mm256_store_si256(w + 4,
                       _mm256_add_epi32(_mm256_permutex2var_epi32(lo, order3a, hi), _mm256_load_si256(sine + 4)));
    _mm256_store_si256(w + 5,
                       _mm256_add_epi32(_mm256_permutex2var_epi32(lo, order3b, hi), _mm256_load_si256(sine + 5)));
    _mm256_store_si256(w + 6,
                       _mm256_add_epi32(_mm256_permutex2var_epi32(lo, order4a, hi), _mm256_load_si256(sine + 6)));
    _mm256_store_si256(w + 7,
                       _mm256_add_epi32(_mm256_permutex2var_epi32(lo, order4b, hi), _mm256_load_si256(sine + 7)));
}

// The chaining words into the low lanes of four registers, and back.
QUARNEL_AVX512_TARGET QUARNEL_FORCE_INLINE void LoadState(const uint32_t state[4], __m128i& a, __m128i& b, __m128i& c,
                                                          __m128i& d)
{
    a = _mm_cvtsi32_si128(static_cast<int>(state[0]));
    b = _mm_cvtsi32_si128(static_cast<int>(state[1]));
    c = _mm_cvtsi32_si128(static_cast<int>(state[2]));
    d = _mm_cvtsi32_si128(static_cast<int>(state[3]));
}

QUARNEL_AVX512_TARGET QUARNEL_FORCE_INLINE void StoreState(uint32_t state[4], __m128i a, __m128i b, __m128i c,
                                                           __m128i d)
{
    state[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(a));
    state[1] = static_cast<uint32_t>(_mm_cvtsi128_si32(b));
    state[2] = static_cast<uint32_t>(_mm_cvtsi128_si32(c));
    state[3] = static_cast<uint32_t>(_mm_cvtsi128_si32(d));
}

}  // namespace quarnel::md5::avx512
