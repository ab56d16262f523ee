/*
 * LeadingNumber reads optional white space, one optional sign and decimal digits from a buffer of
 * a given byte length. It gives 0 when no digit follows and saturates at the int32 limits. The
 * buffer may lack a terminator, and its length alone bounds the scan.
 */
#include "audio_addon/ReplyNumber.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(LeadingNumber, ReadsSignAndDigitsAfterWhiteSpace)
{
    struct Case {
        const char* reply;
        int32_t expected;
    } cases[] = {
        {"500", 500},
        {"-20", -20},
        {"+7", 7},
        {" \t\r\n\v\f42", 42},
        {"12abc", 12},
        {"12 34", 12},
        {"007", 7},
        {"0x1A", 0},
        {"playing", 0},
        {"", 0},
        {"-", 0},
        {"+ 5", 0},
        {"- 5", 0},
        {"--5", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"99999999999999999999", 2147483647},
        {"-99999999999999999999", -2147483647 - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, LeadingNumber(c.reply, std::strlen(c.reply) + 1)) << '"' << c.reply << '"';
}

TEST(LeadingNumber, StopsAtTheEndOfABufferWithoutTerminator)
{
    // The digits run on past the buffer's end; only its bytes count.
    const std::string bytes = "1234567";
    // With length 4, only "1234" is read, though digits follow in memory.
    EXPECT_EQ(1234, LeadingNumber(bytes.data(), 4));
    // The three bytes in range are spaces, and the digit at index 3 lies outside, so the result is
    // 0.
    EXPECT_EQ(0, LeadingNumber("   9", 3));
}
