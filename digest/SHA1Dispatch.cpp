// Which block function runs: chosen once from CPUID, overridable by tests and benchmarks.
#include <atomic>

#include "digest/SHA1Blocks.h"

#if QUARNEL_SHA1_X86
#include <cpuid.h>
#endif

namespace quarnel::sha1 {
namespace {

#if QUARNEL_SHA1_X86
struct CpuFeatures {
    bool shaNi = false;
    bool avx2 = false;
};

CpuFeatures Detect()
{
    CpuFeatures f;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7)
        return f;
    __cpuid(1, eax, ebx, ecx, edx);
    const bool ssse3 = (ecx & bit_SSSE3) != 0;
    const bool sse41 = (ecx & bit_SSE4_1) != 0;
    // AVX state must also be enabled by the OS (XCR0 bits 1 and 2), or YMM use faults.
    bool osAvx = false;
    if ((ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0) {
        unsigned xcr0Low = 0, xcr0High = 0;
        __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
        osAvx = (xcr0Low & 6) == 6;
    }
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    f.shaNi = (ebx & bit_SHA) != 0 && ssse3 && sse41;
    f.avx2 = osAvx && (ebx & bit_AVX2) != 0 && (ebx & bit_BMI) != 0 && (ebx & bit_BMI2) != 0;
    return f;
}

const CpuFeatures& Features()
{
    static const CpuFeatures features = Detect();
    return features;
}
#endif

BlocksFn BlocksOf(Engine e)
{
    switch (e) {
#if QUARNEL_SHA1_X86
    case Engine::ShaNi: return CompressBlocksShaNi;
    case Engine::Avx2: return CompressBlocksAvx2;
#endif
    default: return CompressBlocksPortable;
    }
}

Engine Best()
{
    Engine best = Engine::Portable;
    for (Engine e : kAllEngines)
        if (EngineAvailable(e))
            best = e;
    return best;
}

// Relaxed is enough: every engine gives the same digests, so a thread that sees the old
// choice for a while still computes correctly.
std::atomic<Engine>& Choice()
{
    static std::atomic<Engine> choice{Best()};
    return choice;
}

}  // namespace

const char* EngineName(Engine e)
{
    switch (e) {
    case Engine::Portable: return "Portable";
    case Engine::Avx2: return "Avx2";
    case Engine::ShaNi: return "ShaNi";
    }
    return "Unknown";
}

bool EngineAvailable(Engine e)
{
    switch (e) {
    case Engine::Portable: return true;
#if QUARNEL_SHA1_X86
    case Engine::Avx2: return Features().avx2;
    case Engine::ShaNi: return Features().shaNi;
#endif
    default: return false;
    }
}

Engine ActiveEngine() { return Choice().load(std::memory_order_relaxed); }

BlocksFn ActiveBlocks() { return BlocksOf(ActiveEngine()); }

bool SelectEngine(Engine e)
{
    if (!EngineAvailable(e))
        return false;
    Choice().store(e, std::memory_order_relaxed);
    return true;
}

}  // namespace quarnel::sha1
