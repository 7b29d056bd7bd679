// Read faults on a real file stream: failed, short and interrupted system reads, injected by
// the preloaded shim (FaultShim.cpp) into the reads of one file. Runs only with the shim in place.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "digest/MD5.h"
#include "digest/SHA1.h"
#include "extract/ExtractHashes.h"
#include "tests/RecordingWindow.h"
#include "tests/Support.h"

namespace {

using testing_support::Arrangement;
using testing_support::EachArrangement;
using testing_support::MiB;
using testing_support::RecordingWindow;
using testing_support::ScopedArrangement;
using testing_support::TempDir;
using testing_support::UpperHex;
// 5 MiB + 100 is 5242980 bytes, so the last chunk is not a whole number of MiB and both chunk
// borders lie inside the file.
constexpr size_t kSize = 5 * MiB + 100;  // chunks of 2 MiB, 2 MiB and 1 MiB + 100

// Converts a filesystem path to the UnicodeString that the code under test takes, through its
// UTF-8 string form.
UnicodeString U(const std::filesystem::path& Path) { return UTF8ToUnicode(Path.string()); }

// The faults that the shim applies to the file, for as long as this lives.
class Faults {
public:
    // Each named variable is set to the decimal form of its value, replacing any earlier one. The
    // file is published by its canonical path, which throws if the file is missing.
    Faults(const std::filesystem::path& File, std::initializer_list<std::pair<const char*, long long>> Values)
    {
        for (const auto& [name, value] : Values)
            ::setenv(name, std::to_string(value).c_str(), 1);
        ::setenv("QUARNEL_FAULT_FILE", std::filesystem::canonical(File).c_str(), 1);
    }
    // Copying is refused because a copy's destructor would clear the variables while the original
    // still relies on them.
    Faults(const Faults&) = delete;
    Faults& operator=(const Faults&) = delete;
    ~Faults()
    {
        // Clears all four variables, whether or not this instance set them, so no fault outlives
        // the test that asked for it.
        for (const char* name :
             {"QUARNEL_FAULT_FILE", "QUARNEL_FAULT_EIO", "QUARNEL_FAULT_SHORT", "QUARNEL_FAULT_EINTR"})
            ::unsetenv(name);
    }
};

class ReadFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here stops the test before its body, so no case runs without the shim.
        // RTLD_DEFAULT searches every loaded object for the marker symbol.
        ASSERT_NE(::dlsym(RTLD_DEFAULT, "quarnel_fault_shim_loaded"), nullptr)
            << "the fault shim is not preloaded: run through ctest, or with LD_PRELOAD=<build>/tests/libfault_shim.so";
        // The fixed seed gives every case the same file contents, so a failure can be repeated.
        std::mt19937_64 rng(6);
        bytes_ = testing_support::RandomBytes(rng, kSize);
        path_ = dir_.Write("data", bytes_);
    }

    TempDir dir_;
    std::vector<uint8_t> bytes_;
    std::filesystem::path path_;
};

// ---- A read that fails ----

struct FailCase {
    const char* name;
    size_t at;  // the first byte that cannot be read
};

// Each case in each arrangement of the run.
template <class Case>
class InEachArrangement : public ReadFaults, public ::testing::WithParamInterface<std::tuple<Arrangement, Case>> {
public:
    // Names each instance by its case and then its arrangement, joined by an underscore, which
    // keeps the names unique across the Combine product.
    static std::string Name(const ::testing::TestParamInfo<std::tuple<Arrangement, Case>>& Info)
    {
        return std::string(std::get<1>(Info.param).name) + "_" + quarnel::Arrangements::Name(std::get<0>(Info.param));
    }

protected:
    const Case& Param() const { return std::get<1>(this->GetParam()); }

private:
    // Built after the ReadFaults base while the fixture is constructed, so the arrangement is in
    // force for SetUp, the body and TearDown.
    ScopedArrangement arrangement_{std::get<0>(this->GetParam())};
};

class FailingReads : public InEachArrangement<FailCase> {};

TEST_P(FailingReads, RaiseTheReadErrorAndNeverADigest)
{
    Faults faults(path_, {{"QUARNEL_FAULT_EIO", static_cast<long long>(Param().at)}});
    // The expected message names the path as given, not the canonical one handed to the shim.
    const UnicodeString message = u"Cannot read file \"" + U(path_) + u"\". Input/output error";

    RecordingWindow window;
    UnicodeString md5, sha1;
    // Only EReadError is caught. A run that returns is a failure, and any other exception escapes
    // and fails the test.
    try {
        ExtractHashes(window, U(path_), md5, sha1);
        ADD_FAILURE() << "the run completed";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), message);
    }
    // On failure the outputs must stay empty and no completion status may appear, while progress
    // writes must still lie in 0..100.
    EXPECT_EQ(md5, u"");
    EXPECT_EQ(sha1, u"");
    for (const auto& status : window.statuses)
        EXPECT_NE(status, u"Hash extraction completed.");
    for (int p : window.progressWrites)
        EXPECT_TRUE(p >= 0 && p <= 100) << p;

    // The same fault is still in force, and it must also make the other file and stream entry
    // points throw.
    EXPECT_THROW(FileMD5(U(path_), fmOpenRead), EReadError);
    TStringList list;
    list.Add(U(path_));
    EXPECT_THROW(FileListMD5(&list, nullptr, nullptr, fmOpenRead), EReadError);
    TFileStream stream(U(path_), fmOpenRead);
    EXPECT_THROW(SHA1ofStream(&stream), EReadError);
}

// Each of the seven offsets runs under each arrangement. For example, kSize - 100 is 5242880, the
// first byte past 5 MiB.
INSTANTIATE_TEST_SUITE_P(FileFaults, FailingReads,
                         ::testing::Combine(EachArrangement(),
                                            ::testing::Values(FailCase{"AtTheFirstByte", 0},
                                                              FailCase{"InTheFirstChunk", MiB + 3},
                                                              FailCase{"AtTheFirstChunkBorder", 2 * MiB},
                                                              FailCase{"InTheMiddleChunk", 3 * MiB + 12345},
                                                              FailCase{"AtTheSecondChunkBorder", 4 * MiB},
                                                              FailCase{"InTheLastChunk", kSize - 100},
                                                              FailCase{"AtTheLastByte", kSize - 1})),
                         FailingReads::Name);

// ---- Reads that give less, or are interrupted ----

struct PartialCase {
    const char* name;
    long long shortest;     // no read gives more (0: any)
    long long interrupted;  // every n-th read fails with EINTR (0: none)
};

class PartialReads : public InEachArrangement<PartialCase> {};

TEST_P(PartialReads, StillGiveTheDigestsOfEveryByte)
{
    // Both variables are always set, with 0 meaning no limit or no interruption, as the fields
    // say.
    Faults faults(path_, {{"QUARNEL_FAULT_SHORT", Param().shortest}, {"QUARNEL_FAULT_EINTR", Param().interrupted}});
    // The expected digests come from OpenSSL over the bytes in memory, upper-cased to match
    // ExtractHashes.
    const auto md5 = UpperHex(testing_support::OpenSslMD5(bytes_.data(), bytes_.size()));
    const auto sha1 = UpperHex(testing_support::OpenSslSHA1(bytes_.data(), bytes_.size()));

    RecordingWindow window;
    UnicodeString runMD5, runSHA1;
    ExtractHashes(window, U(path_), runMD5, runSHA1);
    EXPECT_EQ(runMD5, md5);
    EXPECT_EQ(runSHA1, sha1);
    EXPECT_EQ(window.statuses.back(), u"Hash extraction completed.");
    for (int p : window.progressWrites)
        EXPECT_TRUE(p >= 0 && p <= 100) << p;

    // FileMD5 and FileListMD5 return AnsiString, which is widened here character by character to
    // compare with the same digest.
    const AnsiString fileMD5 = FileMD5(U(path_), fmOpenRead);
    EXPECT_EQ(UnicodeString(fileMD5.begin(), fileMD5.end()), md5);
    TStringList list;
    list.Add(U(path_));
    const AnsiString listMD5 = FileListMD5(&list, nullptr, nullptr, fmOpenRead);
    EXPECT_EQ(UnicodeString(listMD5.begin(), listMD5.end()), md5);
    TFileStream stream(U(path_), fmOpenRead);
    // SHA1toHex is compared with OpenSSL's hex as it is, without UpperHex.
    const auto lower = testing_support::OpenSslSHA1(bytes_.data(), bytes_.size());
    EXPECT_EQ(SHA1toHex(SHA1ofStream(&stream)), UnicodeString(lower.begin(), lower.end()));
}

// ShortAndInterrupted caps reads at 65537 bytes and also interrupts every third read.
INSTANTIATE_TEST_SUITE_P(FileFaults, PartialReads,
                         ::testing::Combine(EachArrangement(),
                                            ::testing::Values(PartialCase{"ShortReadsOf1000Bytes", 1000, 0},
                                                              PartialCase{"ShortReadsOf4095Bytes", 4095, 0},
                                                              PartialCase{"ShortReadsOfOneMiBAndOne", MiB + 1, 0},
                                                              PartialCase{"EveryOtherReadInterrupted", 0, 2},
                                                              PartialCase{"ShortAndInterrupted", 65537, 3})),
                         PartialReads::Name);

}  // namespace
