#include "digest/MD5SHA1.h"

#include <atomic>
#include <cstring>

#include "digest/MD5Compress.h"
#include "digest/SHA1Blocks.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUARNEL_MD5SHA1_HAVE_SHANI 1
#endif

namespace quarnel::md5sha1 {

namespace {

#ifdef QUARNEL_MD5SHA1_HAVE_SHANI

#define QUARNEL_SHANI_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// Four SHA-1 rounds (group G of 20) with the message schedule that they drive. The four
// message registers rotate: m[G % 4] holds the words of this group; msg1, xor and msg2 build
// those of groups G + 3, G + 2 and G + 1 from it. e0 and e1 take turns holding the E of the
// next group (from A four rounds back) and the copy of ABCD that the rounds consume.
template <int G>
QUARNEL_SHANI_TARGET __attribute__((always_inline)) inline void Sha1Group(__m128i& abcd, __m128i& e0, __m128i& e1,
                                                                          __m128i (&m)[4], const uint8_t* block,
                                                                          __m128i mask)
{
    __m128i& e = G % 2 == 0 ? e0 : e1;
    __m128i& saved = G % 2 == 0 ? e1 : e0;
    __m128i& cur = m[G % 4];
    if constexpr (G < 4)  // big-endian words, W0 in the top lane
        cur = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * G)), mask);
    if constexpr (G == 0)
        e = _mm_add_epi32(e, cur);
    else
        e = _mm_sha1nexte_epu32(e, cur);
    saved = abcd;
    if constexpr (G >= 3 && G <= 18)
        m[(G + 1) % 4] = _mm_sha1msg2_epu32(m[(G + 1) % 4], cur);
    abcd = _mm_sha1rnds4_epu32(abcd, e, G / 5);
    if constexpr (G >= 1 && G <= 16)
        m[(G + 3) % 4] = _mm_sha1msg1_epu32(m[(G + 3) % 4], cur);
    if constexpr (G >= 2 && G <= 17)
        m[(G + 2) % 4] = _mm_xor_si128(m[(G + 2) % 4], cur);
}

// Both compressions over whole blocks. The MD5 steps form one long chain of dependent
// scalar adds that leaves the vector unit idle; the SHA-1 rounds run there, so placing a few
// of them between each group of MD5 steps lets the core overlap the two.
QUARNEL_SHANI_TARGET void StitchedBlocks(uint32_t md5[4], uint32_t sha[5], const uint8_t* data, size_t blocks)
{
    using quarnel::md5::Load32LE;
    using quarnel::md5::Rotl;
    uint32_t a = md5[0], b = md5[1], c = md5[2], d = md5[3];
    // The instructions keep A in the top lane and E apart, in the top lane of its own register.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sha)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(sha[4]), 0, 0, 0);
    __m128i e1 = _mm_setzero_si128();
    const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i m[4];
    for (; blocks != 0; --blocks, data += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = Load32LE(data + 4 * i);
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
        const __m128i abcd0 = abcd, e00 = e0;

        QUARNEL_MD5_GROUP_0(QUARNEL_MD5_SCALAR_STEP)
        Sha1Group<0>(abcd, e0, e1, m, data, mask);
        Sha1Group<1>(abcd, e0, e1, m, data, mask);
        QUARNEL_MD5_GROUP_1(QUARNEL_MD5_SCALAR_STEP)
        Sha1Group<2>(abcd, e0, e1, m, data, mask);
        QUARNEL_MD5_GROUP_2(QUARNEL_MD5_SCALAR_STEP)
        Sha1Group<3>(abcd, e0, e1, m, data, mask);
        QUARNEL_MD5_GROUP_3(QUARNEL_MD5_SCALAR_STEP)
        Sha1Group<4>(abcd, e0, e1, m, data, mask);
        QUARNEL_MD5_GROUP_4(QUARNEL_MD5_SCALAR_STEP)
        Sha1Group<5>(abcd, e0, e1, m, data, mask);
        Sha1Group<6>(abcd, e0, e1, m, data, mask);
        QUARNEL_MD5_GROUP_5(QUARNEL_MD5_SCALAR_STEP)
        Sha1Group<7>(abcd, e0, e1, m, data, mask);
        QUARNEL_MD5_GROUP_6(QUARNEL_MD5_SCALAR_STEP)
        Sha1Group<8>(abcd, e0, e1, m, data, mask);
        QUARNEL_MD5_GROUP_7(QUARNEL_MD5_SCALAR_STEP)
        Sha1Group<9>(abcd, e0, e1, m, data, mask);
        QUARNEL_MD5_GROUP_8(QUARNEL_MD5_SCALAR_STEP)
        Sha1Group<10>(abcd, e0, e1, m, data, mask);
        Sha1Group<11>(abcd, e0, e1, m, data, mask);
        QUARNEL_MD5_GROUP_9(QUARNEL_MD5_SCALAR_STEP)
        Sha1Group<12>(abcd, e0, e1, m, data, mask);
        QUARNEL_MD5_GROUP_10(QUARNEL_MD5_SCALAR_STEP)
        Sha1Group<13>(abcd, e0, e1, m, data, mask);
        QUARNEL_MD5_GROUP_11(QUARNEL_MD5_SCALAR_STEP)
        Sha1Group<14>(abcd, e0, e1, m, data, mask);
        QUARNEL_MD5_GROUP_12(QUARNEL_MD5_SCALAR_STEP)
        Sha1Group<15>(abcd, e0, e1, m, data, mask);
        Sha1Group<16>(abcd, e0, e1, m, data, mask);
        QUARNEL_MD5_GROUP_13(QUARNEL_MD5_SCALAR_STEP)
        Sha1Group<17>(abcd, e0, e1, m, data, mask);
        QUARNEL_MD5_GROUP_14(QUARNEL_MD5_SCALAR_STEP)
        Sha1Group<18>(abcd, e0, e1, m, data, mask);
        QUARNEL_MD5_GROUP_15(QUARNEL_MD5_SCALAR_STEP)
        Sha1Group<19>(abcd, e0, e1, m, data, mask);

        a += a0;
        b += b0;
        c += c0;
        d += d0;
        e0 = _mm_sha1nexte_epu32(e0, e00);
        abcd = _mm_add_epi32(abcd, abcd0);
    }
    md5[0] = a;
    md5[1] = b;
    md5[2] = c;
    md5[3] = d;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sha), _mm_shuffle_epi32(abcd, 0x1B));
    sha[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#endif

std::atomic<Engine>& Chosen()
{
    static std::atomic<Engine> chosen{EngineAvailable(Engine::Stitched) ? Engine::Stitched : Engine::Separate};
    return chosen;
}

}  // namespace

bool EngineAvailable(Engine e)
{
    if (e == Engine::Separate)
        return true;
#ifdef QUARNEL_MD5SHA1_HAVE_SHANI
    // The same instructions as the SHA-1 unit's SHA-NI engine, so the same test of the CPU.
    return sha1::EngineAvailable(sha1::Engine::ShaNi);
#else
    return false;
#endif
}

Engine ActiveEngine() { return Chosen().load(std::memory_order_relaxed); }

bool SelectEngine(Engine e)
{
    if (!EngineAvailable(e))
        return false;
    Chosen().store(e, std::memory_order_relaxed);
    return true;
}

}  // namespace quarnel::md5sha1

int MD5SHA1Update(TMD5Context& Md5, SHA1Context& Sha1, const void* Data, int Length)
{
    using namespace quarnel::md5sha1;
    if (Length <= 0)
        return shaSuccess;
    const auto* data = static_cast<const uint8_t*>(Data);
    if (data == nullptr)
        return SHA1Input(&Sha1, nullptr, static_cast<uint32_t>(Length));

#ifdef QUARNEL_MD5SHA1_HAVE_SHANI
    const uint64_t shaBits = uint64_t(Sha1.Length_High) << 32 | Sha1.Length_Low;
    const uint64_t added = uint64_t(Length) * 8;
    // Only contexts at a block border, a SHA-1 context that takes data, and a length that
    // cannot reach 2^64 bits go the stitched way; everything else is the engines' own business.
    const bool stitch = ActiveEngine() == Engine::Stitched && Length >= 64 && ((Md5.count[0] >> 3) & 63) == 0 &&
                        Sha1.Message_Block_Index == 0 && Sha1.Computed == 0 && Sha1.Corrupted == 0 &&
                        (shaBits & 7) == 0 && (shaBits == 0 || added < 0 - shaBits);
    if (stitch) {
        const size_t blocks = static_cast<size_t>(Length) / 64;
        const size_t whole = blocks * 64;
        uint32_t md5State[4];
        for (int i = 0; i < 4; ++i)
            md5State[i] = static_cast<uint32_t>(Md5.state[i]);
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
