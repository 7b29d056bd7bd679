#include "digest/internal/Cpu.h"

#include <cstdint>
#include <cstring>

#if QUARNEL_X86
#include <cpuid.h>
#endif

namespace quarnel::cpu {
namespace {

#if QUARNEL_X86
uint64_t Xcr0()
{
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (uint64_t(high) << 32) | low;
}
#endif

Features Probe()
{
    Features f;
#if QUARNEL_X86
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7)
        return f;
    // Leaf 0 spells the maker in EBX, EDX, ECX.
    __cpuid(0, eax, ebx, ecx, edx);
    if (ebx == signature_INTEL_ebx && edx == signature_INTEL_edx && ecx == signature_INTEL_ecx)
        f.vendor = Vendor::Intel;
    else if (ebx == signature_AMD_ebx && edx == signature_AMD_edx && ecx == signature_AMD_ecx)
        f.vendor = Vendor::Amd;
    __cpuid(1, eax, ebx, ecx, edx);
    f.ssse3 = (ecx & bit_SSSE3) != 0;
    f.sse41 = (ecx & bit_SSE4_1) != 0;
    // Wide registers fault unless the system saves them: XCR0 bits 1-2 (XMM, YMM) and 5-7
    // (opmask, upper ZMM halves, ZMM16-31).
    const bool xsave = (ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0;
    const uint64_t xcr0 = xsave ? Xcr0() : 0;
    const bool osYmm = (xcr0 & 0x06) == 0x06;
    const bool osZmm = (xcr0 & 0xE6) == 0xE6;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    f.avx2 = osYmm && (ebx & bit_AVX2) != 0 && (ebx & bit_BMI) != 0 && (ebx & bit_BMI2) != 0;
    f.avx512vl = f.avx2 && osZmm && (ebx & bit_AVX512F) != 0 && (ebx & bit_AVX512VL) != 0;
    f.shaNi = (ebx & bit_SHA) != 0 && f.ssse3 && f.sse41;
#endif
    return f;
}

struct Model {
    char text[49] = {};
    Model()
    {
#if QUARNEL_X86
        unsigned regs[12] = {};
        if (__get_cpuid_max(0x80000000, nullptr) < 0x80000004)
            return;
        for (unsigned i = 0; i < 3; ++i)
            __cpuid(0x80000002 + i, regs[4 * i], regs[4 * i + 1], regs[4 * i + 2], regs[4 * i + 3]);
        std::memcpy(text, regs, 48);
        // The brand string is padded with spaces at either end on some parts.
        char* begin = text;
        while (*begin == ' ')
            ++begin;
        std::memmove(text, begin, std::strlen(begin) + 1);
        for (size_t n = std::strlen(text); n > 0 && text[n - 1] == ' '; --n)
            text[n - 1] = '\0';
#endif
    }
};

}  // namespace

const Features& Get()
{
    static const Features features = Probe();
    return features;
}

const char* ModelName()
{
    static const Model model;
    return model.text;
}

}  // namespace quarnel::cpu
