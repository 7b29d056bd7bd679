/*
 * Checks that multi-byte UTF-8 text survives conversion to UnicodeString and back.
 */
#include <gtest/gtest.h>

#include "platform/Classes.h"
#include "platform/SysUtils.h"

TEST(Text, Utf8RoundTrip)
{
    const std::string text = "Gr\xC3\xBC\xC3\x9F dich \xF0\x9F\x98\x80";
    EXPECT_EQ(UnicodeToUTF8(UTF8ToUnicode(text)), text);
}
