#include <gtest/gtest.h>

#include <string>

#include "digest/SHA1.h"
#include "tests/Support.h"

using testing_support::ToHex;

namespace {

std::string SHA1Hex(std::string_view Message)
{
    SHA1Context context;
    SHA1Reset(&context);
    SHA1Input(&context, reinterpret_cast<const uint8_t*>(Message.data()), static_cast<uint32_t>(Message.size()));
    SHA1Digest digest;
    EXPECT_EQ(SHA1Result(&context, digest.data()), shaSuccess);
    return ToHex(digest.data(), digest.size());
}

struct Vector {
    std::string_view message, digest;
};

// FIPS 180-1 and RFC 3174.
constexpr Vector kFips[] = {
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
};

class FipsSuite : public ::testing::TestWithParam<Vector> {};

TEST_P(FipsSuite, GivesTheFipsDigest) { EXPECT_EQ(SHA1Hex(GetParam().message), GetParam().digest); }

INSTANTIATE_TEST_SUITE_P(SHA1, FipsSuite, ::testing::ValuesIn(kFips));

TEST(SHA1, MillionA) { EXPECT_EQ(SHA1Hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"); }

}  // namespace
