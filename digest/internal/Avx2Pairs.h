// The two-block driver that the SHA-1 and SHA-256 AVX2 engines share. Internal. Include only on
// x86, and call only from functions with QUARNEL_AVX2_TARGET.
//
// The rounds are a chain of dependent scalar additions that vectors cannot shorten, but the
// message schedule is independent of them. So the schedule of two blocks is computed 4 words at
// a time in YMM registers (one block in each 128-bit lane, since the lane-local byte shifts then
// work for both at once), with the round constants already added, and the scalar rounds only
// load W[t] + K. The schedule of the next pair is built between the rounds of this one, so
// the vector work fills ports that the scalar chain leaves idle.
//
// An engine gives the driver its schedule step and its rounds:
//
//   struct Engine {
//       static constexpr int kSteps;            // schedule vectors of four words per block
//       static constexpr int kSecondBlockSlot;  // where the second block's rounds take up the steps
//       template <int N> static void Step(Builder<kSteps>& b);     // W[4N..4N+3] + K, stored
//       template <int FirstSlot> static void Rounds(uint32_t* state, const uint32_t* wk, Builder<kSteps>* next);
//   };
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "digest/internal/Cpu.h"

namespace quarnel::avx2pairs {

// W[t] + K for two blocks: word t of the first block is at [t / 4][t % 4], of the second at
// [t / 4][4 + t % 4].
template <int Steps>
struct alignas(32) Schedule {
    uint32_t wk[Steps][8];
};

// Computes the schedule of the next two blocks a few words at a time.
template <int Steps>
struct Builder {
    const uint8_t* first;
    const uint8_t* second;
    Schedule<Steps>* out;
    __m256i w[Steps];  // w[n] = W[4n..4n+3]
};

QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE __m256i LoadPair(const uint8_t* first, const uint8_t* second)
{
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// W[4N..4N+3] of both blocks straight from the message, for N below 4: the words are big-endian.
template <int N, int Steps>
QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE __m256i MessageWords(const Builder<Steps>& b)
{
    static_assert(N < 4);
    const __m256i byteSwap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,  //
                                              3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    return _mm256_shuffle_epi8(LoadPair(b.first + 16 * N, b.second + 16 * N), byteSwap);
}

// Keeps W[4N..4N+3] for the later steps and stores it with the round constants added.
template <int N, int Steps>
QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE void Keep(Builder<Steps>& b, __m256i w, __m256i k)
{
    b.w[N] = w;
    _mm256_store_si256(reinterpret_cast<__m256i*>(b.out->wk[N]), _mm256_add_epi32(w, k));
}

template <class Engine, int... N>
QUARNEL_AVX2_TARGET QUARNEL_FORCE_INLINE void ScheduleAll(Builder<Engine::kSteps>& b, std::integer_sequence<int, N...>)
{
    (Engine::template Step<N>(b), ...);
}

// A function of its own, as each engine's loop was before it was shared: inlined into the
// engine's exported function, GCC 12 gave the pair loop other registers (a pointer kept on the
// stack) and SHA-1 measured 0.3-0.5% slower. Out of line, the code is the old code to the
// instruction, behind one jump.
template <class Engine>
QUARNEL_AVX2_TARGET __attribute__((noinline)) void CompressBlocks(uint32_t* state, const uint8_t* data, size_t blocks)
{
    if (blocks == 0)
        return;
    // Two schedules: the rounds read one while the next pair's is written into the other.
    Schedule<Engine::kSteps> schedules[2];
    int current = 0;
    // A pair with one block left fills both lanes with it; the second copy is not used.
    Builder<Engine::kSteps> builder{data, blocks >= 2 ? data + 64 : data, &schedules[0], {}};
    ScheduleAll<Engine>(builder, std::make_integer_sequence<int, Engine::kSteps>());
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
        const Schedule<Engine::kSteps>& s = schedules[current];
        Engine::template Rounds<0>(state, s.wk[0], &builder);
        if (inPair == 2)
            Engine::template Rounds<Engine::kSecondBlockSlot>(state, s.wk[0] + 4, &builder);
        data = following;
        current ^= 1;
    }
}

}  // namespace quarnel::avx2pairs
