#include "digest/MD5SHA1.h"

#include <cstring>
#include <limits>

#include "digest/internal/Cpu.h"
#include "digest/internal/MD5Compress.h"
#include "platform/Assert.h"

#if QUARNEL_X86
#include "digest/internal/MD5Avx512Steps.h"
#include "digest/internal/SHA1ShaNiRounds.h"
#include "digest/internal/SHA256ShaNiRounds.h"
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

// The same with SHA-256 as well, four of its rounds after each group of MD5 steps: its chain
// is a third as long as MD5's, so it too fits in the gaps.
#define QUARNEL_MD5SHA1SHA256_INTERLEAVED(STEP) \
    QUARNEL_MD5_GROUP_0(STEP)                   \
    S1::FourRounds<0>(abcd, e, m);              \
    S1::FourRounds<1>(abcd, e, m);              \
    S2::FourRounds<0>(abef, cdgh, w);           \
    QUARNEL_MD5_GROUP_1(STEP)                   \
    S1::FourRounds<2>(abcd, e, m);              \
    S2::FourRounds<1>(abef, cdgh, w);           \
    QUARNEL_MD5_GROUP_2(STEP)                   \
    S1::FourRounds<3>(abcd, e, m);              \
    S2::FourRounds<2>(abef, cdgh, w);           \
    QUARNEL_MD5_GROUP_3(STEP)                   \
    S1::FourRounds<4>(abcd, e, m);              \
    S2::FourRounds<3>(abef, cdgh, w);           \
    QUARNEL_MD5_GROUP_4(STEP)                   \
    S1::FourRounds<5>(abcd, e, m);              \
    S1::FourRounds<6>(abcd, e, m);              \
    S2::FourRounds<4>(abef, cdgh, w);           \
    QUARNEL_MD5_GROUP_5(STEP)                   \
    S1::FourRounds<7>(abcd, e, m);              \
    S2::FourRounds<5>(abef, cdgh, w);           \
    QUARNEL_MD5_GROUP_6(STEP)                   \
    S1::FourRounds<8>(abcd, e, m);              \
    S2::FourRounds<6>(abef, cdgh, w);           \
    QUARNEL_MD5_GROUP_7(STEP)                   \
    S1::FourRounds<9>(abcd, e, m);              \
    S2::FourRounds<7>(abef, cdgh, w);           \
    QUARNEL_MD5_GROUP_8(STEP)                   \
    S1::FourRounds<10>(abcd, e, m);             \
    S1::FourRounds<11>(abcd, e, m);             \
    S2::FourRounds<8>(abef, cdgh, w);           \
    QUARNEL_MD5_GROUP_9(STEP)                   \
    S1::FourRounds<12>(abcd, e, m);             \
    S2::FourRounds<9>(abef, cdgh, w);           \
    QUARNEL_MD5_GROUP_10(STEP)                  \
    S1::FourRounds<13>(abcd, e, m);             \
    S2::FourRounds<10>(abef, cdgh, w);          \
    QUARNEL_MD5_GROUP_11(STEP)                  \
    S1::FourRounds<14>(abcd, e, m);             \
    S2::FourRounds<11>(abef, cdgh, w);          \
    QUARNEL_MD5_GROUP_12(STEP)                  \
    S1::FourRounds<15>(abcd, e, m);             \
    S1::FourRounds<16>(abcd, e, m);             \
    S2::FourRounds<12>(abef, cdgh, w);          \
    QUARNEL_MD5_GROUP_13(STEP)                  \
    S1::FourRounds<17>(abcd, e, m);             \
    S2::FourRounds<13>(abef, cdgh, w);          \
    QUARNEL_MD5_GROUP_14(STEP)                  \
    S1::FourRounds<18>(abcd, e, m);             \
    S2::FourRounds<14>(abef, cdgh, w);          \
    QUARNEL_MD5_GROUP_15(STEP)                  \
    S1::FourRounds<19>(abcd, e, m);             \
    S2::FourRounds<15>(abef, cdgh, w);

namespace S1 = sha1::shani;
namespace S2 = sha256::shani;

// All three compressions over whole blocks, always with the scalar MD5 steps: they run on the
// integer ports, and leave the vector unit to the SHA instructions of two digests (measured on
// an Intel Xeon with AVX-512, 660 MB/s against 620 with the AVX-512 MD5 steps).
QUARNEL_SHANI_TARGET void Stitched3Blocks(uint32_t md5[4], uint32_t sha1[5], uint32_t sha256[8], const uint8_t* data,
                                          size_t blocks)
{
    uint32_t a = md5[0], b = md5[1], c = md5[2], d = md5[3];
    __m128i abcd, e0, abef, cdgh;
    S1::LoadState(sha1, abcd, e0);
    S2::LoadState(sha256, abef, cdgh);
    for (; blocks != 0; --blocks, data += 64) {
        uint32_t x[16];
        md5::LoadBlock(x, data);
        __m128i m[4], w[4];
        for (int i = 0; i < 4; ++i) {
            m[i] = S1::LoadWords(data + 16 * i);
            w[i] = S2::LoadWords(data + 16 * i);
        }
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
        const __m128i abcdSaved = abcd, eSaved = e0, abefSaved = abef, cdghSaved = cdgh;
        __m128i e[2] = {e0, _mm_setzero_si128()};

        QUARNEL_MD5SHA1SHA256_INTERLEAVED(QUARNEL_MD5_SCALAR_STEP)

        a += a0;
        b += b0;
        c += c0;
        d += d0;
        e0 = S1::FinalE(e, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
    }
    md5[0] = a;
    md5[1] = b;
    md5[2] = c;
    md5[3] = d;
    S1::StoreState(sha1, abcd, e0);
    S2::StoreState(sha256, abef, cdgh);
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

namespace quarnel::md5sha1 {
namespace {

#if QUARNEL_X86

// A SHA context that the stitched loops may feed Length bytes: at a block border, taking data,
// and not brought to 2^64 bits by them. Everything else is the engines' own business.
template <class Context>
bool ShaTakesWholeBlocks(const Context& Sha, int Length)
{
    const uint64_t bits = uint64_t(Sha.Length_High) << 32 | Sha.Length_Low;
    const uint64_t added = uint64_t(Length) * 8;
    return Sha.Message_Block_Index == 0 && Sha.Computed == 0 && Sha.Corrupted == 0 && (bits & 7) == 0 &&
           added <= std::numeric_limits<uint64_t>::max() - bits;
}

// After the loops took Whole bytes from Data: the count and the block buffer as the engines'
// block loops leave them (both counts are in bits modulo 2^64; SHA's cannot wrap, checked above).
void AfterWholeBlocks(TMD5Context& Md5, const uint8_t* Data, size_t Whole)
{
    const uint64_t bits = (uint64_t(Md5.count[1]) << 32 | Md5.count[0]) + uint64_t(Whole) * 8;
    Md5.count[0] = static_cast<uint32_t>(bits);
    Md5.count[1] = static_cast<uint32_t>(bits >> 32);
    std::memcpy(Md5.buffer, Data + Whole - 64, 64);
}

template <class Context>
void AfterWholeBlocks(Context& Sha, const uint8_t* Data, size_t Whole)
{
    const uint64_t bits = (uint64_t(Sha.Length_High) << 32 | Sha.Length_Low) + uint64_t(Whole) * 8;
    Sha.Length_Low = static_cast<uint32_t>(bits);
    Sha.Length_High = static_cast<uint32_t>(bits >> 32);
    std::memcpy(Sha.Message_Block, Data + Whole - 64, 64);
}

// The whole blocks of Length through the stitched loop over the MD5 engine in use, Sha256 with
// them where given; returns how many bytes that took (the rest is the engines' tail).
size_t StitchWholeBlocks(TMD5Context& Md5, SHA1Context& Sha1, SHA256Context* Sha256, const uint8_t* Data, int Length)
{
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
    // SHA-1 alone rides on the fastest MD5 chain.
    if (Sha256 != nullptr)
        Stitched3Blocks(md5State, Sha1.Intermediate_Hash, Sha256->Intermediate_Hash, Data, blocks);
    else if (quarnel::md5::Choice::Active() == quarnel::md5::Engine::Avx512)
        StitchedAvx512Blocks(md5State, Sha1.Intermediate_Hash, Data, blocks);
    else
        StitchedBlocks(md5State, Sha1.Intermediate_Hash, Data, blocks);
    for (int i = 0; i < 4; ++i)
        Md5.state[i] = static_cast<int32_t>(md5State[i]);

    // Every block buffer holds the last whole block, as the engines' block loops leave them;
    // the tail then goes through the engines, which copy it over the start.
    AfterWholeBlocks(Md5, Data, whole);
    AfterWholeBlocks(Sha1, Data, whole);
    if (Sha256 != nullptr)
        AfterWholeBlocks(*Sha256, Data, whole);
    return whole;
}

bool Stitches(const TMD5Context& Md5, int Length)
{
    return Choice::Active() == Engine::Stitched && Length >= 64 && ((Md5.count[0] >> 3) & 63) == 0;
}

#endif

}  // namespace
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
    if (Stitches(Md5, Length) && ShaTakesWholeBlocks(Sha1, Length)) {
        const size_t whole = StitchWholeBlocks(Md5, Sha1, nullptr, data, Length);
        const int tail = Length - static_cast<int>(whole);
        MD5Update(Md5, data + whole, tail);
        return SHA1Input(&Sha1, data + whole, static_cast<uint32_t>(tail));
    }
#endif
    MD5UpdateBuffer(Md5, data, Length);
    return SHA1Input(&Sha1, data, static_cast<uint32_t>(Length));
}

int MD5SHA1SHA256Update(TMD5Context& Md5, SHA1Context& Sha1, SHA256Context& Sha256, const void* Data, int Length)
{
    using namespace quarnel::md5sha1;
    if (Length <= 0)
        return shaSuccess;
    const auto* data = static_cast<const uint8_t*>(Data);
    size_t whole = 0;
#if QUARNEL_X86
    if (data != nullptr && Stitches(Md5, Length) && ShaTakesWholeBlocks(Sha1, Length) &&
        ShaTakesWholeBlocks(Sha256, Length))
        whole = StitchWholeBlocks(Md5, Sha1, &Sha256, data, Length);
#endif
    const int tail = Length - static_cast<int>(whole);
    const uint8_t* rest = data == nullptr ? nullptr : data + whole;
    if (rest != nullptr)
        MD5UpdateBuffer(Md5, rest, tail);
    const int sha1Code = SHA1Input(&Sha1, rest, static_cast<uint32_t>(tail));
    const int sha256Code = SHA256Input(&Sha256, rest, static_cast<uint32_t>(tail));
    return sha1Code != shaSuccess ? sha1Code : sha256Code;
}
