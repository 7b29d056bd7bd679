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

#include <cstdint>
#include <memory>
#include <utility>

#include "app/Worker.h"
#include "digest/MD5.h"
#include "digest/MD5SHA1.h"
#include "digest/SHA1.h"
#include "platform/Classes.h"
#include "platform/SysUtils.h"

namespace quarnel {

constexpr int kChunkSize = 2 * 1024 * 1024;

inline UnicodeString DigestToUpperHex(const uint8_t* Digest, size_t Size)
{
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    UnicodeString text;
    text.reserve(2 * Size);
    for (size_t i = 0; i < Size; ++i) {
        text.push_back(kHex[Digest[i] >> 4]);
        text.push_back(kHex[Digest[i] & 0xF]);
    }
    return text;
}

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
// while the next chunk is read: each of the three jobs overlaps the others. Where one loop
// carries both compressions, it runs here and the read on Helper. Elsewhere the SHA-1, the
// slower of the two, has Helper's core to itself, and this thread hashes the MD5 and then reads.
template <class ReadNext>
void HashChunkWhileReading(TMD5Context& MD5, SHA1Context& SHA1, const uint8_t* Data, int Count, Worker& Helper,
                           ReadNext&& Read)
{
    if (md5sha1::ActiveEngine() == md5sha1::Engine::Stitched) {
        Helper.Post(Read);
        MD5SHA1Update(MD5, SHA1, Data, Count);
    } else {
        Helper.Post([&SHA1, Data, Count] { SHA1Input(&SHA1, Data, static_cast<uint32_t>(Count)); });
        MD5UpdateBuffer(MD5, Data, Count);
        Read();
    }
    Helper.Wait();  // a failed read raises here or above, and no digest is finished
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
        HashChunkWhileReading(MD5, SHA1, current.get(), inChunk, helper, [&Stream, &nextCount, buffer = next.get()] {
            nextCount = Stream.Read(buffer, kChunkSize);
        });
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
    MD5Hash = DigestToUpperHex(md5Digest.data(), md5Digest.size());
    SHA1Hash = DigestToUpperHex(sha1Digest.data(), sha1Digest.size());
    Form.SetProgress(100);
    Form.SetStatusText(u"Hash extraction completed.");
}
