// SHA-1: known answers, OpenSSL as the oracle, and the context's fields against a byte-at-a-time
// model. Every test runs once per block engine; engines this machine cannot run are skipped
// (the SHA-NI ones run under an emulator, see tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "digest/SHA1.h"
#include "digest/internal/SHA1Blocks.h"
#include "platform/Assert.h"
#include "tests/Support.h"

using quarnel::sha1::Engine;

// Test listings show the engine by name rather than as bytes.
namespace quarnel::sha1 {
void PrintTo(Engine e, std::ostream* os) { *os << Choice::Name(e); }
}  // namespace quarnel::sha1
using testing_support::FromHex;
using testing_support::OpenSslSHA1;
using testing_support::RandomBytes;
using testing_support::ToHex;

namespace {

// ---- Helpers ----

const uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string DigestHex(SHA1Context& context)
{
    SHA1Digest digest{};
    EXPECT_EQ(SHA1Result(&context, digest.data()), shaSuccess);
    return ToHex(digest.data(), digest.size());
}

std::string SHA1Hex(const uint8_t* data, size_t size)
{
    SHA1Context context;
    SHA1Reset(&context);
    EXPECT_EQ(SHA1Input(&context, data, static_cast<uint32_t>(size)), shaSuccess);
    return DigestHex(context);
}

std::string SHA1Hex(const std::vector<uint8_t>& data) { return SHA1Hex(data.data(), data.size()); }

// Runs the test body with one engine forced, and puts the previous choice back afterwards.
class EngineTest {
protected:
    void Use(Engine e)
    {
        engine_ = std::make_unique<quarnel::sha1::Scoped>(e);
        if (!engine_->ok())
            GTEST_SKIP() << quarnel::sha1::Choice::Name(e) << " cannot run on this machine";
        ASSERT_EQ(quarnel::sha1::Choice::Active(), e);
    }
    void Restore() { engine_.reset(); }

private:
    std::unique_ptr<quarnel::sha1::Scoped> engine_;
};

class SHA1Engine : public ::testing::TestWithParam<Engine>, protected EngineTest {
protected:
    void SetUp() override { Use(GetParam()); }
    void TearDown() override { Restore(); }
};

std::string EngineParamName(const ::testing::TestParamInfo<Engine>& info)
{
    return quarnel::sha1::Choice::Name(info.param);
}

constexpr auto& kAllEngines = quarnel::sha1::Engines::kAll;

#define QUARNEL_INSTANTIATE_FOR_ENGINES(Suite) \
    INSTANTIATE_TEST_SUITE_P(SHA1, Suite, ::testing::ValuesIn(kAllEngines), EngineParamName)

// ---- Known answers ----

struct Vector {
    const char* name;
    std::string_view message;
    int repeat;  // the message is fed this many times, one call each
    std::string_view digest;
};

// FIPS 180-1 and RFC 3174.
constexpr Vector kFips[] = {
    {"Empty", "", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"Abc", "abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"MillionA", "a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {"Rfc3174Test4", "0123456701234567012345670123456701234567012345670123456701234567", 10,
     "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
};

void PrintTo(const Vector& v, std::ostream* os) { *os << v.name; }

class SHA1Fips : public ::testing::TestWithParam<std::tuple<Engine, Vector>>, protected EngineTest {
protected:
    void SetUp() override { Use(std::get<0>(GetParam())); }
    void TearDown() override { Restore(); }
};

TEST_P(SHA1Fips, GivesThePublishedDigest)
{
    const Vector& v = std::get<1>(GetParam());
    SHA1Context context;
    ASSERT_EQ(SHA1Reset(&context), shaSuccess);
    for (int i = 0; i < v.repeat; ++i)
        ASSERT_EQ(SHA1Input(&context, Bytes(v.message), static_cast<uint32_t>(v.message.size())), shaSuccess);
    EXPECT_EQ(DigestHex(context), v.digest);

    // The same message in one call, where it was fed in pieces.
    if (v.repeat > 1) {
        std::string whole;
        for (int i = 0; i < v.repeat; ++i)
            whole += v.message;
        EXPECT_EQ(SHA1Hex(Bytes(whole), whole.size()), v.digest);
    }
}

INSTANTIATE_TEST_SUITE_P(SHA1, SHA1Fips,
                         ::testing::Combine(::testing::ValuesIn(kAllEngines), ::testing::ValuesIn(kFips)),
                         [](const ::testing::TestParamInfo<SHA1Fips::ParamType>& info) {
                             return std::string(quarnel::sha1::Choice::Name(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

class SHA1Nist : public SHA1Engine {
protected:
    // Checks every Len/Msg/MD record of the file; returns how many there were.
    static int CheckMessages(const std::string& file)
    {
        int checked = 0;
        for (const auto& record : testing_support::ReadVectorFile("hashes/SHA1/" + file)) {
            if (!record.contains("Len"))
                continue;
            EXPECT_EQ(std::stoul(record.at("Len")) % 8, 0u) << "bit-oriented record in " << file;
            EXPECT_EQ(SHA1Hex(testing_support::MessageOf(record)), record.at("MD"))
                << file << ", Len = " << record.at("Len");
            ++checked;
        }
        return checked;
    }
};

TEST_P(SHA1Nist, ShortMessages) { EXPECT_EQ(CheckMessages("SHA1ShortMsg.rsp"), 65); }

TEST_P(SHA1Nist, LongMessages) { EXPECT_EQ(CheckMessages("SHA1LongMsg.rsp"), 64); }

// Each checkpoint is the last of 1000 digests, each of the three before it concatenated.
TEST_P(SHA1Nist, MonteCarlo)
{
    const auto records = testing_support::ReadVectorFile("hashes/SHA1/SHA1Monte.rsp");
    ASSERT_FALSE(records.empty()) << "SHA1Monte.rsp not found under " << QUARNEL_VECTORS_DIR;
    ASSERT_EQ(records[0].count("Seed"), 1u);
    std::vector<uint8_t> seed = FromHex(records[0].at("Seed"));
    int checkpoints = 0;
    for (size_t i = 1; i < records.size(); ++i) {
        std::array<std::vector<uint8_t>, 3> md = {seed, seed, seed};
        for (int j = 3; j < 1003; ++j) {
            std::vector<uint8_t> message;
            for (const auto& m : md)
                message.insert(message.end(), m.begin(), m.end());
            SHA1Context context;
            SHA1Reset(&context);
            SHA1Input(&context, message.data(), static_cast<uint32_t>(message.size()));
            std::vector<uint8_t> next(20);
            ASSERT_EQ(SHA1Result(&context, next.data()), shaSuccess);
            md = {md[1], md[2], next};
        }
        seed = md[2];
        ASSERT_EQ(ToHex(seed.data(), seed.size()), records[i].at("MD")) << "COUNT = " << records[i].at("COUNT");
        ++checkpoints;
    }
    EXPECT_EQ(checkpoints, 100);
}

QUARNEL_INSTANTIATE_FOR_ENGINES(SHA1Nist);

// ---- Against OpenSSL ----

class SHA1Oracle : public SHA1Engine {};

// Every length over the first blocks: the padding takes one more block up to 55 bytes past a
// border and two from 56 to 63; 64 ends with a block of padding alone.
TEST_P(SHA1Oracle, LengthsAroundBlockAndPaddingBorders)
{
    std::mt19937_64 rng(1);
    const auto data = RandomBytes(rng, 400);
    for (size_t n = 0; n <= data.size(); ++n)
        ASSERT_EQ(SHA1Hex(data.data(), n), OpenSslSHA1(data.data(), n)) << "length " << n;
}

// Random pieces, empty calls between them, and a copy of the context taken half-way: the
// context is a plain value, so the copy finishes as the digest of the prefix.
TEST_P(SHA1Oracle, RandomSplitsAndCopies)
{
    std::mt19937_64 rng(2);
    for (int round = 0; round < 300; ++round) {
        const size_t size = round % 10 == 0 ? rng() % 300000 : rng() % 3000;
        const auto data = RandomBytes(rng, size);
        SHA1Context context;
        SHA1Reset(&context);
        const size_t copyAt = size == 0 ? 0 : rng() % size;
        bool copied = false;
        size_t fed = 0;
        while (fed < size) {
            if (!copied && fed >= copyAt) {
                SHA1Context copy = context;
                ASSERT_EQ(DigestHex(copy), OpenSslSHA1(data.data(), fed)) << "prefix of " << fed;
                copied = true;
            }
            ASSERT_EQ(SHA1Input(&context, data.data() + fed, 0), shaSuccess);
            // Mostly short pieces, sometimes several blocks at once.
            const size_t most = rng() % 4 == 0 ? 1000 : 70;
            const size_t piece = std::min<size_t>(size - fed, rng() % (most + 1));
            ASSERT_EQ(SHA1Input(&context, data.data() + fed, static_cast<uint32_t>(piece)), shaSuccess);
            fed += piece;
        }
        ASSERT_EQ(DigestHex(context), OpenSslSHA1(data.data(), size)) << "size " << size << ", round " << round;
    }
}

// The engine's block function alone, over runs of blocks of every count up to 9 (the AVX2
// engine works in pairs) at unaligned addresses, against the portable one.
TEST_P(SHA1Oracle, BlockFunctionMatchesPortable)
{
    std::mt19937_64 rng(3);
    const auto data = RandomBytes(rng, 64 * 9 + 3);
    for (size_t blocks = 0; blocks <= 9; ++blocks) {
        uint32_t expected[5], actual[5];
        for (int i = 0; i < 5; ++i)
            expected[i] = actual[i] = static_cast<uint32_t>(rng());
        quarnel::sha1::CompressBlocksPortable(expected, data.data() + 3, blocks);
        quarnel::sha1::ActiveBlocks()(actual, data.data() + 3, blocks);
        EXPECT_EQ(std::vector<uint32_t>(actual, actual + 5), std::vector<uint32_t>(expected, expected + 5))
            << blocks << " blocks";
    }
}

QUARNEL_INSTANTIATE_FOR_ENGINES(SHA1Oracle);

// ---- The context's fields ----

// The reference design written out plainly: one byte at a time, the 80-word schedule.
class Model {
public:
    explicit Model(const SHA1Context& start) : c_(start) {}
    const SHA1Context& Context() const { return c_; }

    int Reset()
    {
        c_.Length_Low = c_.Length_High = 0;
        c_.Message_Block_Index = 0;
        const uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
        std::copy(h, h + 5, c_.Intermediate_Hash);
        c_.Computed = c_.Corrupted = 0;
        return shaSuccess;
    }

    int Input(const uint8_t* message, uint32_t length)
    {
        if (length == 0)
            return shaSuccess;
        if (message == nullptr)
            return shaNull;
        if (c_.Computed != 0) {
            c_.Corrupted = shaStateError;
            return shaStateError;
        }
        if (c_.Corrupted != 0)
            return c_.Corrupted;
        while (length-- != 0 && c_.Corrupted == 0) {
            c_.Message_Block[c_.Message_Block_Index++] = *message++;
            c_.Length_Low += 8;
            if (c_.Length_Low == 0) {
                c_.Length_High++;
                if (c_.Length_High == 0)
                    c_.Corrupted = 1;
            }
            if (c_.Message_Block_Index == 64)
                ProcessBlock();
        }
        return shaSuccess;
    }

    int Result(uint8_t* digest)
    {
        if (digest == nullptr)
            return shaNull;
        if (c_.Corrupted != 0)
            return c_.Corrupted;
        if (c_.Computed == 0) {
            Pad();
            std::fill(std::begin(c_.Message_Block), std::end(c_.Message_Block), 0);
            c_.Length_Low = c_.Length_High = 0;
            c_.Computed = 1;
        }
        for (int i = 0; i < 20; ++i)
            digest[i] = static_cast<uint8_t>(c_.Intermediate_Hash[i / 4] >> (8 * (3 - i % 4)));
        return shaSuccess;
    }

private:
    static uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

    void ProcessBlock()
    {
        const uint32_t k[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
        uint32_t w[80];
        for (int t = 0; t < 16; ++t)
            w[t] = uint32_t(c_.Message_Block[4 * t]) << 24 | uint32_t(c_.Message_Block[4 * t + 1]) << 16 |
                   uint32_t(c_.Message_Block[4 * t + 2]) << 8 | c_.Message_Block[4 * t + 3];
        for (int t = 16; t < 80; ++t)
            w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        uint32_t a = c_.Intermediate_Hash[0], b = c_.Intermediate_Hash[1], c = c_.Intermediate_Hash[2],
                 d = c_.Intermediate_Hash[3], e = c_.Intermediate_Hash[4];
        for (int t = 0; t < 80; ++t) {
            uint32_t f;
            if (t < 20)
                f = (b & c) | (~b & d);
            else if (t < 40 || t >= 60)
                f = b ^ c ^ d;
            else
                f = (b & c) | (b & d) | (c & d);
            const uint32_t temp = Rotl(a, 5) + f + e + w[t] + k[t / 20];
            e = d;
            d = c;
            c = Rotl(b, 30);
            b = a;
            a = temp;
        }
        c_.Intermediate_Hash[0] += a;
        c_.Intermediate_Hash[1] += b;
        c_.Intermediate_Hash[2] += c;
        c_.Intermediate_Hash[3] += d;
        c_.Intermediate_Hash[4] += e;
        c_.Message_Block_Index = 0;
    }

    void Pad()
    {
        auto& m = c_.Message_Block;
        if (c_.Message_Block_Index > 55) {
            m[c_.Message_Block_Index++] = 0x80;
            while (c_.Message_Block_Index < 64)
                m[c_.Message_Block_Index++] = 0;
            ProcessBlock();
            while (c_.Message_Block_Index < 56)
                m[c_.Message_Block_Index++] = 0;
        } else {
            m[c_.Message_Block_Index++] = 0x80;
            while (c_.Message_Block_Index < 56)
                m[c_.Message_Block_Index++] = 0;
        }
        for (int i = 0; i < 4; ++i) {
            m[56 + i] = static_cast<uint8_t>(c_.Length_High >> (24 - 8 * i));
            m[60 + i] = static_cast<uint8_t>(c_.Length_Low >> (24 - 8 * i));
        }
        ProcessBlock();
    }

    SHA1Context c_;
};

// Field by field, so that a failure names the field.
void ExpectSameFields(const SHA1Context& actual, const SHA1Context& expected, const std::string& where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(std::vector<uint32_t>(actual.Intermediate_Hash, actual.Intermediate_Hash + 5),
              std::vector<uint32_t>(expected.Intermediate_Hash, expected.Intermediate_Hash + 5));
    EXPECT_EQ(actual.Length_Low, expected.Length_Low);
    EXPECT_EQ(actual.Length_High, expected.Length_High);
    EXPECT_EQ(actual.Message_Block_Index, expected.Message_Block_Index);
    EXPECT_EQ(ToHex(actual.Message_Block, 64), ToHex(expected.Message_Block, 64));
    EXPECT_EQ(actual.Computed, expected.Computed);
    EXPECT_EQ(actual.Corrupted, expected.Corrupted);
}

SHA1Context Garbage(std::mt19937_64& rng)
{
    SHA1Context context;
    const auto bytes = RandomBytes(rng, sizeof context);
    std::memcpy(&context, bytes.data(), sizeof context);
    return context;
}

class SHA1Fields : public SHA1Engine {
protected:
    // Random calls of every kind on the context and on the model, compared after each one.
    // The starting bit count decides where the length overflows.
    static void RunRandomCalls(uint64_t seed, uint32_t lengthHigh, uint32_t lengthLow)
    {
        std::mt19937_64 rng(seed);
        const auto data = RandomBytes(rng, 5000);
        SHA1Context context = Garbage(rng);
        SHA1Reset(&context);
        context.Length_High = lengthHigh;
        context.Length_Low = lengthLow;
        Model model(context);
        for (int step = 0; step < 400; ++step) {
            const int kind = static_cast<int>(rng() % 100);
            std::string what;
            int got = 0, want = 0;
            if (kind < 80) {
                const uint32_t length =
                    rng() % 3 == 0 ? static_cast<uint32_t>(rng() % 4) : static_cast<uint32_t>(rng() % 300);
                const uint8_t* message = data.data() + rng() % 4000;
                what = "SHA1Input of " + std::to_string(length);
                got = SHA1Input(&context, message, length);
                want = model.Input(message, length);
            } else if (kind < 88) {
                std::array<uint8_t, 20> out1{}, out2{};
                what = "SHA1Result";
                got = SHA1Result(&context, out1.data());
                want = model.Result(out2.data());
                EXPECT_EQ(ToHex(out1.data(), 20), ToHex(out2.data(), 20)) << what << " at step " << step;
            } else if (kind < 92) {
                what = "SHA1Input without a message";
                got = SHA1Input(&context, nullptr, 5);
                want = model.Input(nullptr, 5);
            } else if (kind < 95) {
                what = "SHA1Result without an output";
                got = SHA1Result(&context, nullptr);
                want = model.Result(nullptr);
            } else {
                what = "SHA1Reset";
                got = SHA1Reset(&context);
                want = model.Reset();
                // Back near the edge, so that the overflow can come round again.
                context.Length_High = lengthHigh;
                context.Length_Low = lengthLow;
                model = Model(context);
            }
            ASSERT_EQ(got, want) << what << " at step " << step;
            ExpectSameFields(context, model.Context(), what + " at step " + std::to_string(step));
            if (HasFailure())
                return;
        }
    }
};

TEST_P(SHA1Fields, MatchTheByteLoopFromAnEmptyMessage) { RunRandomCalls(10, 0, 0); }

// The overflow falls in the middle of a call that crosses block borders.
TEST_P(SHA1Fields, MatchTheByteLoopNearTheLengthLimit) { RunRandomCalls(11, 0xFFFFFFFF, 0xFFFFFFFF - 8 * 700 + 1); }

// The low word wraps within the calls and carries into a high word far below its maximum: a
// carry lost on the whole-block path shows here, and not near the limit, where the high word is
// all ones and the byte loop takes over.
TEST_P(SHA1Fields, MatchTheByteLoopWhereTheLowWordWraps) { RunRandomCalls(13, 0x00000005, 0xFFFFFFFF - 8 * 700 + 1); }

// A bit count that is not whole bytes never lands on 0: the low word steps over it uncarried.
TEST_P(SHA1Fields, MatchTheByteLoopWithABitCountOfPartBytes) { RunRandomCalls(12, 0xFFFFFFFF, 0xFFFFF003); }

TEST_P(SHA1Fields, ResultClearsTheBlockAndTheLength)
{
    std::mt19937_64 rng(4);
    SHA1Context context = Garbage(rng);
    SHA1Reset(&context);
    const auto data = RandomBytes(rng, 150);
    SHA1Input(&context, data.data(), 150);
    SHA1Digest digest;
    ASSERT_EQ(SHA1Result(&context, digest.data()), shaSuccess);
    EXPECT_EQ(ToHex(context.Message_Block, 64), std::string(128, '0'));
    EXPECT_EQ(context.Length_Low, 0u);
    EXPECT_EQ(context.Length_High, 0u);
    EXPECT_EQ(context.Message_Block_Index, 0);
    EXPECT_EQ(context.Computed, 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(context.Intermediate_Hash[i], uint32_t(digest[4 * i]) << 24 | uint32_t(digest[4 * i + 1]) << 16 |
                                                    uint32_t(digest[4 * i + 2]) << 8 | digest[4 * i + 3]);
}

TEST_P(SHA1Fields, ResetKeepsTheOldBlockBytes)
{
    SHA1Context context;
    SHA1Reset(&context);
    const std::string message(100, 'q');
    SHA1Input(&context, Bytes(message), 100);  // one block processed, 36 bytes pending
    uint8_t before[64];
    std::memcpy(before, context.Message_Block, 64);
    ASSERT_EQ(SHA1Reset(&context), shaSuccess);
    EXPECT_EQ(ToHex(context.Message_Block, 64), ToHex(before, 64));
    EXPECT_EQ(context.Message_Block_Index, 0);
    EXPECT_EQ(DigestHex(context), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

QUARNEL_INSTANTIATE_FOR_ENGINES(SHA1Fields);

// ---- Codes and states ----

class SHA1States : public SHA1Engine {};

TEST_P(SHA1States, MissingPointersGiveShaNullAndChangeNothing)
{
    SHA1Context context;
    SHA1Reset(&context);
    SHA1Input(&context, Bytes("abc"), 3);
    const SHA1Context before = context;
    SHA1Digest digest{};

    EXPECT_EQ(SHA1Reset(nullptr), shaNull);
    EXPECT_EQ(SHA1Input(nullptr, Bytes("x"), 1), shaNull);
    EXPECT_EQ(SHA1Input(&context, nullptr, 1), shaNull);
    EXPECT_EQ(SHA1Result(nullptr, digest.data()), shaNull);
    EXPECT_EQ(SHA1Result(&context, nullptr), shaNull);
    // A length of 0 is success before anything else is looked at.
    EXPECT_EQ(SHA1Input(nullptr, nullptr, 0), shaSuccess);
    EXPECT_EQ(std::memcmp(&context, &before, sizeof context), 0) << "the context changed";
    EXPECT_EQ(DigestHex(context), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST_P(SHA1States, FinishedContextGivesTheSameDigestAndRefusesData)
{
    SHA1Context context;
    SHA1Reset(&context);
    SHA1Input(&context, Bytes("abc"), 3);
    EXPECT_EQ(DigestHex(context), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(DigestHex(context), "a9993e364706816aba3e25717850c26c9cd0d89d");  // twice in a row

    // Neither an empty call nor a missing message misuses it.
    EXPECT_EQ(SHA1Input(&context, Bytes("x"), 0), shaSuccess);
    EXPECT_EQ(SHA1Input(&context, nullptr, 1), shaNull);
    EXPECT_EQ(context.Computed, 1);
    EXPECT_EQ(context.Corrupted, 0);

    EXPECT_EQ(SHA1Input(&context, Bytes("x"), 1), shaStateError);
    EXPECT_EQ(context.Computed, 1);
    EXPECT_EQ(context.Corrupted, shaStateError);
    const SHA1Context misused = context;
    SHA1Digest digest;
    digest.fill(0xA5);
    EXPECT_EQ(SHA1Result(&context, digest.data()), shaStateError);
    EXPECT_EQ(SHA1Input(&context, Bytes("x"), 1), shaStateError);
    EXPECT_TRUE(std::all_of(digest.begin(), digest.end(), [](uint8_t b) { return b == 0xA5; })) << "output written";
    EXPECT_EQ(std::memcmp(&context, &misused, sizeof context), 0) << "the misused context changed";

    // Only SHA1Reset leaves the error.
    EXPECT_EQ(SHA1Reset(&context), shaSuccess);
    SHA1Input(&context, Bytes("abc"), 3);
    EXPECT_EQ(DigestHex(context), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// The largest message is 2^64 - 8 bits: the byte that brings the count to 2^64 is still stored,
// both length words then read 0 and the context is overflowed for good.
struct OverflowCase {
    const char* name;
    int32_t index;    // bytes already in the block
    uint32_t length;  // bytes offered in the call that overflows
};

constexpr OverflowCase kOverflowCases[] = {
    {"OneByte", 5, 1},
    {"ManyBytes", 5, 200},
    {"ByteCompletesTheBlock", 63, 10},
};

void PrintTo(const OverflowCase& c, std::ostream* os) { *os << c.name; }

class SHA1Overflow : public ::testing::TestWithParam<std::tuple<Engine, OverflowCase>>, protected EngineTest {
protected:
    void SetUp() override { Use(std::get<0>(GetParam())); }
    void TearDown() override { Restore(); }
};

TEST_P(SHA1Overflow, TakesTheLastByteThenStops)
{
    const OverflowCase& oc = std::get<1>(GetParam());
    std::mt19937_64 rng(5);
    SHA1Context context = Garbage(rng);
    SHA1Reset(&context);
    context.Length_High = 0xFFFFFFFF;
    context.Length_Low = 0xFFFFFFF8;
    context.Message_Block_Index = oc.index;
    const SHA1Context before = context;
    const auto data = RandomBytes(rng, oc.length);

    ASSERT_EQ(SHA1Input(&context, data.data(), oc.length), shaSuccess);
    EXPECT_EQ(context.Message_Block[oc.index], data[0]);
    EXPECT_EQ(context.Length_Low, 0u);
    EXPECT_EQ(context.Length_High, 0u);
    EXPECT_EQ(context.Corrupted, 1);
    EXPECT_EQ(context.Computed, 0);
    if (oc.index == 63) {
        EXPECT_EQ(context.Message_Block_Index, 0) << "the completed block was not processed";
        EXPECT_NE(std::memcmp(context.Intermediate_Hash, before.Intermediate_Hash, 20), 0);
    } else {
        EXPECT_EQ(context.Message_Block_Index, oc.index + 1);
        EXPECT_EQ(std::memcmp(context.Intermediate_Hash, before.Intermediate_Hash, 20), 0);
        EXPECT_EQ(context.Message_Block[oc.index + 1], before.Message_Block[oc.index + 1]);
    }

    // Sticky: neither more data nor SHA1Result touches the context or the output.
    const SHA1Context overflowed = context;
    EXPECT_EQ(SHA1Input(&context, data.data(), 1), 1);
    SHA1Digest digest;
    digest.fill(0x5A);
    EXPECT_EQ(SHA1Result(&context, digest.data()), 1);
    EXPECT_TRUE(std::all_of(digest.begin(), digest.end(), [](uint8_t b) { return b == 0x5A; }));
    EXPECT_EQ(std::memcmp(&context, &overflowed, sizeof context), 0) << "the overflowed context changed";
}

INSTANTIATE_TEST_SUITE_P(SHA1, SHA1Overflow,
                         ::testing::Combine(::testing::ValuesIn(kAllEngines), ::testing::ValuesIn(kOverflowCases)),
                         [](const ::testing::TestParamInfo<SHA1Overflow::ParamType>& info) {
                             return std::string(quarnel::sha1::Choice::Name(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

QUARNEL_INSTANTIATE_FOR_ENGINES(SHA1States);

// ---- The choice of engine ----

TEST(SHA1Engines, PortableAlwaysRunsAndTheDefaultIsTheFastestAvailable)
{
    using quarnel::sha1::Choice;
    EXPECT_TRUE(Choice::Available(Engine::Portable));
    Engine best = Engine::Portable;
    for (Engine e : kAllEngines)
        if (Choice::Available(e))
            best = e;
    // Other tests put their choice back, so the active engine is still the automatic one.
    EXPECT_EQ(Choice::Active(), best);
    for (Engine e : kAllEngines)
        if (!Choice::Available(e)) {
            quarnel::sha1::Scoped forced(e);
            EXPECT_FALSE(forced.ok());
            EXPECT_EQ(Choice::Active(), best);
        }
}

// The builds that look for faults (sanitizers, fuzzers, Debug) check what InputWhole takes for
// granted: a context the functions never leave, its block index at 64, stops there instead of
// writing past the block.
TEST(SHA1Assertions, ABrokenContextStopsWhereAssertionsAreLive)
{
    if (!QUARNEL_ASSERTIONS_LIVE)
        GTEST_SKIP() << "assertions are off in this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SHA1Context context;
    SHA1Reset(&context);
    context.Message_Block_Index = 64;
    const uint8_t data[8] = {};
    EXPECT_DEATH(SHA1Input(&context, data, sizeof data), "assertion failed: context->Message_Block_Index");
}

}  // namespace
