/*
 * Implements the stream classes and the string list on POSIX calls. TStream derives size and
 * position entirely from the virtual Seek, so a subclass supplies only Read and Seek. TFileStream
 * owns one descriptor, opened in the constructor and closed in the destructor, and fills the
 * buffer in a loop for regular files. TMemoryStream copies its bytes and keeps its own position.
 * TStringList keeps insertion order until sorted; after that Add inserts in place and Put is
 * refused, and every ordering goes through CompareStrings so sorting and insertion agree.
 */
#include "platform/Classes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

int64_t TStream::GetSize()
{
    // The current offset is taken first so the seek to the end can be undone; the caller's
    // position is restored before the end offset is returned as the size.
    int64_t position = Seek(0, soCurrent);
    int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

int64_t TStream::GetPosition() { return Seek(0, soCurrent); }

void TStream::SetPosition(int64_t Position) { Seek(Position, soBeginning); }

namespace {

UnicodeString Quoted(const UnicodeString& Path) { return u"\"" + Path + u"\""; }

}  // namespace

TFileStream::TFileStream(const UnicodeString& FileName, uint16_t Mode) : fileName_(FileName)
{
    int access = O_RDONLY;
    // Only the low two bits carry the access. Share flags such as fmShareDenyWrite (0x20) fall
    // outside the mask and are ignored, and a value of 3 falls to the default read-only.
    switch (Mode & 0x3) {
    case fmOpenWrite: access = O_WRONLY; break;
    case fmOpenReadWrite: access = O_RDWR; break;
    default: break;
    }
    const std::string path = UnicodeToUTF8(FileName);
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging; it is cleared below.
    int fd = -1;
    // Retried while a signal interrupts the call; any other failure leaves fd negative and keeps
    // its errno for the message.
    do {
        fd = ::open(path.c_str(), access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            error = errno;  // NOLINT(bugprone-branch-clone): the same words, another call's errno
        else if (S_ISDIR(st.st_mode))
            error = EISDIR;  // a directory holds no bytes to read
        else if (int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
            error = errno;
        // This decides how Read behaves: it reads until the buffer is full only for regular files.
        regular_ = S_ISREG(st.st_mode);
        // The descriptor is closed here on any error, because a constructor that throws never runs
        // the destructor.
        if (error != 0)
            ::close(fd);
    }
    if (error != 0)
        throw EFOpenError(u"Cannot open file " + Quoted(ExpandFileName(FileName)) + u". " + SysErrorMessage(error));
    fd_ = fd;
}

TFileStream::~TFileStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int TFileStream::Read(void* Buffer, int Count)
{
    // A zero or negative count returns 0 without a system call, so the loop below always asks for
    // at least one byte.
    if (Count <= 0)
        return 0;
    auto* into = static_cast<uint8_t*>(Buffer);
    int done = 0;
    while (done < Count) {
        ssize_t n = ::read(fd_, into + done, static_cast<size_t>(Count - done));
        if (n < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            // Saved first: making the name absolute may set errno (getcwd), and the order in
            // which the message's parts are evaluated is unspecified.
            throw EReadError(u"Cannot read file " + Quoted(ExpandFileName(fileName_)) + u". " + SysErrorMessage(error));
        }
        // At end of file the bytes gathered so far are returned, or 0 when none were.
        if (n == 0)
            break;
        done += static_cast<int>(n);
        // A short count from a regular file is not its end (a signal, a network file system),
        // and callers take one for the end: read on. A pipe or a device gives what it has.
        if (!regular_)
            break;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    // lseek's result is passed on unchanged, including -1 on failure, such as on a pipe; GetSize
    // then reports that -1.
    int whence = Origin == soCurrent ? SEEK_CUR : Origin == soEnd ? SEEK_END : SEEK_SET;
    return ::lseek(fd_, static_cast<off_t>(Offset), whence);
}

TMemoryStream::TMemoryStream(const void* Data, size_t Size)
    : bytes_(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Size)
{
}

int TMemoryStream::Read(void* Buffer, int Count)
{
    // A Seek past the end makes this negative, and Read then gives 0 as at the end: with 10 bytes,
    // Seek(15) followed by Read returns 0.
    int64_t available = static_cast<int64_t>(bytes_.size()) - position_;
    if (Count <= 0 || available <= 0)
        return 0;
    int n = static_cast<int>(std::min<int64_t>(Count, available));
    std::memcpy(Buffer, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t base = Origin == soCurrent ? position_ : Origin == soEnd ? static_cast<int64_t>(bytes_.size()) : 0;
    int64_t target = base + Offset;
    // A target before the start is refused with -1 and leaves the position where it was; a target
    // past the end is accepted.
    if (target < 0)
        return -1;
    position_ = target;
    return position_;
}

int TStringList::CompareStrings(const UnicodeString& A, const UnicodeString& B) const
{
    // Only ASCII letters are folded, by adding 32. "abc" against "ABD" meets 'c' and 'd' and gives
    // -1, while characters outside A to Z compare by raw code unit.
    if (caseSensitive_)
        return A.compare(B);
    const size_t n = std::min(A.size(), B.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t a = A[i] >= u'A' && A[i] <= u'Z' ? static_cast<char16_t>(A[i] + 32) : A[i];
        char16_t b = B[i] >= u'A' && B[i] <= u'Z' ? static_cast<char16_t>(B[i] + 32) : B[i];
        if (a != b)
            return a < b ? -1 : 1;
    }
    // When one string is a prefix of the other, the shorter sorts first: "ab" comes before "abc".
    return A.size() == B.size() ? 0 : A.size() < B.size() ? -1 : 1;
}

int TStringList::Add(const UnicodeString& S)
{
    if (!sorted_) {
        items_.push_back(S);
        return Count() - 1;
    }
    // upper_bound places S after every entry that compares equal to it, so equal strings keep the
    // order they were added in. Adding "B" to a case-blind ["a", "b"] returns index 2.
    auto at = std::upper_bound(items_.begin(), items_.end(), S, [this](const UnicodeString& a, const UnicodeString& b) {
        return CompareStrings(a, b) < 0;
    });
    // The index first: the insert may move the items, and begin() with them.
    const auto index = at - items_.begin();
    items_.insert(at, S);
    return static_cast<int>(index);
}

void TStringList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EStringListError(u"List index out of bounds (" + IntToStr(Index) + u")");
}

UnicodeString TStringList::Get(int Index) const
{
    CheckIndex(Index);
    return items_[static_cast<size_t>(Index)];
}

void TStringList::Put(int Index, const UnicodeString& S)
{
    // This is checked before the index, so on a sorted list even a bad index raises this error.
    if (sorted_)
        throw EStringListError(u"Operation not allowed on sorted list");
    CheckIndex(Index);
    items_[static_cast<size_t>(Index)] = S;
}

void TStringList::Sort()
{
    // The stable sort keeps equal strings, such as "a" and "A" when case is not told, in their
    // current relative order, which matches where Add places them.
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const UnicodeString& a, const UnicodeString& b) { return CompareStrings(a, b) < 0; });
}

void TStringList::SetSorted(bool Value)
{
    // Turning sorting on sorts the existing items once; turning it off keeps their current order.
    if (Value && !sorted_)
        Sort();
    sorted_ = Value;
}

void TStringList::SetCaseSensitive(bool Value)
{
    if (Value == caseSensitive_)
        return;
    caseSensitive_ = Value;
    // A new comparison rule can break the existing order, so a sorted list is sorted again under
    // it.
    if (sorted_)
        Sort();
}
