// Runs the one-pass tests where the stitched loop can run (under an emulator on machines
// without the SHA instructions); elsewhere reports a skip instead of a pass.
#include <gtest/gtest.h>

#include <cstdio>

#include "digest/MD5SHA1.h"

int main(int argc, char** argv)
{
    if (!quarnel::md5sha1::EngineAvailable(quarnel::md5sha1::Engine::Stitched)) {
        std::puts("SKIPPED: this CPU (or emulator) has no SHA instructions, so the stitched loop cannot run");
        return 77;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
