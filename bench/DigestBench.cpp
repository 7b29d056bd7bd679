// MD5, SHA-1 and both in one pass against OpenSSL's EVP digests, 2 MiB buffers, in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "digest/MD5.h"
#include "digest/MD5Compress.h"
#include "digest/MD5SHA1.h"
#include "digest/SHA1.h"
#include "digest/SHA1Blocks.h"
#include "digest/SHA256.h"
#include "digest/SHA256Blocks.h"

namespace {

constexpr int kSize = 2 * 1024 * 1024;

const std::vector<uint8_t>& Data()
{
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(kSize);
        uint32_t x = 12345;
        for (auto& b : d)
            b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
        return d;
    }();
    return data;
}

void BM_MD5(benchmark::State& state)
{
    const auto& data = Data();
    for (auto _ : state) {
        TMD5Context context;
        MD5Init(context);
        MD5UpdateBuffer(context, data.data(), kSize);
        TMD5Digest digest;
        MD5Final(digest, context);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

// Each MD5 block function on its own, whichever the machine would choose.
void MD5With(benchmark::State& state, quarnel::md5::Engine engine)
{
    const auto before = quarnel::md5::ActiveEngine();
    if (!quarnel::md5::SelectEngine(engine)) {
        state.SkipWithError("this machine cannot run the engine");
        return;
    }
    BM_MD5(state);
    quarnel::md5::SelectEngine(before);
}

void BM_MD5_Scalar(benchmark::State& state) { MD5With(state, quarnel::md5::Engine::Scalar); }
void BM_MD5_Avx512(benchmark::State& state) { MD5With(state, quarnel::md5::Engine::Avx512); }

// Both digests of the same buffer in one pass, as the extraction run feeds them.
void BM_MD5SHA1(benchmark::State& state)
{
    const auto& data = Data();
    for (auto _ : state) {
        TMD5Context md5;
        SHA1Context sha1;
        MD5Init(md5);
        SHA1Reset(&sha1);
        MD5SHA1Update(md5, sha1, data.data(), kSize);
        TMD5Digest md5Digest;
        SHA1Digest sha1Digest;
        MD5Final(md5Digest, md5);
        SHA1Result(&sha1, sha1Digest.data());
        benchmark::DoNotOptimize(md5Digest);
        benchmark::DoNotOptimize(sha1Digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void MD5SHA1With(benchmark::State& state, quarnel::md5sha1::Engine engine)
{
    const auto before = quarnel::md5sha1::ActiveEngine();
    if (!quarnel::md5sha1::SelectEngine(engine)) {
        state.SkipWithError("this machine cannot run the engine (no SHA instructions)");
        return;
    }
    BM_MD5SHA1(state);
    quarnel::md5sha1::SelectEngine(before);
}

void BM_MD5SHA1_Separate(benchmark::State& state) { MD5SHA1With(state, quarnel::md5sha1::Engine::Separate); }
void BM_MD5SHA1_Stitched(benchmark::State& state) { MD5SHA1With(state, quarnel::md5sha1::Engine::Stitched); }

// SHA-1 through SHA1Input with one engine forced; engines this machine cannot run are skipped.
void BM_SHA1(benchmark::State& state, quarnel::sha1::Engine engine)
{
    const auto& data = Data();
    const auto previous = quarnel::sha1::ActiveEngine();
    if (!quarnel::sha1::SelectEngine(engine)) {
        state.SkipWithError("this machine cannot run the engine");
        return;
    }
    for (auto _ : state) {
        SHA1Context context;
        SHA1Reset(&context);
        SHA1Input(&context, data.data(), kSize);
        SHA1Digest digest;
        SHA1Result(&context, digest.data());
        benchmark::DoNotOptimize(digest);
    }
    quarnel::sha1::SelectEngine(previous);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

// SHA-256 through SHA256Input with one engine forced; engines this machine cannot run are skipped.
void BM_SHA256(benchmark::State& state, quarnel::sha256::Engine engine)
{
    const auto& data = Data();
    const quarnel::sha256::Scoped forced(engine);
    if (!forced.ok()) {
        state.SkipWithError("this machine cannot run the engine");
        return;
    }
    for (auto _ : state) {
        SHA256Context context;
        SHA256Reset(&context);
        SHA256Input(&context, data.data(), kSize);
        SHA256Digest digest;
        SHA256Result(&context, digest.data());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void OpenSsl(benchmark::State& state, const EVP_MD* md)
{
    const auto& data = Data();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    for (auto _ : state) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, data.data(), kSize);
        EVP_DigestFinal_ex(ctx, digest, &length);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(ctx);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_OpenSSL_MD5(benchmark::State& state) { OpenSsl(state, EVP_md5()); }
void BM_OpenSSL_SHA1(benchmark::State& state) { OpenSsl(state, EVP_sha1()); }
// Under OPENSSL_ia32cap=0 OpenSSL takes its integer-only code, the peer of the portable engine;
// under OPENSSL_ia32cap=:~0x20000000 (no SHA instructions) its AVX2 code, the peer of ours.
void BM_OpenSSL_SHA256(benchmark::State& state) { OpenSsl(state, EVP_sha256()); }

}  // namespace

BENCHMARK(BM_MD5);
BENCHMARK(BM_MD5_Scalar);
BENCHMARK(BM_MD5_Avx512);
BENCHMARK(BM_MD5SHA1);
BENCHMARK(BM_MD5SHA1_Separate);
BENCHMARK(BM_MD5SHA1_Stitched);
BENCHMARK(BM_OpenSSL_MD5);
BENCHMARK_CAPTURE(BM_SHA1, Portable, quarnel::sha1::Engine::Portable);
BENCHMARK_CAPTURE(BM_SHA1, Avx2, quarnel::sha1::Engine::Avx2);
BENCHMARK_CAPTURE(BM_SHA1, ShaNi, quarnel::sha1::Engine::ShaNi);
BENCHMARK(BM_OpenSSL_SHA1);
BENCHMARK_CAPTURE(BM_SHA256, Portable, quarnel::sha256::Engine::Portable);
BENCHMARK_CAPTURE(BM_SHA256, Avx2, quarnel::sha256::Engine::Avx2);
BENCHMARK_CAPTURE(BM_SHA256, ShaNi, quarnel::sha256::Engine::ShaNi);
BENCHMARK(BM_OpenSSL_SHA256);
BENCHMARK_MAIN();
