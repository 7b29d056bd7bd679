// The block function for x86 processors with the SHA extensions, through a per-function target,
// so the rest of the binary runs on any x86-64; the engine switch calls it only where the CPU
// probe reports them.
#include "digest/internal/SHA256Blocks.h"

#if QUARNEL_X86

#include "digest/internal/SHA256ShaNiRounds.h"

namespace quarnel::sha256 {

QUARNEL_SHANI_TARGET void CompressBlocksShaNi(uint32_t state[8], const uint8_t* data, size_t blocks)
{
    using namespace shani;
    __m128i abef, cdgh;
    LoadState(state, abef, cdgh);

    for (; blocks != 0; --blocks, data += 64) {
        const __m128i abefSaved = abef;
        const __m128i cdghSaved = cdgh;
        __m128i m[4];
        for (int i = 0; i < 4; ++i)
            m[i] = LoadWords(data + 16 * i);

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

    StoreState(state, abef, cdgh);
}

}  // namespace quarnel::sha256

#endif  // QUARNEL_X86
