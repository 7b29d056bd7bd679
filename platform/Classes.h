// Streams and the string list.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/SysUtils.h"
#include "platform/System.h"

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// A readable, seekable sequence of bytes. Size and position are built on Seek.
class TStream : public TObject {
public:
    // Reads up to Count bytes; returns how many were read, 0 at the end.
    virtual int Read(void* Buffer, int Count) = 0;
    // Moves the position and returns the new one; -1 where the stream cannot seek.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

    int64_t GetSize();
    int64_t GetPosition();
    void SetPosition(int64_t Position);
};

// Access and share flags of a file open mode. The share flags have no effect here:
// POSIX files have no share modes, so others may always read and write the file.
constexpr uint16_t fmOpenRead = 0x0000, fmOpenWrite = 0x0001, fmOpenReadWrite = 0x0002, fmShareExclusive = 0x0010,
                   fmShareDenyWrite = 0x0020, fmShareDenyNone = 0x0040;

// An existing file, opened with the access of Mode; never creates one.
// Raises EFOpenError when the file cannot be opened (a directory cannot),
// and EReadError when the system fails a read. Read fills the buffer from a regular file up
// to its end; from a pipe or a device it gives what one system read gives.
class TFileStream : public TStream {
public:
    TFileStream(const UnicodeString& FileName, uint16_t Mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int Read(void* Buffer, int Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    const UnicodeString& FileName() const { return fileName_; }

private:
    UnicodeString fileName_;
    int fd_ = -1;
    bool regular_ = false;
};

// A stream over bytes held in memory; handy wherever a stream is wanted without a file.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    TMemoryStream(const void* Data, size_t Size);

    int Read(void* Buffer, int Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
};

// A list of UTF-16 strings. Not telling case (the default), it compares with A to Z folded
// to a to z and then by UTF-16 code unit, so the order is the same whatever the locale.
class TStringList : public TObject {
public:
    int Add(const UnicodeString& S);
    int Count() const { return static_cast<int>(items_.size()); }
    UnicodeString Get(int Index) const;
    // Raises EStringListError on a sorted list: replacing an entry could break its order.
    void Put(int Index, const UnicodeString& S);
    void Sort();
    void Clear() { items_.clear(); }

    bool Sorted() const { return sorted_; }
    void SetSorted(bool Value);
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool Value);

    // Negative, zero or positive as A sorts before, with or after B under this list's rule.
    int CompareStrings(const UnicodeString& A, const UnicodeString& B) const;

private:
    void CheckIndex(int Index) const;

    std::vector<UnicodeString> items_;
    bool sorted_ = false;
    bool caseSensitive_ = false;
};
