// QUARNEL_ASSERT: invariants the code relies on, checked where checking is cheap to afford.
//
// Live in Debug builds and wherever QUARNEL_ASSERTIONS is defined: the CMake option of that
// name, on by default in the sanitizer and fuzz builds, whose RelWithDebInfo defines NDEBUG and
// so would silence the standard assert. Release leaves them out. A failure names the condition
// and aborts, which the sanitizers and libFuzzer report with the input that led there.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace quarnel {

[[noreturn]] inline void AssertionFailed(const char* Condition, const char* File, int Line)
{
    (void)std::fprintf(stderr, "%s:%d: assertion failed: %s\n", File, Line, Condition);
    std::abort();
}

}  // namespace quarnel

#if defined(QUARNEL_ASSERTIONS) || !defined(NDEBUG)
#define QUARNEL_ASSERTIONS_LIVE 1
#define QUARNEL_ASSERT(cond) \
    (static_cast<bool>(cond) ? static_cast<void>(0) : ::quarnel::AssertionFailed(#cond, __FILE__, __LINE__))
#else
#define QUARNEL_ASSERTIONS_LIVE 0
// Still compiled, never evaluated: a condition that stops building is noticed in Release too.
#define QUARNEL_ASSERT(cond) static_cast<void>(sizeof(static_cast<bool>(cond)))
#endif
