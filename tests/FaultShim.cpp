// Preloaded (LD_PRELOAD) in front of the C library: injects faults into the reads of one file,
// so that the tests meet them on a real file stream. Each read looks at the environment:
//   QUARNEL_FAULT_FILE   the file, as /proc/self/fd names it; other files read normally
//   QUARNEL_FAULT_EIO    a read at or past this offset fails with EIO; one across it stops there,
//                        as a disk gives the bytes before a bad sector
//   QUARNEL_FAULT_SHORT  a read gives at most this many bytes (0: any)
//   QUARNEL_FAULT_EINTR  every n-th read fails with EINTR before reading anything (0: none)
#include <dlfcn.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using ReadFn = ssize_t (*)(int, void*, size_t);
using PreadFn = ssize_t (*)(int, void*, size_t, off_t);
using ReadvFn = ssize_t (*)(int, const iovec*, int);

template <class Fn>
Fn Next(const char* Name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, Name));
}

long long Number(const char* Name)
{
    const char* value = std::getenv(Name);
    return value != nullptr && *value != '\0' ? std::strtoll(value, nullptr, 10) : -1;
}

bool Targeted(int Fd)
{
    const char* wanted = std::getenv("QUARNEL_FAULT_FILE");
    if (wanted == nullptr || *wanted == '\0')
        return false;
    char fdPath[64];
    if (std::snprintf(fdPath, sizeof fdPath, "/proc/self/fd/%d", Fd) < 0)
        return false;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(fdPath, target, sizeof target - 1);
    if (n < 0)
        return false;
    target[n] = '\0';
    return std::strcmp(target, wanted) == 0;
}

std::atomic<long long> reads{0};

// The faults for a read of Count bytes at Offset: false with errno set where the read fails,
// otherwise Count cut to what it may give.
bool Allow(long long Offset, size_t& Count)
{
    if (const long long every = Number("QUARNEL_FAULT_EINTR"); every > 0 && ++reads % every == 0) {
        errno = EINTR;
        return false;
    }
    if (const long long at = Number("QUARNEL_FAULT_EIO"); at >= 0) {
        if (Offset >= at) {
            errno = EIO;
            return false;
        }
        Count = std::min<size_t>(Count, static_cast<size_t>(at - Offset));
    }
    if (const long long most = Number("QUARNEL_FAULT_SHORT"); most > 0)
        Count = std::min<size_t>(Count, static_cast<size_t>(most));
    return true;
}

}  // namespace

extern "C" {

// Lets a test make sure that it runs with the shim in place.
int quarnel_fault_shim_loaded = 1;

ssize_t read(int Fd, void* Buffer, size_t Count)
{
    static const auto next = Next<ReadFn>("read");
    if (Count != 0 && Targeted(Fd) && !Allow(::lseek(Fd, 0, SEEK_CUR), Count))
        return -1;
    return next(Fd, Buffer, Count);
}

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the C library's name, replaced on purpose
ssize_t __read_chk(int Fd, void* Buffer, size_t Count, size_t /*BufferSize*/) { return read(Fd, Buffer, Count); }

ssize_t pread(int Fd, void* Buffer, size_t Count, off_t Offset)
{
    static const auto next = Next<PreadFn>("pread");
    if (Count != 0 && Targeted(Fd) && !Allow(Offset, Count))
        return -1;
    return next(Fd, Buffer, Count, Offset);
}

ssize_t pread64(int Fd, void* Buffer, size_t Count, off_t Offset) { return pread(Fd, Buffer, Count, Offset); }

ssize_t readv(int Fd, const iovec* Vector, int VectorCount)
{
    static const auto next = Next<ReadvFn>("readv");
    if (VectorCount <= 0 || VectorCount > 64 || !Targeted(Fd))
        return next(Fd, Vector, VectorCount);
    size_t total = 0;
    for (int i = 0; i < VectorCount; ++i)
        total += Vector[i].iov_len;
    size_t allowed = total;
    if (total != 0 && !Allow(::lseek(Fd, 0, SEEK_CUR), allowed))
        return -1;
    // The same vector, cut to the bytes allowed.
    iovec cut[64];
    int used = 0;
    for (; used < VectorCount && allowed != 0; ++used) {
        cut[used] = Vector[used];
        cut[used].iov_len = std::min(cut[used].iov_len, allowed);
        allowed -= cut[used].iov_len;
    }
    return used == 0 ? next(Fd, Vector, 0) : next(Fd, cut, used);
}

}  // extern "C"
