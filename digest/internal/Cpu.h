// What this CPU can run, probed once and cached. Internal to the library: every engine switch
// (MD5, SHA-1, SHA-256, the one-pass unit) reads the same probe.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define QUARNEL_X86 1
#else
#define QUARNEL_X86 0
#endif

#if QUARNEL_X86
// Each engine is compiled for its own instructions through a per-function target, never with
// global -m flags, so the binary still runs on any x86-64: the engine switch calls a function
// with one of these only where Get() reports what it names.
#define QUARNEL_SHANI_TARGET __attribute__((target("sha,sse4.1,ssse3")))
#define QUARNEL_AVX2_TARGET __attribute__((target("avx2,bmi,bmi2")))
#define QUARNEL_AVX512_TARGET __attribute__((target("avx2,avx512f,avx512vl")))
#define QUARNEL_AVX512_SHANI_TARGET __attribute__((target("avx2,avx512f,avx512vl,sha,sse4.1,ssse3")))
// A helper the compiler must fold into its caller: called from a function with a target, it
// would otherwise be an out-of-line call with the target's registers spilled around it.
#define QUARNEL_FORCE_INLINE __attribute__((always_inline)) inline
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
