// The block function for x86 processors with the SHA extensions. Only this file and the
// one-pass loop use the SHA instructions, through a per-function target, so the rest of the
// binary runs on any x86-64; the engine choice calls it only where CPUID reports them.
#include "digest/internal/SHA1Blocks.h"

#if QUARNEL_X86

#include "digest/internal/SHA1ShaNiRounds.h"

namespace quarnel::sha1 {

QUARNEL_SHANI_TARGET void CompressBlocksShaNi(uint32_t state[5], const uint8_t* data, size_t blocks)
{
    using namespace shani;
    __m128i abcd, e0;
    LoadState(state, abcd, e0);

    for (; blocks != 0; --blocks, data += 64) {
        const __m128i abcdSaved = abcd;
        const __m128i eSaved = e0;
        __m128i m[4];
        for (int i = 0; i < 4; ++i)
            m[i] = LoadWords(data + 16 * i);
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

        e0 = FinalE(e, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    StoreState(state, abcd, e0);
}

}  // namespace quarnel::sha1

#endif  // QUARNEL_X86
