// SHA-1's compression over whole 64-byte blocks, and the choice of the block function for
// this CPU. Internal: not part of the public interface.
//
// Buffering, counting and padding stay in SHA1.cpp; an engine only processes N whole blocks,
// so a new engine cannot get the context's fields wrong.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#define QUARNEL_SHA1_X86 1
#else
#define QUARNEL_SHA1_X86 0
#endif

namespace quarnel::sha1 {

using BlocksFn = void (*)(uint32_t state[5], const uint8_t* data, size_t blocks);

// Fastest last: the dispatcher takes the last one the machine can run.
enum class Engine {
    Portable,  // plain C++, any machine
    Avx2,      // x86 without the SHA instructions: message schedule in AVX2, rounds scalar with BMI
    ShaNi,     // the x86 SHA instructions
};

inline constexpr Engine kAllEngines[] = {Engine::Portable, Engine::Avx2, Engine::ShaNi};

// A short name for test names and benchmark labels.
const char* EngineName(Engine e);

void CompressBlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks);
#if QUARNEL_SHA1_X86
void CompressBlocksAvx2(uint32_t state[5], const uint8_t* data, size_t blocks);
void CompressBlocksShaNi(uint32_t state[5], const uint8_t* data, size_t blocks);
#endif

// Whether this machine can run the engine.
bool EngineAvailable(Engine e);
// The engine in use: the fastest available, chosen once on first use.
Engine ActiveEngine();
// The block function of the active engine.
BlocksFn ActiveBlocks();
// For tests and benchmarks: make e the active engine. False, and no change, where the
// machine cannot run it.
bool SelectEngine(Engine e);

}  // namespace quarnel::sha1
