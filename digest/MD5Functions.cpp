// The one-call MD5 functions: buffers, strings, stream ranges, files and lists of files.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "digest/MD5.h"
#include "digest/internal/Bytes.h"
#include "platform/Classes.h"
#include "platform/Hex.h"
#include "platform/SysUtils.h"

namespace {

// MD5Update counts in int: longer runs go in pieces.
void UpdateLong(TMD5Context& Context, const char* Data, size_t Size)
{
    while (Size != 0) {
        const size_t part = std::min<size_t>(Size, INT_MAX);
        MD5UpdateBuffer(Context, Data, static_cast<int>(part));
        Data += part;
        Size -= part;
    }
}

AnsiString FinishToHex(TMD5Context& Context)
{
    TMD5Digest digest;
    MD5Final(digest, Context);
    return MD5DigestToHex(digest);
}

}  // namespace

void MD5DigestInit(TMD5Digest& Digest)
{
    for (size_t i = 0; i < Digest.size(); ++i)
        Digest[i] = static_cast<uint8_t>(i + 1);
}

AnsiString MD5DigestToHex(const TMD5Digest& Digest)
{
    return quarnel::BytesToHex<AnsiString>(Digest.data(), Digest.size(), quarnel::HexCase::Upper);
}

AnsiString GetMD5(const void* Buffer, int BufSize)
{
    TMD5Context context;
    MD5Init(context);
    MD5UpdateBuffer(context, Buffer, BufSize);
    return FinishToHex(context);
}

AnsiString StrMD5(const AnsiString& S)
{
    TMD5Context context;
    MD5Init(context);
    UpdateLong(context, S.data(), S.size());
    return FinishToHex(context);
}

UnicodeString StrMD5(const UnicodeString& S)
{
    const AnsiString hex = StrMD5(UnicodeToAnsi(S));
    return UnicodeString(hex.begin(), hex.end());
}

void StreamMD5Context(TStream* Stream, TObject* Obj, TMD5Progress Progress, int64_t RangeStart, int64_t RangeLength,
                      TMD5Context& Context)
{
    const auto block = std::make_unique_for_overwrite<uint8_t[]>(StreamBlockSize);
    const quarnel::bytes::WipeOnExit wipe(block.get(), StreamBlockSize);

    const int64_t size = Stream->GetSize();
    // A stream that cannot seek to its end would otherwise give the digest of no bytes.
    if (size < 0)
        throw EStreamError(u"Cannot tell the size of the stream");
    RangeStart = std::max<int64_t>(RangeStart, 0);
    RangeLength = std::max<int64_t>(RangeLength, 0);
    if (RangeStart >= size)
        RangeStart = 0;
    // Not reduced by RangeStart: the reads simply come up short at the end of the stream.
    if (RangeLength == 0 || RangeLength > size)
        RangeLength = size;

    // 64 bits, so that no range is too long to count its blocks.
    const int64_t blocks = RangeLength / StreamBlockSize;
    const int tail = static_cast<int>(RangeLength % StreamBlockSize);

    // A stream that claims more than it was asked for must not make us read past the block.
    auto readAndFeed = [&](int count) {
        const int got = Stream->Read(block.get(), count);
        MD5UpdateBuffer(Context, block.get(), std::min(got, count));
    };

    Stream->SetPosition(RangeStart);
    bool cancel = false;
    for (int64_t i = 0; i < blocks; ++i) {
        readAndFeed(StreamBlockSize);
        if (Progress != nullptr) {
            Progress(Obj, Stream->GetPosition(), cancel);
            if (cancel)
                return;
        }
    }
    if (tail > 0)
        readAndFeed(tail);
}

AnsiString StreamMD5(TStream* Stream, TObject* Obj, TMD5Progress Progress, int64_t RangeStart, int64_t RangeLength)
{
    TMD5Context context;
    MD5Init(context);
    StreamMD5Context(Stream, Obj, Progress, RangeStart, RangeLength, context);
    return FinishToHex(context);
}

AnsiString FileMD5(const UnicodeString& FileName, TObject* Obj, TMD5Progress Progress, int64_t RangeStart,
                   int64_t RangeLength, uint16_t OpenMode)
{
    TFileStream stream(FileName, OpenMode);
    return StreamMD5(&stream, Obj, Progress, RangeStart, RangeLength);
}

AnsiString FileMD5(const UnicodeString& FileName, uint16_t OpenMode)
{
    return FileMD5(FileName, nullptr, nullptr, 0, 0, OpenMode);
}

AnsiString FileMD5(const UnicodeString& FileName, int64_t RangeStart, int64_t RangeLength, uint16_t OpenMode)
{
    return FileMD5(FileName, nullptr, nullptr, RangeStart, RangeLength, OpenMode);
}

AnsiString FileMD5(const UnicodeString& FileName, TObject* Obj, TMD5Progress Progress, uint16_t OpenMode)
{
    return FileMD5(FileName, Obj, Progress, 0, 0, OpenMode);
}

AnsiString FileListMD5(TStringList* List, TObject* Obj, TMD5Progress Progress, uint16_t OpenMode)
{
    if (List == nullptr || List->Count() == 0)
        return AnsiString();

    // File names tell case here, so each file is opened under the name it was listed with;
    // the list itself is still lower-cased and sorted, and that order is the digest's.
    struct Entry {
        UnicodeString lower, listed;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(List->Count()));
    for (int i = 0; i < List->Count(); ++i) {
        UnicodeString listed = List->Get(i);
        UnicodeString lower = LowerCase(listed);
        List->Put(i, lower);
        entries.push_back({std::move(lower), std::move(listed)});
    }
    List->Sort();
    // The list's sort is stable, so the same stable sort pairs every sorted entry with its
    // listed name, also where two names differ only in case.
    std::stable_sort(entries.begin(), entries.end(),
                     [List](const Entry& a, const Entry& b) { return List->CompareStrings(a.lower, b.lower) < 0; });

    TMD5Context context;
    MD5Init(context);
    bool cancel = false;
    for (const Entry& entry : entries) {
        if (Progress != nullptr) {
            Progress(Obj, 0, cancel);
            if (cancel)
                return AnsiString();
        }
        TFileStream stream(entry.listed, OpenMode);
        StreamMD5Context(&stream, Obj, Progress, 0, 0, context);
    }
    return FinishToHex(context);
}
