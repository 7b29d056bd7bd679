// The extraction run: reads one file once, in chunks of 2 MiB, and gives every chunk to an
// MD5 and a SHA-1 context, reporting progress to a window and honouring its stop flag.
//
// The window is anything that offers these five operations:
//   void SetStatusText(const UnicodeString&);  void SetProgress(int);  int Progress() const;
//   void ProcessMessages();  bool AbortRequested() const;
//
// Results: both digests in upper-case hex when the run completes; "File does not exist!" in
// both when there is no such file (or it is a directory); untouched when the run is aborted or
// fails. Errors (EFOpenError, EReadError, std::bad_alloc) pass to the caller after the run has
// released what it holds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>

#include "digest/Engine.h"
#include "digest/MD5.h"
#include "digest/MD5SHA1.h"
#include "digest/SHA1.h"
#include "extract/Worker.h"
#include "platform/Classes.h"
#include "platform/Hex.h"
#include "platform/SysUtils.h"

namespace quarnel {

constexpr int kChunkSize = 2 * 1024 * 1024;

// How the run spreads its work over the cores. Every arrangement gives every chunk to every
// context and leaves each context as its own Update/Input would; only the speed differs.
enum class Arrangement {
    // This thread: both digests through MD5SHA1Update, one loop where the SHA instructions
    // exist. The helper: the next read.
    OneLoop,
    // This thread: MD5 alone with its fastest engine. The helper: SHA-1, then the next read.
    Md5Alone,
};

// MD5 is one chain of dependent additions and sets the pace; the rule keeps everything else
// off that chain. Measured on 1 GiB in the page cache, 2 MiB chunks (bench/compare-tools.sh):
// with two cores, MD5 alone on this thread with SHA-1 and the read on the helper costs what MD5
// alone costs, whichever MD5 engine is fastest; the one loop ties the chain to the scalar MD5
// (slower than the vector one on Intel parts with AVX-512) and gains nothing where SHA-1 has a
// core of its own. With one core there is no second core to hide SHA-1 on, and the one loop,
// which overlaps the SHA instructions with the MD5 chain on the same core, is the cheaper.
struct Arrangements {
    using Engine = Arrangement;
    static constexpr Arrangement kAll[] = {Arrangement::OneLoop, Arrangement::Md5Alone};
    static bool Available(Arrangement) { return true; }  // both run anywhere, if not as fast
    static const char* Name(Arrangement a) { return a == Arrangement::OneLoop ? "OneLoop" : "Md5Alone"; }
    static Arrangement Fastest()
    {
        return std::thread::hardware_concurrency() >= 2 ? Arrangement::Md5Alone : Arrangement::OneLoop;
    }
};

using ArrangementChoice = EngineChoice<Arrangements>;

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

// Hashes one chunk into both contexts, leaving them as MD5UpdateBuffer and SHA1Input would,
// while the next chunk is read, in the arrangement chosen for this machine.
template <class ReadNext>
void HashChunkWhileReading(TMD5Context& MD5, SHA1Context& SHA1, const uint8_t* Data, int Count, Worker& Helper,
                           ReadNext& Read)
{
    if (ArrangementChoice::Active() == Arrangement::OneLoop) {
        Helper.Post([&Read] { Read(); });
        MD5SHA1Update(MD5, SHA1, Data, Count);
    } else {
        Helper.Post([&SHA1, Data, Count, &Read] {
            SHA1Input(&SHA1, Data, static_cast<uint32_t>(Count));
            Read();
        });
        MD5UpdateBuffer(MD5, Data, Count);
    }
    Helper.Wait();  // a failed read raises here, and no digest is finished
}

// The run over an open stream, with both contexts started. Returns true when it completed and
// the digests are written, false when it was aborted.
template <class Window>
bool ExtractFromStream(Window& Form, TStream& Stream, TMD5Context& MD5, SHA1Context& SHA1, TMD5Digest& MD5Digest,
                       SHA1Digest& SHA1Digest)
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
        HashChunkWhileReading(MD5, SHA1, current.get(), inChunk, helper, read);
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
    MD5Final(MD5Digest, MD5);
    SHA1Result(&SHA1, SHA1Digest.data());
    return true;
}

// A digest as the run shows it: upper-case hex.
template <size_t N>
UnicodeString DigestText(const std::array<uint8_t, N>& Digest)
{
    return BytesToHex<UnicodeString>(Digest.data(), Digest.size(), HexCase::Upper);
}

}  // namespace quarnel

template <class Window>
void ExtractHashes(Window& Form, const UnicodeString& FileName, UnicodeString& MD5Hash, UnicodeString& SHA1Hash)
{
    using namespace quarnel;
    if (!FileExists(FileName)) {
        MD5Hash = u"File does not exist!";
        SHA1Hash = u"File does not exist!";
        return;
    }

    SHA1Context sha1;
    SHA1Reset(&sha1);
    TMD5Context md5;
    MD5Init(md5);

    // Others may go on reading and writing the file while it is hashed.
    TFileStream stream(FileName, fmOpenRead | fmShareDenyNone);
    TMD5Digest md5Digest;
    SHA1Digest sha1Digest;
    if (!ExtractFromStream(Form, stream, md5, sha1, md5Digest, sha1Digest))
        return;
    MD5Hash = DigestText(md5Digest);
    SHA1Hash = DigestText(sha1Digest);
    Form.SetProgress(100);
    Form.SetStatusText(u"Hash extraction completed.");
}
