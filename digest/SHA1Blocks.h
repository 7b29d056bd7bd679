// SHA-1's compression over whole 64-byte blocks, and the choice of the block function for
// this CPU. Internal: not part of the public interface.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarnel::sha1 {

using BlocksFn = void (*)(uint32_t state[5], const uint8_t* data, size_t blocks);

enum class Engine {
    Portable,  // plain C++, any machine
    ShaNi,     // the x86 SHA instructions
};

void CompressBlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks);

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
