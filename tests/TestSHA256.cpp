// SHA-256: known answers, NIST's vector files, OpenSSL as the oracle, and the context's fields
// against a byte-at-a-time model. Every test runs once per block engine; engines this machine
// cannot run are skipped (the SHA-NI one runs under an emulator, see tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "digest/SHA256.h"
#include "digest/internal/SHA256Blocks.h"
#include "tests/Support.h"

using quarnel::sha256::Engine;
using quarnel::sha256::Engines;
using testing_support::FromHex;
using testing_support::OpenSslSHA256;
using testing_support::RandomBytes;
using testing_support::ToHex;

// Test listings show the engine by name rather than as bytes.
namespace quarnel::sha256 {
// gtest finds this overload by argument-dependent lookup, so it has to sit in Engine's own
// namespace; without it, failure messages print an engine as raw bytes.
void PrintTo(Engine e, std::ostream* os) { *os << Engines::Name(e); }
}  // namespace quarnel::sha256

namespace {

// ---- Helpers ----

const uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Finishes the context with SHA256Result and returns the digest as hex. It takes the context by
// non-const reference because finishing changes it. It uses EXPECT rather than ASSERT because
// gtest's ASSERT macros only work in functions returning void.
std::string DigestHex(SHA256Context& context)
{
    // Zero-filled, so a failed SHA256Result still gives a defined string to compare, rather than
    // indeterminate bytes.
    SHA256Digest digest{};
    EXPECT_EQ(SHA256Result(&context, digest.data()), shaSuccess);
    return ToHex(digest.data(), digest.size());
}

// One-shot hash: a fresh context, a single SHA256Input call, then DigestHex. The size is narrowed
// to uint32_t, and every caller here passes at most a million bytes.
std::string SHA256Hex(const uint8_t* data, size_t size)
{
    SHA256Context context;
    SHA256Reset(&context);
    EXPECT_EQ(SHA256Input(&context, data, static_cast<uint32_t>(size)), shaSuccess);
    return DigestHex(context);
}

std::string SHA256Hex(const std::vector<uint8_t>& data) { return SHA256Hex(data.data(), data.size()); }

// Runs the test body with one engine forced, and puts the previous choice back afterwards.
class EngineTest {
protected:
    // Called from SetUp. GTEST_SKIP only returns from this helper, but because SetUp then returns
    // with the skip recorded, gtest does not run the test body. The ASSERT afterwards checks that
    // forcing the engine actually took effect.
    void Use(Engine e)
    {
        // emplace builds the Scoped in place. ok() reporting false is treated as the engine being
        // unable to run on this machine.
        forced_.emplace(e);
        if (!forced_->ok())
            GTEST_SKIP() << Engines::Name(e) << " cannot run on this machine";
        ASSERT_EQ(quarnel::sha256::Choice::Active(), e);
    }
    // Destroying the Scoped is what puts the previous engine choice back, so TearDown must call
    // this even for skipped tests.
    void Restore() { forced_.reset(); }

private:
    // Kept in an optional so that the Scoped can be created in SetUp, once the parameter is known,
    // and ended in TearDown rather than when the fixture is destroyed.
    std::optional<quarnel::sha256::Scoped> forced_;
};

// Fixture for suites parameterised by the engine alone; every test in it runs with GetParam()
// forced.
class SHA256Engine : public ::testing::TestWithParam<Engine>, protected EngineTest {
protected:
    void SetUp() override { Use(GetParam()); }
    void TearDown() override { Restore(); }
};

// Gives each instantiated test the engine's name as its suffix instead of a running index.
std::string EngineParamName(const ::testing::TestParamInfo<Engine>& info) { return Engines::Name(info.param); }

// Instantiates a suite once per entry of Engines::kAll, under the prefix SHA256.
#define QUARNEL_INSTANTIATE_FOR_ENGINES(Suite) \
    INSTANTIATE_TEST_SUITE_P(SHA256, Suite, ::testing::ValuesIn(Engines::kAll), EngineParamName)

// ---- Known answers ----

struct Vector {
    // Shown in test listings through the PrintTo below and used in the generated test names.
    const char* name;
    // Fed unchanged on each repeat; for WholeBlocks it is exactly 64 bytes, so every call ends on
    // a block border.
    std::string_view message;
    int repeat;  // the message is fed this many times, one call each
    // Expected digest as lowercase hex, compared as a string against DigestHex.
    std::string_view digest;
};

// FIPS 180-4's examples, and a message that ends exactly on a block border.
constexpr Vector kFips[] = {
    {"Empty", "", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"Abc", "abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"MillionA", "a", 1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {"WholeBlocks", "0123456701234567012345670123456701234567012345670123456701234567", 10,
     "594847328451bdfa85056225462cc1d867d877fb388df0ce35f25ab5562bfbb5"},
};

// Prints only the vector's name, so a listing does not dump a million-byte description.
void PrintTo(const Vector& v, std::ostream* os) { *os << v.name; }

// Parameterised by engine and vector together; SetUp forces the engine from the first element of
// the tuple.
class SHA256Fips : public ::testing::TestWithParam<std::tuple<Engine, Vector>>, protected EngineTest {
protected:
    void SetUp() override { Use(std::get<0>(GetParam())); }
    void TearDown() override { Restore(); }
};

// Checks each vector twice: once fed piece by piece, then, when it repeats, in a single call.
TEST_P(SHA256Fips, GivesThePublishedDigest)
{
    const Vector& v = std::get<1>(GetParam());
    SHA256Context context;
    ASSERT_EQ(SHA256Reset(&context), shaSuccess);
    // For MillionA this makes a million one-byte calls, which exercises buffering a partial block
    // across calls; for WholeBlocks each call delivers a full block.
    for (int i = 0; i < v.repeat; ++i)
        ASSERT_EQ(SHA256Input(&context, Bytes(v.message), static_cast<uint32_t>(v.message.size())), shaSuccess);
    EXPECT_EQ(DigestHex(context), v.digest);

    // The same message in one call, where it was fed in pieces.
    if (v.repeat > 1) {
        // For MillionA this builds 1,000,000 'a' bytes that go into one SHA256Input call, covering
        // runs of many blocks at once.
        std::string whole;
        for (int i = 0; i < v.repeat; ++i)
            whole += v.message;
        // The second path must reach the same digest as the piecewise feeding above.
        EXPECT_EQ(SHA256Hex(Bytes(whole), whole.size()), v.digest);
    }
}

INSTANTIATE_TEST_SUITE_P(SHA256, SHA256Fips,
                         ::testing::Combine(::testing::ValuesIn(Engines::kAll), ::testing::ValuesIn(kFips)),
                         [](const ::testing::TestParamInfo<SHA256Fips::ParamType>& info) {
                             // Names come out as the engine's name, an underscore and the vector's
                             // name.
                             return std::string(Engines::Name(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

// Runs the NIST response files through SHA256Hex, once per engine.
class SHA256Nist : public SHA256Engine {
protected:
    // Checks every Len/Msg/MD record of the file; returns how many there were.
    static int CheckMessages(const std::string& file)
    {
        int checked = 0;
        // The path is relative to the vector directory. Records without a Len field, such as the
        // file's header, are skipped.
        for (const auto& record : testing_support::ReadVectorFile("hashes/SHA2/" + file)) {
            if (!record.contains("Len"))
                continue;
            // Len is a count of bits, while MessageOf yields whole bytes, so a length that is not
            // a multiple of 8 could not be represented by this API.
            EXPECT_EQ(std::stoul(record.at("Len")) % 8, 0u) << "bit-oriented record in " << file;
            EXPECT_EQ(SHA256Hex(testing_support::MessageOf(record)), record.at("MD"))
                << file << ", Len = " << record.at("Len");
            // The count is returned so that callers can detect a missing or truncated file, which
            // would otherwise pass with zero checks.
            ++checked;
        }
        return checked;
    }
};

// A missing file yields 0 records and fails here rather than passing silently.
TEST_P(SHA256Nist, ShortMessages) { EXPECT_EQ(CheckMessages("SHA256ShortMsg.rsp"), 65); }

TEST_P(SHA256Nist, LongMessages) { EXPECT_EQ(CheckMessages("SHA256LongMsg.rsp"), 64); }

// Each checkpoint is the last of 1000 digests, each of the three before it concatenated.
TEST_P(SHA256Nist, MonteCarlo)
{
    // The first record carries Seed; each later record is one checkpoint with COUNT and MD.
    const auto records = testing_support::ReadVectorFile("hashes/SHA2/SHA256Monte.rsp");
    // An empty list means the file was not read at all.
    ASSERT_FALSE(records.empty()) << "SHA256Monte.rsp not found under " << QUARNEL_VECTORS_DIR;
    ASSERT_TRUE(records[0].contains("Seed"));
    std::vector<uint8_t> seed = FromHex(records[0].at("Seed"));
    int checkpoints = 0;
    for (size_t i = 1; i < records.size(); ++i) {
        // A sliding window of the last three digests; every checkpoint starts it as three copies
        // of its seed.
        std::array<std::vector<uint8_t>, 3> md = {seed, seed, seed};
        // j runs from 3 to 1002, which is 1000 digests per checkpoint.
        for (int j = 3; j < 1003; ++j) {
            // The message is md[0], md[1] and md[2] concatenated, 96 bytes once the window holds
            // digests.
            std::vector<uint8_t> message;
            for (const auto& m : md)
                message.insert(message.end(), m.begin(), m.end());
            SHA256Context context;
            SHA256Reset(&context);
            SHA256Input(&context, message.data(), static_cast<uint32_t>(message.size()));
            std::vector<uint8_t> next(32);
            ASSERT_EQ(SHA256Result(&context, next.data()), shaSuccess);
            // Drops the oldest digest and appends the new one, so md[2] is always the latest.
            md = {md[1], md[2], next};
        }
        // The checkpoint's final digest becomes the seed of the next checkpoint, so a single wrong
        // digest makes every later checkpoint fail.
        seed = md[2];
        ASSERT_EQ(ToHex(seed.data(), seed.size()), records[i].at("MD")) << "COUNT = " << records[i].at("COUNT");
        ++checkpoints;
    }
    // The file is expected to hold 100 checkpoints after its seed record.
    EXPECT_EQ(checkpoints, 100);
}

QUARNEL_INSTANTIATE_FOR_ENGINES(SHA256Nist);

// ---- Against OpenSSL ----

class SHA256Oracle : public SHA256Engine {};

// Every length over the first blocks: the padding takes one more block up to 55 bytes past a
// border and two from 56 to 63; 64 ends with a block of padding alone.
TEST_P(SHA256Oracle, LengthsAroundBlockAndPaddingBorders)
{
    // A fixed seed keeps the data, and therefore any failing length, the same on every run.
    std::mt19937_64 rng(1);
    // 400 bytes covers six full blocks and part of a seventh. Each prefix length from 0 to 400 is
    // hashed separately, so every padding case occurs several times.
    const auto data = RandomBytes(rng, 400);
    for (size_t n = 0; n <= data.size(); ++n)
        ASSERT_EQ(SHA256Hex(data.data(), n), OpenSslSHA256(data.data(), n)) << "length " << n;
}

// Random pieces, empty calls between them, and a copy of the context taken half-way: the
// context is a plain value, so the copy finishes as the digest of the prefix.
TEST_P(SHA256Oracle, RandomSplitsAndCopies)
{
    // Each round draws a size, its data, a copy point and piece sizes from this one generator.
    std::mt19937_64 rng(2);
    for (int round = 0; round < 300; ++round) {
        // One round in ten is large, up to 300000 bytes; the rest stay under 3000.
        const size_t size = round % 10 == 0 ? rng() % 300000 : rng() % 3000;
        const auto data = RandomBytes(rng, size);
        SHA256Context context;
        SHA256Reset(&context);
        // The copy point lies in 0 to size-1. When size is 0 the loop never runs, so no copy is
        // taken and the test checks only the empty digest.
        const size_t copyAt = size == 0 ? 0 : rng() % size;
        bool copied = false;
        size_t fed = 0;
        while (fed < size) {
            // The copy is taken at the first piece border at or beyond copyAt, so the prefix
            // compared is fed bytes long, which may exceed copyAt.
            if (!copied && fed >= copyAt) {
                // Only the copy is finished; the original keeps absorbing data, showing that
                // finishing a copy does not disturb the original.
                SHA256Context copy = context;
                ASSERT_EQ(DigestHex(copy), OpenSslSHA256(data.data(), fed)) << "prefix of " << fed;
                copied = true;
            }
            // An empty call with a valid pointer before each piece must return shaSuccess and
            // leave no trace in the final digest.
            ASSERT_EQ(SHA256Input(&context, data.data() + fed, 0), shaSuccess);
            // Mostly short pieces, sometimes several blocks at once.
            const size_t most = rng() % 4 == 0 ? 1000 : 70;
            // A piece may be 0 bytes, and min stops the last piece at the end of the data. For
            // example, with 10 bytes left and a draw of 70, only 10 are fed.
            const size_t piece = std::min<size_t>(size - fed, rng() % (most + 1));
            ASSERT_EQ(SHA256Input(&context, data.data() + fed, static_cast<uint32_t>(piece)), shaSuccess);
            fed += piece;
        }
        ASSERT_EQ(DigestHex(context), OpenSslSHA256(data.data(), size)) << "size " << size << ", round " << round;
    }
}

// The engine's block function alone, over runs of 0 to 9 blocks at unaligned addresses from
// random chaining words, against the portable one.
TEST_P(SHA256Oracle, BlockFunctionMatchesPortable)
{
    std::mt19937_64 rng(3);
    // Nine blocks plus 3 bytes, so that the run can start at offset 3, an address not aligned to a
    // word.
    const auto data = RandomBytes(rng, 64 * 9 + 3);
    // blocks = 0 checks that an empty run leaves the chaining words untouched.
    for (size_t blocks = 0; blocks <= 9; ++blocks) {
        uint32_t expected[8], actual[8];
        // Both sides start from the same random chaining words rather than the standard initial
        // ones.
        for (int i = 0; i < 8; ++i)
            expected[i] = actual[i] = static_cast<uint32_t>(rng());
        quarnel::sha256::CompressBlocksPortable(expected, data.data() + 3, blocks);
        // ActiveBlocks() yields the block function of whichever engine the fixture forced.
        quarnel::sha256::ActiveBlocks()(actual, data.data() + 3, blocks);
        EXPECT_EQ(std::vector<uint32_t>(actual, actual + 8), std::vector<uint32_t>(expected, expected + 8))
            << blocks << " blocks";
    }
}

QUARNEL_INSTANTIATE_FOR_ENGINES(SHA256Oracle);

// ---- The context's fields ----

// The reference design written out plainly: one byte at a time, FIPS 180-4's 64-word schedule.
class Model {
public:
    // Starts from a copy of the given context, including any lengths the caller set and any stale
    // bytes in the block.
    explicit Model(const SHA256Context& start) : c_(start) {}
    const SHA256Context& Context() const { return c_; }

    // Message_Block is deliberately left as it was; ResetKeepsTheOldBlockBytes expects the
    // implementation to behave the same way.
    int Reset()
    {
        c_.Length_Low = c_.Length_High = 0;
        c_.Message_Block_Index = 0;
        const uint32_t h[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                               0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
        std::copy(h, h + 8, c_.Intermediate_Hash);
        c_.Computed = c_.Corrupted = 0;
        return shaSuccess;
    }

    // The checks run in a fixed order. A zero length succeeds before anything else, then a null
    // message gives shaNull, then a finished context is marked and refused, then an earlier error
    // is returned. A finished context that already holds an error therefore gets shaStateError
    // again.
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
        // The loop stops after the byte that sets Corrupted, so that byte is stored and counted.
        // The call still returns shaSuccess, and later calls report the error.
        while (length-- != 0 && c_.Corrupted == 0) {
            c_.Message_Block[c_.Message_Block_Index++] = *message++;
            // The length is counted in bits, 8 per byte. The low word reaches exactly 0 only when
            // it was a multiple of 8. For example 0xFFFFFFF8 + 8 = 0 carries, while 0xFFFFFFFB + 8
            // = 3 does not.
            c_.Length_Low += 8;
            if (c_.Length_Low == 0) {
                c_.Length_High++;
                if (c_.Length_High == 0)
                    c_.Corrupted = 1;
            }
            // A block just completed is compressed even in the call that overflows; ProcessBlock
            // resets the index to 0.
            if (c_.Message_Block_Index == 64)
                ProcessBlock();
        }
        return shaSuccess;
    }

    // The null check comes before the error check, so a null output gives shaNull even on a
    // corrupted context. Once Computed is set, later calls only re-emit the stored hash words.
    int Result(uint8_t* digest)
    {
        if (digest == nullptr)
            return shaNull;
        if (c_.Corrupted != 0)
            return c_.Corrupted;
        if (c_.Computed == 0) {
            Pad();
            // After padding, the block and the length are wiped, so only Intermediate_Hash keeps
            // anything about the message.
            std::fill(std::begin(c_.Message_Block), std::end(c_.Message_Block), 0);
            c_.Length_Low = c_.Length_High = 0;
            c_.Computed = 1;
        }
        // Big-endian output: byte i is byte i % 4, counted from the top, of word i / 4. For
        // example, i = 5 takes word 1 shifted right by 16.
        for (int i = 0; i < 32; ++i)
            digest[i] = static_cast<uint8_t>(c_.Intermediate_Hash[i / 4] >> (8 * (3 - i % 4)));
        return shaSuccess;
    }

private:
    // Callers pass n between 2 and 25, so neither shift reaches 32.
    static uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

    // Compresses the 64 buffered bytes into Intermediate_Hash and empties the buffer by resetting
    // the index.
    void ProcessBlock()
    {
        static const uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        uint32_t w[64];
        // Loads the first 16 schedule words big-endian from the block.
        for (int t = 0; t < 16; ++t)
            w[t] = uint32_t(c_.Message_Block[4 * t]) << 24 | uint32_t(c_.Message_Block[4 * t + 1]) << 16 |
                   uint32_t(c_.Message_Block[4 * t + 2]) << 8 | c_.Message_Block[4 * t + 3];
        // Each later schedule word mixes the words at t-2, t-7, t-15 and t-16.
        for (int t = 16; t < 64; ++t) {
            const uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = s1 + w[t - 7] + s0 + w[t - 16];
        }
        uint32_t a = c_.Intermediate_Hash[0], b = c_.Intermediate_Hash[1], c = c_.Intermediate_Hash[2],
                 d = c_.Intermediate_Hash[3], e = c_.Intermediate_Hash[4], f = c_.Intermediate_Hash[5],
                 g = c_.Intermediate_Hash[6], h = c_.Intermediate_Hash[7];
        // Each round computes t1 and t2 from the working variables, then shifts a through h down
        // by one place.
        for (int t = 0; t < 64; ++t) {
            const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[t] + w[t];
            const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        const uint32_t v[8] = {a, b, c, d, e, f, g, h};
        // The block's result is added word by word to the chaining value, wrapping modulo 2^32.
        for (int i = 0; i < 8; ++i)
            c_.Intermediate_Hash[i] += v[i];
        // Both Input and Pad rely on this reset to begin the next block at byte 0.
        c_.Message_Block_Index = 0;
    }

    // The 0x80 byte goes first. If the index then exceeds 56, the 8-byte length no longer fits, so
    // that block is zero-filled and compressed, and the length goes in a fresh one. With 55 bytes
    // pending, the index goes to 56 and one block suffices; with 56 pending, it goes to 57 and
    // padding takes two blocks.
    void Pad()
    {
        auto& m = c_.Message_Block;
        m[c_.Message_Block_Index++] = 0x80;
        if (c_.Message_Block_Index > 56) {
            while (c_.Message_Block_Index < 64)
                m[c_.Message_Block_Index++] = 0;
            ProcessBlock();
        }
        while (c_.Message_Block_Index < 56)
            m[c_.Message_Block_Index++] = 0;
        // The 64-bit bit count is written big-endian: the high word fills bytes 56 to 59 and the
        // low word bytes 60 to 63.
        for (int i = 0; i < 4; ++i) {
            m[56 + i] = static_cast<uint8_t>(c_.Length_High >> (24 - 8 * i));
            m[60 + i] = static_cast<uint8_t>(c_.Length_Low >> (24 - 8 * i));
        }
        ProcessBlock();
    }

    SHA256Context c_;
};

// Field by field, so that a failure names the field.
void ExpectSameFields(const SHA256Context& actual, const SHA256Context& expected, const std::string& where)
{
    // Labels every failure below with the step that led to it.
    SCOPED_TRACE(where);
    EXPECT_EQ(std::vector<uint32_t>(actual.Intermediate_Hash, actual.Intermediate_Hash + 8),
              std::vector<uint32_t>(expected.Intermediate_Hash, expected.Intermediate_Hash + 8));
    EXPECT_EQ(actual.Length_Low, expected.Length_Low);
    EXPECT_EQ(actual.Length_High, expected.Length_High);
    EXPECT_EQ(actual.Message_Block_Index, expected.Message_Block_Index);
    // All 64 block bytes are compared, including stale ones past the index, so the implementation
    // must leave unused bytes exactly as the model does.
    EXPECT_EQ(ToHex(actual.Message_Block, 64), ToHex(expected.Message_Block, 64));
    EXPECT_EQ(actual.Computed, expected.Computed);
    EXPECT_EQ(actual.Corrupted, expected.Corrupted);
}

// Fills a context with random bytes, so that a field the implementation fails to set shows up as a
// mismatch instead of happening to be zero.
SHA256Context Garbage(std::mt19937_64& rng)
{
    SHA256Context context;
    const auto bytes = RandomBytes(rng, sizeof context);
    std::memcpy(&context, bytes.data(), sizeof context);
    return context;
}

class SHA256Fields : public SHA256Engine {
protected:
    // Random calls of every kind on the context and on the model, compared after each one.
    // The starting bit count decides where the low word wraps and where the length overflows.
    static void RunRandomCalls(uint64_t seed, uint32_t lengthHigh, uint32_t lengthLow)
    {
        std::mt19937_64 rng(seed);
        const auto data = RandomBytes(rng, 5000);
        // The garbage survives Reset in Message_Block; the model copies the context after Reset,
        // so both start with the same stale bytes.
        SHA256Context context = Garbage(rng);
        SHA256Reset(&context);
        context.Length_High = lengthHigh;
        context.Length_Low = lengthLow;
        Model model(context);
        for (int step = 0; step < 400; ++step) {
            // Call kinds by share: 80% input, 8% result, 4% input with a null message, 3% result
            // with a null output, 5% reset.
            const int kind = static_cast<int>(rng() % 100);
            std::string what;
            int got = 0, want = 0;
            if (kind < 80) {
                // One call in three feeds 0 to 3 bytes, the rest up to 299. The start offset stays
                // under 4000, so a read ends before byte 4299 of the 5000.
                const uint32_t length =
                    rng() % 3 == 0 ? static_cast<uint32_t>(rng() % 4) : static_cast<uint32_t>(rng() % 300);
                const uint8_t* message = data.data() + rng() % 4000;
                what = "SHA256Input of " + std::to_string(length);
                got = SHA256Input(&context, message, length);
                want = model.Input(message, length);
            } else if (kind < 88) {
                std::array<uint8_t, 32> out1{}, out2{};
                what = "SHA256Result";
                got = SHA256Result(&context, out1.data());
                want = model.Result(out2.data());
                EXPECT_EQ(ToHex(out1.data(), 32), ToHex(out2.data(), 32)) << what << " at step " << step;
            } else if (kind < 92) {
                what = "SHA256Input without a message";
                got = SHA256Input(&context, nullptr, 5);
                want = model.Input(nullptr, 5);
            } else if (kind < 95) {
                what = "SHA256Result without an output";
                got = SHA256Result(&context, nullptr);
                want = model.Result(nullptr);
            } else {
                what = "SHA256Reset";
                got = SHA256Reset(&context);
                want = model.Reset();
                // Back near the edge, so that the wrap or the overflow can come round again.
                context.Length_High = lengthHigh;
                context.Length_Low = lengthLow;
                model = Model(context);
            }
            // A differing return code stops the run at once; differing fields are all reported
            // first, and then HasFailure ends the run so that one divergence does not cascade
            // through 400 steps.
            ASSERT_EQ(got, want) << what << " at step " << step;
            ExpectSameFields(context, model.Context(), what + " at step " + std::to_string(step));
            if (HasFailure())
                return;
        }
    }
};

// Starts from a zero count, so neither the wrap nor the overflow is reached in these 400 steps.
TEST_P(SHA256Fields, MatchTheByteLoopFromAnEmptyMessage) { RunRandomCalls(10, 0, 0); }

// The low word wraps in the middle of a call and carries into a high word far from its limit.
TEST_P(SHA256Fields, MatchTheByteLoopAcrossTheLowWordWrap) { RunRandomCalls(13, 7, 0xFFFFFFFF - 8 * 700 + 1); }

// The overflow falls in the middle of a call that crosses block borders.
TEST_P(SHA256Fields, MatchTheByteLoopNearTheLengthLimit) { RunRandomCalls(11, 0xFFFFFFFF, 0xFFFFFFFF - 8 * 700 + 1); }

// A bit count that is not whole bytes never lands on 0: the low word steps over it uncarried.
TEST_P(SHA256Fields, MatchTheByteLoopWithABitCountOfPartBytes) { RunRandomCalls(12, 0xFFFFFFFF, 0xFFFFF003); }

// 150 bytes are two blocks plus 22 pending, so padding runs on a partial block.
TEST_P(SHA256Fields, ResultClearsTheBlockAndTheLength)
{
    std::mt19937_64 rng(4);
    SHA256Context context = Garbage(rng);
    SHA256Reset(&context);
    const auto data = RandomBytes(rng, 150);
    SHA256Input(&context, data.data(), 150);
    SHA256Digest digest;
    ASSERT_EQ(SHA256Result(&context, digest.data()), shaSuccess);
    EXPECT_EQ(ToHex(context.Message_Block, 64), std::string(128, '0'));
    EXPECT_EQ(context.Length_Low, 0u);
    EXPECT_EQ(context.Length_High, 0u);
    EXPECT_EQ(context.Message_Block_Index, 0);
    EXPECT_EQ(context.Computed, 1);
    // After finishing, each hash word must equal the matching four digest bytes read big-endian.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(context.Intermediate_Hash[i], uint32_t(digest[4 * i]) << 24 | uint32_t(digest[4 * i + 1]) << 16 |
                                                    uint32_t(digest[4 * i + 2]) << 8 | digest[4 * i + 3]);
}

TEST_P(SHA256Fields, ResetKeepsTheOldBlockBytes)
{
    SHA256Context context;
    SHA256Reset(&context);
    const std::string message(100, 'q');
    SHA256Input(&context, Bytes(message), 100);  // one block processed, 36 bytes pending
    uint8_t before[64];
    std::memcpy(before, context.Message_Block, 64);
    ASSERT_EQ(SHA256Reset(&context), shaSuccess);
    EXPECT_EQ(ToHex(context.Message_Block, 64), ToHex(before, 64));
    EXPECT_EQ(context.Message_Block_Index, 0);
    // Reset alone is enough for the empty digest: Pad overwrites all 64 block bytes, so the stale
    // ones never reach the hash.
    EXPECT_EQ(DigestHex(context), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

QUARNEL_INSTANTIATE_FOR_ENGINES(SHA256Fields);

// ---- Codes and states ----

constexpr std::string_view kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

class SHA256States : public SHA256Engine {};

// Every null pointer is refused with shaNull and leaves the context byte for byte as before.
TEST_P(SHA256States, MissingPointersGiveShaNullAndChangeNothing)
{
    SHA256Context context;
    SHA256Reset(&context);
    SHA256Input(&context, Bytes("abc"), 3);
    // A byte copy taken before the calls, so that memcmp can detect any write at all.
    const SHA256Context before = context;
    SHA256Digest digest{};

    EXPECT_EQ(SHA256Reset(nullptr), shaNull);
    EXPECT_EQ(SHA256Input(nullptr, Bytes("x"), 1), shaNull);
    EXPECT_EQ(SHA256Input(&context, nullptr, 1), shaNull);
    EXPECT_EQ(SHA256Result(nullptr, digest.data()), shaNull);
    EXPECT_EQ(SHA256Result(&context, nullptr), shaNull);
    // A length of 0 is success before anything else is looked at.
    EXPECT_EQ(SHA256Input(nullptr, nullptr, 0), shaSuccess);
    EXPECT_EQ(std::memcmp(&context, &before, sizeof context), 0) << "the context changed";
    EXPECT_EQ(DigestHex(context), kAbc);
}

// A finished context repeats its digest. Real data then turns it into a sticky shaStateError,
// which only SHA256Reset clears.
TEST_P(SHA256States, FinishedContextGivesTheSameDigestAndRefusesData)
{
    SHA256Context context;
    SHA256Reset(&context);
    SHA256Input(&context, Bytes("abc"), 3);
    EXPECT_EQ(DigestHex(context), kAbc);
    EXPECT_EQ(DigestHex(context), kAbc);  // twice in a row

    // Neither an empty call nor a missing message misuses it.
    EXPECT_EQ(SHA256Input(&context, Bytes("x"), 0), shaSuccess);
    EXPECT_EQ(SHA256Input(&context, nullptr, 1), shaNull);
    EXPECT_EQ(context.Computed, 1);
    EXPECT_EQ(context.Corrupted, 0);

    // Real data after finishing sets Corrupted to shaStateError, as in the model.
    EXPECT_EQ(SHA256Input(&context, Bytes("x"), 1), shaStateError);
    EXPECT_EQ(context.Computed, 1);
    EXPECT_EQ(context.Corrupted, shaStateError);
    const SHA256Context misused = context;
    SHA256Digest digest;
    digest.fill(0xA5);
    // A context in error reports the code without writing the output, which is checked by the
    // untouched 0xA5 fill.
    EXPECT_EQ(SHA256Result(&context, digest.data()), shaStateError);
    EXPECT_EQ(SHA256Input(&context, Bytes("x"), 1), shaStateError);
    EXPECT_TRUE(std::all_of(digest.begin(), digest.end(), [](uint8_t b) { return b == 0xA5; })) << "output written";
    EXPECT_EQ(std::memcmp(&context, &misused, sizeof context), 0) << "the misused context changed";

    // Only SHA256Reset leaves the error.
    EXPECT_EQ(SHA256Reset(&context), shaSuccess);
    SHA256Input(&context, Bytes("abc"), 3);
    EXPECT_EQ(DigestHex(context), kAbc);
}

QUARNEL_INSTANTIATE_FOR_ENGINES(SHA256States);

// The largest message is 2^64 - 8 bits: the byte that brings the count to 2^64 is still stored,
// both length words then read 0 and the context is overflowed for good.
struct OverflowCase {
    const char* name;
    // Set directly in the context. For "ByteCompletesTheBlock", the single stored byte fills the
    // block.
    int32_t index;    // bytes already in the block
    // For "ManyBytes", only the first of 200 bytes may be taken.
    uint32_t length;  // bytes offered in the call that overflows
};

constexpr OverflowCase kOverflowCases[] = {
    {"OneByte", 5, 1},
    {"ManyBytes", 5, 200},
    {"ByteCompletesTheBlock", 63, 10},
};

void PrintTo(const OverflowCase& c, std::ostream* os) { *os << c.name; }

// Parameterised by engine and case together; SetUp forces the engine from the first element of the
// tuple.
class SHA256Overflow : public ::testing::TestWithParam<std::tuple<Engine, OverflowCase>>, protected EngineTest {
protected:
    void SetUp() override { Use(std::get<0>(GetParam())); }
    void TearDown() override { Restore(); }
};

TEST_P(SHA256Overflow, TakesTheLastByteThenStops)
{
    const OverflowCase& oc = std::get<1>(GetParam());
    std::mt19937_64 rng(5);
    // Garbage leaves random stale bytes in the block, so a byte written past the index is
    // detectable.
    SHA256Context context = Garbage(rng);
    SHA256Reset(&context);
    // 2^64 - 8 bits already counted: one more byte wraps the low word, carries, and wraps the high
    // word as well.
    context.Length_High = 0xFFFFFFFF;
    context.Length_Low = 0xFFFFFFF8;
    context.Message_Block_Index = oc.index;
    const SHA256Context before = context;
    const auto data = RandomBytes(rng, oc.length);

    ASSERT_EQ(SHA256Input(&context, data.data(), oc.length), shaSuccess);
    EXPECT_EQ(context.Message_Block[oc.index], data[0]);
    EXPECT_EQ(context.Length_Low, 0u);
    EXPECT_EQ(context.Length_High, 0u);
    EXPECT_EQ(context.Corrupted, 1);
    EXPECT_EQ(context.Computed, 0);
    // At index 63 the stored byte completes the block, so it is compressed before the input stops.
    if (oc.index == 63) {
        EXPECT_EQ(context.Message_Block_Index, 0) << "the completed block was not processed";
        EXPECT_NE(std::memcmp(context.Intermediate_Hash, before.Intermediate_Hash, 32), 0);
    } else {
        EXPECT_EQ(context.Message_Block_Index, oc.index + 1);
        EXPECT_EQ(std::memcmp(context.Intermediate_Hash, before.Intermediate_Hash, 32), 0);
        // The byte after the stored one still holds its stale value, which proves that only one
        // byte was taken.
        EXPECT_EQ(context.Message_Block[oc.index + 1], before.Message_Block[oc.index + 1]);
    }

    // Sticky: neither more data nor SHA256Result touches the context or the output.
    const SHA256Context overflowed = context;
    // A corrupted context returns its Corrupted value, 1 here, rather than a named code.
    EXPECT_EQ(SHA256Input(&context, data.data(), 1), 1);
    SHA256Digest digest;
    digest.fill(0x5A);
    EXPECT_EQ(SHA256Result(&context, digest.data()), 1);
    EXPECT_TRUE(std::all_of(digest.begin(), digest.end(), [](uint8_t b) { return b == 0x5A; }));
    EXPECT_EQ(std::memcmp(&context, &overflowed, sizeof context), 0) << "the overflowed context changed";
}

INSTANTIATE_TEST_SUITE_P(SHA256, SHA256Overflow,
                         ::testing::Combine(::testing::ValuesIn(Engines::kAll), ::testing::ValuesIn(kOverflowCases)),
                         [](const ::testing::TestParamInfo<SHA256Overflow::ParamType>& info) {
                             // Names come out as the engine's name, an underscore and the case's
                             // name.
                             return std::string(Engines::Name(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

// ---- The choice of engine ----

TEST(SHA256Engines, PortableAlwaysRunsAndTheDefaultIsTheFastestAvailable)
{
    using quarnel::sha256::Choice;
    // Runs without a fixture, so it sees the automatic engine choice.
    EXPECT_TRUE(Choice::Available(Engine::Portable));
    // Other tests put their choice back, so the active engine is still the automatic one.
    EXPECT_EQ(Choice::Active(), Choice::Fastest());
    // ShaNi is available exactly when the CPU flag reports the instruction set.
    EXPECT_EQ(Choice::Available(Engine::ShaNi), quarnel::cpu::Get().shaNi);
    // An engine that cannot run must be refused by Select and must leave the active choice where
    // it was.
    for (Engine e : Engines::kAll)
        if (!Choice::Available(e)) {
            EXPECT_FALSE(Choice::Select(e));
            EXPECT_EQ(Choice::Active(), Choice::Fastest());
        }
}

}  // namespace
