// The extraction run: reads one file once, in chunks of 2 MiB, and gives every chunk to an
// MD5 and a SHA-1 context (and, in the five-argument form, a SHA-256 context), reporting
// progress to a window and honouring its stop flag.
//
// The window is anything that offers these five operations:
//   void SetStatusText(const UnicodeString&);  void SetProgress(int);  int Progress() const;
//   void ProcessMessages();  bool AbortRequested() const;
//
// Results: the digests in upper-case hex when the run completes; "File does not exist!" in
// each when there is no such file (or it is a directory); untouched when the run is aborted or
// fails. Errors (EFOpenError, EReadError, std::bad_alloc) pass to the caller after the run has
// released what it holds.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <thread>
#include <utility>

#include "digest/MD5.h"
#include "digest/MD5SHA1.h"
#include "digest/SHA1.h"
#include "digest/SHA256.h"
#include "digest/internal/Engine.h"
#include "extract/Worker.h"
#include "platform/Classes.h"
#include "platform/Hex.h"
#include "platform/SysUtils.h"

namespace quarnel {

constexpr int kChunkSize = 2 * 1024 * 1024;

// How the run spreads its work over the cores. Every arrangement gives every chunk to every
// context and leaves each context as its own Update/Input would; only the speed differs.
enum class Arrangement {
    // This thread: MD5 and SHA-1 through MD5SHA1Update, one loop where the SHA instructions
    // exist. The helper: SHA-256 where the run has it, then the next read.
    OneLoop,
    // This thread: MD5 alone with its fastest engine. The helper: SHA-1, SHA-256 where the run
    // has it, then the next read.
    Md5Alone,
};

// MD5 is one chain of dependent additions and sets the pace; the rule keeps everything else
// off that chain and the helper no busier than this thread. Measured on an AMD EPYC of the
// Zen 5 class with the SHA instructions and AVX-512, 2 MiB buffers (bench/digest_bench):
// MD5 alone 675-700 MB/s, the one loop of MD5 and SHA-1 620-700 MB/s (no slower: SHA-1 runs
// on the vector unit beside the MD5 chain, of either MD5 engine), SHA-1 1.5-1.6 GB/s,
// SHA-256 1.4 GB/s, a 2 MiB read from the page cache a tenth of an MD5 chunk.
//  - Two digests, two cores: MD5 alone here, SHA-1 and the read on the helper. Where the SHA
//    instructions exist, the one loop would cost the same; where they do not, it would run
//    SHA-1 after MD5 on this thread while the helper waits.
//  - Two digests, one core: the one loop, which overlaps SHA-1 with the MD5 chain on the same
//    core; there is no second core to hide it on.
//  - Three digests: the one loop here and SHA-256 with the read on the helper, on any machine.
//    With the SHA instructions the loop costs what MD5 alone costs, and the helper's share
//    (SHA-256 and a read) is about half of it, where the other split would give the helper
//    SHA-1 and SHA-256 together, as long as the MD5 chain itself. Without them, SHA-256's
//    portable engine is the slowest job of all and belongs alone on the other core.
struct Arrangements {
    using Engine = Arrangement;
    static constexpr Arrangement kAll[] = {Arrangement::OneLoop, Arrangement::Md5Alone};
    static bool Available(Arrangement) { return true; }  // both run anywhere, if not as fast
    static const char* Name(Arrangement a) { return a == Arrangement::OneLoop ? "OneLoop" : "Md5Alone"; }
    static Arrangement Fastest() { return UsableCores() >= 2 ? Arrangement::Md5Alone : Arrangement::OneLoop; }
};

// The same arrangements for the run with SHA-256, which has a rule of its own.
struct ThreeDigestArrangements : Arrangements {
    static Arrangement Fastest() { return Arrangement::OneLoop; }
};

using ArrangementChoice = EngineChoice<Arrangements>;
using ThreeDigestArrangementChoice = EngineChoice<ThreeDigestArrangements>;

// The share of the file read so far, truncated toward zero, computed in extended precision.
// A count past the size (the file grew, or was cut to nothing after the first read) shows as
// 100, which is what a progress bar keeps of a larger value anyway.
inline int ExtractionPercent(uint64_t Count, uint64_t Size)
{
    if (Count >= Size)
        return Count == 0 ? 0 : 100;
    const long double percent = static_cast<long double>(Count) / static_cast<long double>(Size) * 100.0L;
    return static_cast<int>(percent);
}

// The contexts of one run; no SHA-256 in the two-digest run.
struct RunContexts {
    TMD5Context& md5;
    SHA1Context& sha1;
    SHA256Context* sha256;
};

// Hashes one chunk into every context, leaving each as its own Update/Input would, while the
// next chunk is read, in the arrangement chosen for this machine.
template <class ReadNext>
void HashChunkWhileReading(const RunContexts& Contexts, const uint8_t* Data, int Count, Worker& Helper, ReadNext& Read)
{
    const auto length = static_cast<uint32_t>(Count);
    SHA256Context* sha256 = Contexts.sha256;
    const Arrangement arrangement =
        sha256 != nullptr ? ThreeDigestArrangementChoice::Active() : ArrangementChoice::Active();
    if (arrangement == Arrangement::OneLoop) {
        Helper.Post([sha256, Data, length, &Read] {
            if (sha256 != nullptr)
                SHA256Input(sha256, Data, length);
            Read();
        });
        MD5SHA1Update(Contexts.md5, Contexts.sha1, Data, Count);
    } else {
        Helper.Post([sha1 = &Contexts.sha1, sha256, Data, length, &Read] {
            SHA1Input(sha1, Data, length);
            if (sha256 != nullptr)
                SHA256Input(sha256, Data, length);
            Read();
        });
        MD5UpdateBuffer(Contexts.md5, Data, Count);
    }
    Helper.Wait();  // a failed read raises here, and no digest is finished
}

// The run over an open stream, with the contexts started. Returns true when it completed and
// the digests are written, false when it was aborted.
template <class Window>
bool RunOverStream(Window& Form, TStream& Stream, const RunContexts& Contexts, TMD5Digest& MD5Digest,
                   SHA1Digest& SHA1Digest, SHA256Digest* SHA256Digest)
{
    // Two buffers, allocated once: the next chunk is read into one while the other is hashed.
    // They outlive the worker, which is joined first.
    std::unique_ptr<uint8_t[]> current(new uint8_t[kChunkSize]);
    std::unique_ptr<uint8_t[]> next(new uint8_t[kChunkSize]);
    Worker helper;

    int inChunk = Stream.Read(current.get(), kChunkSize);
    const auto size = static_cast<uint64_t>(Stream.GetSize());
    uint64_t count = 0;  // leaves out the first chunk, so the percentage runs one chunk behind
    Form.SetStatusText(u"Extracting hashes...");

    while (inChunk > 0 && !Form.AbortRequested()) {
        int nextCount = 0;
        auto read = [&Stream, &nextCount, buffer = next.get()] { nextCount = Stream.Read(buffer, kChunkSize); };
        HashChunkWhileReading(Contexts, current.get(), inChunk, helper, read);
        std::swap(current, next);
        inChunk = nextCount;

        count += static_cast<uint64_t>(inChunk);
        Form.SetProgress(ExtractionPercent(count, size));
        Form.SetStatusText(u"  " + IntToStr(Form.Progress()) + u"% extracted.");
        Form.ProcessMessages();
    }

    if (Form.AbortRequested()) {
        Form.SetStatusText(u"Hash extraction aborted.");
        return false;
    }
    MD5Final(MD5Digest, Contexts.md5);
    SHA1Result(&Contexts.sha1, SHA1Digest.data());
    if (Contexts.sha256 != nullptr && SHA256Digest != nullptr)
        SHA256Result(Contexts.sha256, SHA256Digest->data());
    return true;
}

// The two-digest run over an open stream.
template <class Window>
bool ExtractFromStream(Window& Form, TStream& Stream, TMD5Context& MD5, SHA1Context& SHA1, TMD5Digest& MD5Digest,
                       SHA1Digest& SHA1Digest)
{
    return RunOverStream(Form, Stream, RunContexts{MD5, SHA1, nullptr}, MD5Digest, SHA1Digest, nullptr);
}

// The three-digest run over an open stream.
template <class Window>
bool ExtractFromStream(Window& Form, TStream& Stream, TMD5Context& MD5, SHA1Context& SHA1, SHA256Context& SHA256,
                       TMD5Digest& MD5Digest, SHA1Digest& SHA1Digest, SHA256Digest& SHA256Digest)
{
    return RunOverStream(Form, Stream, RunContexts{MD5, SHA1, &SHA256}, MD5Digest, SHA1Digest, &SHA256Digest);
}

// A digest as the run shows it: upper-case hex.
template <size_t N>
UnicodeString DigestText(const std::array<uint8_t, N>& Digest)
{
    return BytesToHex<UnicodeString>(Digest.data(), Digest.size(), HexCase::Upper);
}

// The run over a file, behind both public forms: SHA256Hash is null for the two-digest run.
template <class Window>
void ExtractFile(Window& Form, const UnicodeString& FileName, UnicodeString& MD5Hash, UnicodeString& SHA1Hash,
                 UnicodeString* SHA256Hash)
{
    if (!FileExists(FileName)) {
        for (UnicodeString* text : {&MD5Hash, &SHA1Hash, SHA256Hash})
            if (text != nullptr)
                *text = u"File does not exist!";
        return;
    }

    SHA1Context sha1;
    SHA1Reset(&sha1);
    TMD5Context md5;
    MD5Init(md5);
    SHA256Context sha256;
    SHA256Reset(&sha256);

    // Others may go on reading and writing the file while it is hashed.
    TFileStream stream(FileName, fmOpenRead | fmShareDenyNone);
    TMD5Digest md5Digest;
    SHA1Digest sha1Digest;
    SHA256Digest sha256Digest;
    const bool withSha256 = SHA256Hash != nullptr;
    if (!RunOverStream(Form, stream, RunContexts{md5, sha1, withSha256 ? &sha256 : nullptr}, md5Digest, sha1Digest,
                       withSha256 ? &sha256Digest : nullptr))
        return;
    MD5Hash = DigestText(md5Digest);
    SHA1Hash = DigestText(sha1Digest);
    if (withSha256)
        *SHA256Hash = DigestText(sha256Digest);
    Form.SetProgress(100);
    Form.SetStatusText(u"Hash extraction completed.");
}

}  // namespace quarnel

template <class Window>
void ExtractHashes(Window& Form, const UnicodeString& FileName, UnicodeString& MD5Hash, UnicodeString& SHA1Hash)
{
    quarnel::ExtractFile(Form, FileName, MD5Hash, SHA1Hash, nullptr);
}

// The same run with SHA-256 beside MD5 and SHA-1: the same texts, progress, stop tests and
// errors; SHA256Hash gets 64 upper-case hex digits, or what the other two get.
template <class Window>
void ExtractHashes(Window& Form, const UnicodeString& FileName, UnicodeString& MD5Hash, UnicodeString& SHA1Hash,
                   UnicodeString& SHA256Hash)
{
    quarnel::ExtractFile(Form, FileName, MD5Hash, SHA1Hash, &SHA256Hash);
}
