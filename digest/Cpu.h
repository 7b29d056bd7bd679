// What this CPU can run, probed once and cached. Internal to the library: every engine switch
// (MD5, SHA-1, SHA-256, the one-pass unit) reads the same probe.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define QUARNEL_X86 1
#else
#define QUARNEL_X86 0
#endif

namespace quarnel::cpu {

// Engines that run on both may still rank differently by maker: the same instructions have
// different latencies on different cores.
enum class Vendor { Other, Intel, Amd };

struct Features {
    Vendor vendor = Vendor::Other;
    bool ssse3 = false;
    bool sse41 = false;
    bool avx2 = false;      // with BMI1 and BMI2, and YMM state saved by the system
    bool avx512vl = false;  // AVX-512 F and VL, and ZMM/opmask state saved by the system
    bool shaNi = false;     // the SHA instructions, with SSSE3 and SSE4.1 beside them
};

// The probe's result; all false off x86. Thread-safe, read once.
const Features& Get();

// "AMD EPYC 7B13" and the like, for benchmark labels; empty where the CPU does not say.
const char* ModelName();

}  // namespace quarnel::cpu
