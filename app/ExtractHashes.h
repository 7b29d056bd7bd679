// The extraction run: reads one file once, in chunks of 2 MiB, and gives every chunk to an
// MD5 and a SHA-1 context, reporting progress to a window and honouring its stop flag.
//
// The window is anything that offers these five operations:
//   void SetStatusText(const UnicodeString&);  void SetProgress(int);  int Progress() const;
//   void ProcessMessages();  bool AbortRequested() const;
#pragma once

#include <cstdint>
#include <memory>

#include "digest/MD5.h"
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

// The share of the file read so far, truncated, in extended precision. A count past the
// size (the file grew, or was cut to nothing after the first read) shows as 100.
inline int ExtractionPercent(uint64_t Count, uint64_t Size)
{
    if (Count >= Size)
        return Size == 0 && Count == 0 ? 0 : 100;
    const long double percent = static_cast<long double>(Count) / static_cast<long double>(Size) * 100.0L;
    return static_cast<int>(percent);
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

    TFileStream stream(FileName, fmOpenRead | fmShareDenyNone);
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kChunkSize]);

    int inChunk = stream.Read(buffer.get(), kChunkSize);
    const auto size = static_cast<uint64_t>(stream.GetSize());
    uint64_t count = 0;  // leaves out the first chunk, so the percentage runs one chunk behind
    Form.SetStatusText(u"Extracting hashes...");

    while (inChunk > 0 && !Form.AbortRequested()) {
        MD5UpdateBuffer(md5, buffer.get(), inChunk);
        SHA1Input(&sha1, buffer.get(), static_cast<uint32_t>(inChunk));
        inChunk = stream.Read(buffer.get(), kChunkSize);
        count += static_cast<uint64_t>(inChunk);
        Form.SetProgress(ExtractionPercent(count, size));
        Form.SetStatusText(u"  " + IntToStr(Form.Progress()) + u"% extracted.");
        Form.ProcessMessages();
    }

    if (Form.AbortRequested()) {
        Form.SetStatusText(u"Hash extraction aborted.");
        return;
    }
    TMD5Digest md5Digest;
    MD5Final(md5Digest, md5);
    SHA1Digest sha1Digest;
    SHA1Result(&sha1, sha1Digest.data());
    MD5Hash = DigestToUpperHex(md5Digest.data(), md5Digest.size());
    SHA1Hash = DigestToUpperHex(sha1Digest.data(), sha1Digest.size());
    Form.SetProgress(100);
    Form.SetStatusText(u"Hash extraction completed.");
}
