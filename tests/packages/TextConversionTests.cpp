/*
 * Tests the conversions between UTF-8, the ANSI code page and UTF-16, with expected bytes written
 * for code page 936. It covers fixed cases for each kind of malformed UTF-8, a randomised check
 * that Utf8ToAnsi stays within the input length plus one, and round trips in which the given
 * length decides.
 */
#include "packages/TextConversion.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>

namespace {

// The buffer holds the input length plus a terminator and is prefilled with 0x7f, so output
// missing its zero is caught; the result is everything before the first zero.
std::string ToAnsi(const std::string& utf8)
{
    std::string out(utf8.size() + 1, '\x7f');
    Utf8ToAnsi(&out[0], utf8.data(), utf8.size());
    size_t end = out.find('\0');
    EXPECT_NE(end, std::string::npos) << "no terminating zero";
    return out.substr(0, end);
}

TEST(TextConversion, RunsUnderCodePage936)
{
    // Every expected ANSI byte in these tests is a code page 936 byte, so the other tests only
    // mean something under that code page.
    ASSERT_EQ(GetACP(), 936u) << "the tests expect the zh_CN locale's ANSI code page";
}

struct Utf8Case {
    const char* what;
    std::string utf8;
    std::string ansi;
};

TEST(Utf8ToAnsi, ConvertsCharactersToTheAnsiCodePage)
{
    const Utf8Case cases[] = {
        {"ascii copied", "plain ASCII 123", "plain ASCII 123"},
        {"empty", "", ""},
        {"one Chinese character (U+4E2D)", "\xE4\xB8\xAD", "\xD6\xD0"},
        {"mixed text", "a\xE5\xAE\x89\xE8\xA3\x85z", "a\xB0\xB2\xD7\xB0z"},
        {"two-byte character the code page lacks (Arabic alef)", "\xD8\xA7", "?"},
        // Converted as its surrogate pair: each half becomes the default character.
        {"four-byte character (U+1F600)", "\xF0\x9F\x98\x80", "??"},
        {"lone continuation byte", "a\x80z", "a?z"},
        {"sequence cut by the end", "ab\xE4\xB8", "ab??"},
        {"cut sequence followed by ASCII", "\xE4\xB8x", "??x"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"overlong three-byte", "\xE0\x80\xAF", "???"},
        {"encoded surrogate", "\xED\xA0\x80", "???"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"invalid lead bytes", "\xFE\xFF", "??"},
    };
    for (const Utf8Case& c : cases)
        EXPECT_EQ(ToAnsi(c.utf8), c.ansi) << c.what;
}

TEST(Utf8ToAnsi, NeverWritesMoreThanTheInputAndReadsNoFurther)
{
    // A fixed seed makes each round repeatable from the round number reported in a failure.
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<int> byte(0, 255), len(0, 64), pick(0, 3);
    const char* pieces[] = {"\xE4\xB8\xAD", "\xC3\xA9", "\xF0\x9F\x98\x80", "a"};
    for (int round = 0; round < 5000; ++round) {
        std::string in;
        int n = len(rng);
        for (int i = 0; i < n; ++i) {
            // One draw in four appends a whole valid sequence, so valid characters that are cut or
            // surrounded by random bytes are also exercised.
            if (pick(rng) == 0)
                in += pieces[pick(rng)];
            else
                in += static_cast<char>(byte(rng));
        }
        // Guard bytes after the input and after the allowed output.
        std::string source = in + "\xE4\xB8\xAD";
        // Room for the length plus its zero, followed by 8 guard bytes that must still hold 0x55
        // afterwards.
        std::string out(in.size() + 1 + 8, '\x55');
        Utf8ToAnsi(&out[0], source.data(), in.size());
        size_t end = out.find('\0');
        ASSERT_LE(end, in.size()) << "round " << round;
        for (size_t i = in.size() + 1; i < out.size(); ++i)
            ASSERT_EQ(out[i], '\x55') << "wrote past length + 1 in round " << round;
    }
}

TEST(AnsiWide, RoundTripsAndReplacesMissingCharacters)
{
    EXPECT_EQ(AnsiToWide("\xD6\xD0\xCE\xC4", 4), L"\x4E2D\x6587");
    // A length of 0 gives an empty string whatever the pointer holds.
    EXPECT_EQ(AnsiToWide("abc", 0), L"");
    EXPECT_EQ(AnsiToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3)) << "the length decides, not a zero";
    EXPECT_EQ(WideToAnsi(L"\x4E2D\x6587x", 3), "\xD6\xD0\xCE\xC4x");
    EXPECT_EQ(WideToAnsi(L"", 0), "");
    EXPECT_EQ(WideToAnsi(L"\x0E01", 1), "?") << "a Thai letter is not in code page 936";
}

} // namespace
