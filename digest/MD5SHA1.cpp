#include "digest/MD5SHA1.h"

#include <cstring>

#include "digest/internal/Cpu.h"
#include "digest/internal/MD5Compress.h"
#include "platform/Assert.h"

#if QUARNEL_X86
#include "digest/internal/MD5Avx512Steps.h"
#include "digest/internal/SHA1ShaNiRounds.h"
#endif

namespace quarnel::md5sha1 {

namespace {

#if QUARNEL_X86

// The MD5 steps form one long chain of dependent adds; the SHA-1 rounds run on the vector
// unit's SHA instructions, so placing a few of them between each group of MD5 steps lets the
// core overlap the two. The same order for the scalar and the vector MD5 steps.
#define QUARNEL_MD5SHA1_INTERLEAVED(STEP) \
    QUARNEL_MD5_GROUP_0(STEP)             \
    FourRounds<0>(abcd, e, m);            \
    FourRounds<1>(abcd, e, m);            \
    QUARNEL_MD5_GROUP_1(STEP)             \
    FourRounds<2>(abcd, e, m);            \
    QUARNEL_MD5_GROUP_2(STEP)             \
    FourRounds<3>(abcd, e, m);            \
    QUARNEL_MD5_GROUP_3(STEP)             \
    FourRounds<4>(abcd, e, m);            \
    QUARNEL_MD5_GROUP_4(STEP)             \
    FourRounds<5>(abcd, e, m);            \
    FourRounds<6>(abcd, e, m);            \
    QUARNEL_MD5_GROUP_5(STEP)             \
    FourRounds<7>(abcd, e, m);            \
    QUARNEL_MD5_GROUP_6(STEP)             \
    FourRounds<8>(abcd, e, m);            \
    QUARNEL_MD5_GROUP_7(STEP)             \
    FourRounds<9>(abcd, e, m);            \
    QUARNEL_MD5_GROUP_8(STEP)             \
    FourRounds<10>(abcd, e, m);           \
    FourRounds<11>(abcd, e, m);           \
    QUARNEL_MD5_GROUP_9(STEP)             \
    FourRounds<12>(abcd, e, m);           \
    QUARNEL_MD5_GROUP_10(STEP)            \
    FourRounds<13>(abcd, e, m);           \
    QUARNEL_MD5_GROUP_11(STEP)            \
    FourRounds<14>(abcd, e, m);           \
    QUARNEL_MD5_GROUP_12(STEP)            \
    FourRounds<15>(abcd, e, m);           \
    FourRounds<16>(abcd, e, m);           \
    QUARNEL_MD5_GROUP_13(STEP)            \
    FourRounds<17>(abcd, e, m);           \
    QUARNEL_MD5_GROUP_14(STEP)            \
    FourRounds<18>(abcd, e, m);           \
    QUARNEL_MD5_GROUP_15(STEP)            \
    FourRounds<19>(abcd, e, m);

// Both compressions over whole blocks, with the scalar MD5 steps.
QUARNEL_SHANI_TARGET void StitchedBlocks(uint32_t md5[4], uint32_t sha[5], const uint8_t* data, size_t blocks)
{
    using namespace sha1::shani;
    uint32_t a = md5[0], b = md5[1], c = md5[2], d = md5[3];
    __m128i abcd, e0;
    LoadState(sha, abcd, e0);
    for (; blocks != 0; --blocks, data += 64) {
        uint32_t x[16];
        md5::LoadBlock(x, data);
        __m128i m[4];
        for (int i = 0; i < 4; ++i)
            m[i] = LoadWords(data + 16 * i);
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
        const __m128i abcdSaved = abcd, eSaved = e0;
        __m128i e[2] = {e0, _mm_setzero_si128()};

        QUARNEL_MD5SHA1_INTERLEAVED(QUARNEL_MD5_SCALAR_STEP)

        a += a0;
        b += b0;
        c += c0;
        d += d0;
        e0 = FinalE(e, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    md5[0] = a;
    md5[1] = b;
    md5[2] = c;
    md5[3] = d;
    StoreState(sha, abcd, e0);
}

// The same with the AVX-512 MD5 steps, where that is the MD5 engine in use. Both chains then
// share the vector unit; measured on the Zen 5 class, the loop runs as fast as the AVX-512 MD5
// engine alone (which is itself not the default there).
QUARNEL_AVX512_SHANI_TARGET void StitchedAvx512Blocks(uint32_t md5[4], uint32_t sha[5], const uint8_t* data,
                                                      size_t blocks)
{
    using namespace sha1::shani;
    __m128i a, b, c, d;
    md5::avx512::LoadState(md5, a, b, c, d);
    __m128i abcd, e0;
    LoadState(sha, abcd, e0);
    alignas(32) uint32_t wk[64];
    for (; blocks != 0; --blocks, data += 64) {
        md5::avx512::PrepareStepWords(wk, data);
        // The step words are built in 256-bit registers; SHA-NI has only legacy-SSE encodings,
        // which Intel cores run many times slower while upper register halves are dirty.
        _mm256_zeroupper();
        __m128i m[4];
        for (int i = 0; i < 4; ++i)
            m[i] = LoadWords(data + 16 * i);
        const __m128i a0 = a, b0 = b, c0 = c, d0 = d;
        const __m128i abcdSaved = abcd, eSaved = e0;
        __m128i e[2] = {e0, _mm_setzero_si128()};
        __m128i tmp;

        QUARNEL_MD5SHA1_INTERLEAVED(QUARNEL_MD5_VECTOR_STEP)

        a = _mm_add_epi32(a, a0);
        b = _mm_add_epi32(b, b0);
        c = _mm_add_epi32(c, c0);
        d = _mm_add_epi32(d, d0);
        e0 = FinalE(e, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    md5::avx512::StoreState(md5, a, b, c, d);
    StoreState(sha, abcd, e0);
}

#endif

}  // namespace

bool Engines::Available(Engine e)
{
    // The same instructions as the SHA-1 unit's SHA-NI engine, so the same test of the CPU.
    return e == Engine::Separate || cpu::Get().shaNi;
}

const char* Engines::Name(Engine e) { return e == Engine::Stitched ? "Stitched" : "Separate"; }

}  // namespace quarnel::md5sha1

int MD5SHA1Update(TMD5Context& Md5, SHA1Context& Sha1, const void* Data, int Length)
{
    using namespace quarnel::md5sha1;
    if (Length <= 0)
        return shaSuccess;
    const auto* data = static_cast<const uint8_t*>(Data);
    if (data == nullptr)
        return SHA1Input(&Sha1, nullptr, static_cast<uint32_t>(Length));

#if QUARNEL_X86
    const uint64_t shaBits = uint64_t(Sha1.Length_High) << 32 | Sha1.Length_Low;
    const uint64_t added = uint64_t(Length) * 8;
    // Only contexts at a block border, a SHA-1 context that takes data, and a length that
    // cannot reach 2^64 bits go the stitched way; everything else is the engines' own business.
    const bool stitch = Choice::Active() == Engine::Stitched && Length >= 64 && ((Md5.count[0] >> 3) & 63) == 0 &&
                        Sha1.Message_Block_Index == 0 && Sha1.Computed == 0 && Sha1.Corrupted == 0 &&
                        (shaBits & 7) == 0 && (shaBits == 0 || added < 0 - shaBits);
    if (stitch) {
        const size_t blocks = static_cast<size_t>(Length) / 64;
        const size_t whole = blocks * 64;
        // The loops run the SHA instructions (and the AVX-512 one, AVX-512 as well) on one block
        // at least; the choice admits neither engine where the CPU lacks what it runs.
        QUARNEL_ASSERT(blocks >= 1 && Engines::Available(Engine::Stitched));
        QUARNEL_ASSERT(quarnel::md5::Choice::Active() != quarnel::md5::Engine::Avx512 ||
                       quarnel::md5::Engines::Available(quarnel::md5::Engine::Avx512));
        uint32_t md5State[4];
        for (int i = 0; i < 4; ++i)
            md5State[i] = static_cast<uint32_t>(Md5.state[i]);
        // The loop over the MD5 engine in use, so that SHA-1 rides on the fastest MD5 chain.
        if (quarnel::md5::Choice::Active() == quarnel::md5::Engine::Avx512)
            StitchedAvx512Blocks(md5State, Sha1.Intermediate_Hash, data, blocks);
        else
            StitchedBlocks(md5State, Sha1.Intermediate_Hash, data, blocks);
        for (int i = 0; i < 4; ++i)
            Md5.state[i] = static_cast<int32_t>(md5State[i]);

        // Both counts are in bits modulo 2^64 (SHA-1's cannot wrap here: checked above).
        const uint64_t md5Bits = (uint64_t(Md5.count[1]) << 32 | Md5.count[0]) + uint64_t(whole) * 8;
        Md5.count[0] = static_cast<uint32_t>(md5Bits);
        Md5.count[1] = static_cast<uint32_t>(md5Bits >> 32);
        const uint64_t newShaBits = shaBits + uint64_t(whole) * 8;
        Sha1.Length_Low = static_cast<uint32_t>(newShaBits);
        Sha1.Length_High = static_cast<uint32_t>(newShaBits >> 32);
        // Both block buffers hold the last whole block, as the engines' block loops leave them;
        // the tail then goes through the engines, which copy it over the start.
        std::memcpy(Md5.buffer, data + whole - 64, 64);
        std::memcpy(Sha1.Message_Block, data + whole - 64, 64);

        const int tail = Length - static_cast<int>(whole);
        MD5Update(Md5, data + whole, tail);
        return SHA1Input(&Sha1, data + whole, static_cast<uint32_t>(tail));
    }
#endif
    MD5UpdateBuffer(Md5, data, Length);
    return SHA1Input(&Sha1, data, static_cast<uint32_t>(Length));
}
