// Exact conversions to a code page: what Pivotine's argument text, the local
// scan and the unzipper accept as a narrow path.
#include "platform/mfc/CodePageText.h"

#include "CodePageFlagRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the table: the code page, the wide text, whether ToCodePageExactly must succeed, and
// the narrow bytes expected when it does; `converted` is not checked when `exact` is false.
struct ConversionCase {
    const char* what;
    UINT codePage;
    std::wstring text;
    bool exact;
    std::string converted;
};

// Seeds the output with the sentinel "left over", so the second check proves that a refused
// conversion leaves the caller's string untouched; each failed check reports the row's `what`.
void ExpectConversions(const ConversionCase* begin, const ConversionCase* end)
{
    for (const ConversionCase* c = begin; c != end; ++c) {
        std::string converted = "left over";
        EXPECT_EQ(ToCodePageExactly(c->codePage, c->text, &converted), c->exact) << c->what;
        EXPECT_EQ(converted, c->exact ? c->converted : "left over") << c->what;
    }
}

// Rows where a best-fit or default character would stand in expect false, while a literal '?'
// converts because it comes back whole; the CP_ACP and CP_THREAD_ACP rows hold only where the test
// process runs with code page 936.
const ConversionCase kCases[] = {
    {"GBK path", 936, L"\"C:\\新版\\Quorvane.exe\"", true, "\"C:\\\xd0\xc2\xb0\xe6\\Quorvane.exe\""},
    {"ASCII", 936, L"a b", true, "a b"},
    {"empty", 936, L"", true, ""},
    {"a question mark itself", 936, L"?", true, "?"},
    {"feminine ordinal, best fit 'a'", 936, L"C:\\\u00aa.exe", false, ""},
    {"Hebrew letter, no form at all", 936, L"C:\\\u05d0.exe", false, ""},
    {"Thai letter, the default character", 936, L"\u0e01", false, ""},
    {"the ANSI code page (936 here)", CP_ACP, L"\u4e2d\u6587\\info.xml", true, "\xd6\xd0\xce\xc4\\info.xml"},
    {"the ANSI code page: feminine ordinal", CP_ACP, L"\u00aa\\info.xml", false, ""},
    {"the thread's code page (936 here)", CP_THREAD_ACP, L"\u4e2d", true, "\xd6\xd0"},
    {"Western code page: feminine ordinal", 1252, L"C:\\\u00aa.exe", true, "C:\\\xaa.exe"},
    {"Western code page: A with macron, best fit 'A'", 1252, L"C:\\\u0100.exe", false, ""},
    {"Western code page: Chinese", 1252, L"C:\\新.exe", false, ""},
    {"UTF-8: Chinese", CP_UTF8, L"C:\\新版", true, "C:\\\xe6\x96\xb0\xe7\x89\x88"},
    {"UTF-8: feminine ordinal", CP_UTF8, L"\u00aa", true, "\xc2\xaa"},
    {"UTF-8: a lone surrogate would become U+FFFD", CP_UTF8, L"a\xd800" L"b", false, ""},
    {"UTF-7: feminine ordinal", 65000, L"\u00aa", true, "+AKo-"},
    {"UTF-7: a lone surrogate, which it keeps", 65000, L"\xd800", true, "+2AA-"},
};

TEST(ToCodePageExactly, ConvertsOnlyWhatComesBackWhole)
{
    ExpectConversions(std::begin(kCases), std::end(kCases));
}

// Windows refuses WC_NO_BEST_FIT_CHARS and a used-default flag for UTF-8 and
// the other code pages of its list, where Wine 8 takes them: the same answers
// under Windows' rules.
TEST(ToCodePageExactly, SameUnderWindowsFlagRules)
{
    testsupport::CodePageFlagRules rules;
    ASSERT_TRUE(rules.Installed());
    std::string probe;
    // A flag that Windows refuses for UTF-8 must fail with ERROR_INVALID_FLAGS here, which shows
    // the patched import is in force before the same table is run again.
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, L"a", 1, nullptr, 0, nullptr, nullptr), 0);
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS)) << "the rules hold";
    ExpectConversions(std::begin(kCases), std::end(kCases));
}

} // namespace
