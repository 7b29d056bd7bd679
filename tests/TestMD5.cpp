/*
 * Checks MD5 against the RFC 1321 test messages, one parameterized case per message, comparing the
 * hex of each digest with the published one.
 */
#include <gtest/gtest.h>

#include <string>

#include "digest/MD5.h"
#include "tests/Support.h"

using testing_support::ToHex;

namespace {

// Hashes the whole message with a single update between init and final. The size is cast to int,
// which holds for the short messages in the table.
std::string MD5Hex(std::string_view Message)
{
    TMD5Context context;
    MD5Init(context);
    MD5UpdateBuffer(context, Message.data(), static_cast<int>(Message.size()));
    TMD5Digest digest;
    MD5Final(digest, context);
    return ToHex(digest.data(), digest.size());
}

struct Vector {
    std::string_view message, digest;
};

// RFC 1321, appendix A.5.
constexpr Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

class RfcSuite : public ::testing::TestWithParam<Vector> {};

TEST_P(RfcSuite, GivesTheRfcDigest) { EXPECT_EQ(MD5Hex(GetParam().message), GetParam().digest); }

// ValuesIn makes one test per table row, seven in all.
INSTANTIATE_TEST_SUITE_P(MD5, RfcSuite, ::testing::ValuesIn(kRfc1321));

}  // namespace
