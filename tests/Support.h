// Helpers shared by the tests: sizes and patterns, hex, OpenSSL as the oracle, a stream that
// misbehaves on purpose, readers of published vector files, temporary files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Classes.h"
#include "platform/System.h"

namespace testing_support {

constexpr size_t MiB = 1024 * 1024;

// ---- Bytes and hex ----

std::string ToHex(const uint8_t* Data, size_t Size, bool Upper = false);
std::vector<uint8_t> FromHex(std::string_view Hex);
std::vector<uint8_t> RandomBytes(std::mt19937_64& Rng, size_t Size);
// Size random bytes that are the same on every call with the same Seed.
std::vector<uint8_t> Pattern(size_t Size, uint64_t Seed);
inline std::vector<uint8_t> Pattern(size_t Size) { return Pattern(Size, Size); }
// The hex text in upper case, as the run and MD5DigestToHex write it.
std::string UpperAscii(std::string_view Hex);
UnicodeString UpperHex(std::string_view Hex);

// ---- OpenSSL's answers, lower-case hex ----

std::string OpenSslMD5(const void* Data, size_t Size);
std::string OpenSslSHA1(const void* Data, size_t Size);
std::string OpenSslSHA256(const void* Data, size_t Size);

// ---- Published vector files ----

// One record of a "Key = value" file (NIST's .rsp files, the RFC texts of
// python3-cryptography-vectors): the lines between two blank lines. Comments (#) and section
// headers ([L = 20]) are skipped; a record without any key is dropped.
using VectorRecord = std::map<std::string, std::string>;

// The records of a file under the vector directory (QUARNEL_VECTORS_DIR), for example
// "hashes/SHA1/SHA1ShortMsg.rsp", in file order. Empty where the file is missing.
std::vector<VectorRecord> ReadVectorFile(const std::string& RelativePath);

// The message of a record: Msg cut to Len bits (Len counts bits; the empty message is written
// "Msg = 00"). Without Len, all of Msg.
std::vector<uint8_t> MessageOf(const VectorRecord& Record);

// ---- Streams ----

// A stream over bytes in memory that records every read and can misbehave on purpose.
class ScriptedStream : public TStream {
public:
    explicit ScriptedStream(std::vector<uint8_t> Bytes) : bytes_(std::move(Bytes)) {}

    // Every read gives at most this many bytes, though more remain.
    int maxPerRead = -1;
    // The read with this index (0 first) raises EReadError, as a failing disk would.
    int failAtRead = -1;
    // The read with this index reports -1 and gives nothing.
    int negativeAtRead = -1;
    // Every read that gives bytes reports this many more than it gave.
    int overstateBy = 0;
    // The size the stream claims, where it is 0 or more (a file cut or grown after it was taken).
    int64_t reportedSize = -1;

    std::vector<int> asked;  // the Count of every read, in order

    int Read(void* Buffer, int Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

private:
    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
};

// ---- Files ----

// A directory of its own under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path Write(const std::string& Name, const std::vector<uint8_t>& Bytes) const;

private:
    std::filesystem::path path_;
};

}  // namespace testing_support
