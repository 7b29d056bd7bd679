#include "digest/MD5.h"

#include <cstring>

#include "digest/Bytes.h"
#include "digest/MD5Compress.h"

#if QUARNEL_X86
#include <immintrin.h>
#endif

namespace quarnel::md5 {

void CompressBlocksScalar(uint32_t state[4], const uint8_t* data, size_t blocks)
{
    CompressBlocks(state, data, blocks);
}

namespace {

#if QUARNEL_X86

// The same steps on the low lane of 128-bit registers. vpternlogd computes any round function
// in one operation and vprold rotates in one, so a step costs four operations on the chain
// (function, add, rotate, add) where the scalar F and I steps cost five. 128-bit registers
// keep the core out of the slower clock that wide AVX-512 code brings on some chips.
// Written as assembly because the compiler moves the add of the message word behind the
// round function, onto the chain, and turns the word loads into lane shuffles.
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

__attribute__((target("avx2,avx512f,avx512vl"))) void CompressBlocksAvx512(uint32_t state[4], const uint8_t* data,
                                                                           size_t blocks)
{
    __m128i a = _mm_cvtsi32_si128(int(state[0])), b = _mm_cvtsi32_si128(int(state[1]));
    __m128i c = _mm_cvtsi32_si128(int(state[2])), d = _mm_cvtsi32_si128(int(state[3]));
    // Word order of rounds 2 to 4, as indexes into the sixteen words (two registers of eight).
    const __m256i order2a = _mm256_setr_epi32(1, 6, 11, 0, 5, 10, 15, 4);
    const __m256i order2b = _mm256_setr_epi32(9, 14, 3, 8, 13, 2, 7, 12);
    const __m256i order3a = _mm256_setr_epi32(5, 8, 11, 14, 1, 4, 7, 10);
    const __m256i order3b = _mm256_setr_epi32(13, 0, 3, 6, 9, 12, 15, 2);
    const __m256i order4a = _mm256_setr_epi32(0, 7, 14, 5, 12, 3, 10, 1);
    const __m256i order4b = _mm256_setr_epi32(8, 15, 6, 13, 4, 11, 2, 9);
    const auto* sine = reinterpret_cast<const __m256i*>(kSine);
    alignas(32) uint32_t wk[64];  // message word plus constant, per step: all off the chain
    auto* w = reinterpret_cast<__m256i*>(wk);
    for (; blocks != 0; --blocks, data += 64) {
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

        const __m128i a0 = a, b0 = b, c0 = c, d0 = d;
        __m128i tmp;
        QUARNEL_MD5_ALL_GROUPS(QUARNEL_MD5_VECTOR_STEP)
        a = _mm_add_epi32(a, a0);
        b = _mm_add_epi32(b, b0);
        c = _mm_add_epi32(c, c0);
        d = _mm_add_epi32(d, d0);
    }
    state[0] = uint32_t(_mm_cvtsi128_si32(a));
    state[1] = uint32_t(_mm_cvtsi128_si32(b));
    state[2] = uint32_t(_mm_cvtsi128_si32(c));
    state[3] = uint32_t(_mm_cvtsi128_si32(d));
}
#endif

}  // namespace

BlocksFn BlocksOf(Engine e)
{
#if QUARNEL_X86
    if (e == Engine::Avx512)
        return CompressBlocksAvx512;
#endif
    (void)e;
    return CompressBlocksScalar;
}

bool Engines::Available(Engine e)
{
    switch (e) {
    case Engine::Scalar: return true;
    case Engine::Avx512: return cpu::Get().avx512vl;
    }
    return false;
}

const char* Engines::Name(Engine e) { return e == Engine::Avx512 ? "Avx512" : "Scalar"; }

// Measured with 2 MiB buffers (bench/digest_bench, BM_MD5_Engine/Scalar and /Avx512):
//   Intel Xeon with AVX-512:                 Avx512 776 MB/s, Scalar 666 MB/s;
//   AMD EPYC, Zen 5 class ("Turin"):         Avx512 337 MB/s, Scalar 642 MB/s.
// The vector step is four operations on the chain against five, which wins where the logic,
// rotate and add each take one cycle; on the AMD core the ternary logic and the rotate take
// longer and the vector chain loses by half. So the vector engine is the default on Intel
// only; elsewhere, scalar until a machine shows otherwise.
Engine Engines::Fastest()
{
    const auto& cpu = cpu::Get();
    return cpu.avx512vl && cpu.vendor == cpu::Vendor::Intel ? Engine::Avx512 : Engine::Scalar;
}

}  // namespace quarnel::md5

namespace {

using quarnel::bytes::Store32LE;
using quarnel::md5::ActiveBlocks;

void LoadState(const TMD5State& State, uint32_t out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint32_t>(State[i]);
}

void StoreState(const uint32_t in[4], TMD5State& State)
{
    for (int i = 0; i < 4; ++i)
        State[i] = static_cast<int32_t>(in[i]);
}

}  // namespace

void MD5Init(TMD5Context& Context)
{
    MD5ContextClear(Context);
    Context.state = {static_cast<int32_t>(0x67452301), static_cast<int32_t>(0xefcdab89),
                     static_cast<int32_t>(0x98badcfe), static_cast<int32_t>(0x10325476)};
}

void MD5Update(TMD5Context& Context, const void* Input, int Length)
{
    if (Length <= 0)
        return;
    const auto* data = static_cast<const uint8_t*>(Input);
    auto remaining = static_cast<size_t>(Length);
    const size_t pending = (Context.count[0] >> 3) & 63;

    // The count is in bits modulo 2^64: the low word takes length * 8 with its carry,
    // the high word the bits of length * 8 that do not fit in 32.
    const uint32_t low = Context.count[0];
    Context.count[0] = low + (static_cast<uint32_t>(Length) << 3);
    if (Context.count[0] < low)
        ++Context.count[1];
    Context.count[1] += static_cast<uint32_t>(Length) >> 29;

    if (pending != 0) {
        const size_t part = 64 - pending;
        if (remaining < part) {
            std::memcpy(Context.buffer + pending, data, remaining);
            return;
        }
        std::memcpy(Context.buffer + pending, data, part);
        data += part;
        remaining -= part;
    }

    uint32_t state[4];
    LoadState(Context.state, state);
    if (pending != 0)
        ActiveBlocks()(state, Context.buffer, 1);
    if (const size_t blocks = remaining / 64; blocks != 0) {
        // Whole blocks are hashed where they lie; the buffer then takes the last of them,
        // as a loop that copies every block into it first would have left it.
        ActiveBlocks()(state, data, blocks);
        std::memcpy(Context.buffer, data + (blocks - 1) * 64, 64);
        data += blocks * 64;
        remaining -= blocks * 64;
    }
    StoreState(state, Context.state);
    std::memcpy(Context.buffer, data, remaining);
}

void MD5UpdateBuffer(TMD5Context& Context, const void* Buffer, int BufSize) { MD5Update(Context, Buffer, BufSize); }

void MD5UpdateBuffer(TMD5Context& Context, const AnsiString& Buffer)
{
    if (!Buffer.empty())
        MD5UpdateBuffer(Context, Buffer.data(), static_cast<int>(Buffer.size()));
}

void MD5UpdateBuffer(TMD5Context& Context, const TMD5Digest& Digest)
{
    MD5Update(Context, Digest.data(), static_cast<int>(Digest.size()));
}

void MD5Final(TMD5Digest& Digest, TMD5Context& Context)
{
    const size_t pending = (Context.count[0] >> 3) & 63;
    uint32_t state[4];
    LoadState(Context.state, state);

    Context.buffer[pending] = 0x80;
    if (pending <= 55) {
        std::memset(Context.buffer + pending + 1, 0, 55 - pending);
    } else {
        // No room left for the length: this block is finished and a block of zeros carries it.
        std::memset(Context.buffer + pending + 1, 0, 63 - pending);
        ActiveBlocks()(state, Context.buffer, 1);
        std::memset(Context.buffer, 0, 56);
    }
    // The length before padding, in bits, least significant word and byte first.
    Store32LE(Context.buffer + 56, Context.count[0]);
    Store32LE(Context.buffer + 60, Context.count[1]);
    ActiveBlocks()(state, Context.buffer, 1);

    TMD5State result;
    StoreState(state, result);
    MD5MoveStateToDigest(result, Digest);
    MD5ContextClear(Context);
}

void MD5Transform(TMD5State& State, const uint32_t* Block)
{
    uint8_t bytes[64];
    for (int i = 0; i < 16; ++i)
        Store32LE(bytes + 4 * i, Block[i]);
    uint32_t state[4];
    LoadState(State, state);
    ActiveBlocks()(state, bytes, 1);
    StoreState(state, State);
}

void MD5ContextClear(TMD5Context& Context) { std::memset(&Context, 0, sizeof Context); }

void MD5MoveStateToDigest(const TMD5State& State, TMD5Digest& Digest)
{
    for (int i = 0; i < 4; ++i)
        Store32LE(Digest.data() + 4 * i, static_cast<uint32_t>(State[i]));
}

bool MD5SameDigest(const TMD5Digest& A, const TMD5Digest& B)
{
    for (size_t i = 0; i < A.size(); ++i)
        if (A[i] != B[i])
            return false;
    return true;
}

uint8_t MD5GetBufChar(const TMD5Context& Context, int Index) { return Context.buffer[Index]; }

void MD5SetBufChar(TMD5Context& Context, int Index, uint8_t Value) { Context.buffer[Index] = Value; }

void MD5MoveToBufChar(TMD5Context& Context, const void* Source, int Index, int Length)
{
    if (Length > 0)
        std::memcpy(Context.buffer + Index, Source, static_cast<size_t>(Length));
}

void MD5FillBufChar(TMD5Context& Context, int Index, int Length, uint8_t Value)
{
    if (Length > 0)
        std::memset(Context.buffer + Index, Value, static_cast<size_t>(Length));
}
