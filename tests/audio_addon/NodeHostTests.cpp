// The host program with probe addons: loading, the record's version check, one
// registration, and the arguments it hands to exports.open.
#include "HostRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace hostrun;

namespace {

// This is true if any output line contains text as a substring, so only the key part of a host
// message is pinned, not its full wording or its position.
bool Mentions(const HostResult& result, const std::string& text)
{
    return std::any_of(result.lines.begin(), result.lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

} // namespace

TEST(NodeHost, RegistersOnceAndPassesEachKindOfArgument)
{
    // Each Call becomes one host call of open. ProbeAddon answers each call with a description of
    // its arguments, so the host prints one line per call after its single "registered".
    HostResult result = RunHost(ProbePath(L"ProbeAddon.node"), {
        {},
        {S(L"vaqAudio"), I(-7), kUndefined},
        {S(L""), U16(L""), U16(L"D800"), U16(L"41,D83D,DE00")},
        {S(L"with \"quotes\" and \\ backslash\\")},
        {I(2147483647), I(-2147483647 - 1)},
    });
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(0u, result.exitCode);
    // U16("") arrives as an empty string s(). The lone surrogate D800 cannot convert to UTF-8 and
    // shows as x. The units 41,D83D,DE00 form "A" followed by one supplementary character, which
    // becomes four UTF-8 bytes.
    EXPECT_EQ((std::vector<std::string>{
                  "registered",
                  "string []",
                  "string [s(vaqAudio),i(-7),u]",
                  "string [s(),s(),x,s(A\xF0\x9F\x98\x80)]",
                  "string [s(with \"quotes\" and \\ backslash\\)]",
                  "string [i(2147483647),i(-2147483648)]",
              }),
              result.lines);
}

TEST(NodeHost, RefusesARecordOfAnotherModuleVersion)
{
    HostResult result = RunHost(ProbePath(L"ProbeAddonV12.node"), {{S(L"x")}});
    ASSERT_TRUE(result.finished);
    // Each kind of failure has its own exit code: 1 for an argument word, 2 for a file that does
    // not load, 3 for a missing record, and 4 for a version mismatch.
    EXPECT_EQ(4u, result.exitCode);
    EXPECT_TRUE(Mentions(result, "module version 12")) << ::testing::PrintToString(result.lines);
    EXPECT_FALSE(Mentions(result, "registered"));
    EXPECT_FALSE(Mentions(result, "string"));
}

TEST(NodeHost, RefusesALibraryWithoutItsRecord)
{
    HostResult result = RunHost(ProbePath(L"ProbeAddonNoRecord.node"), {{S(L"x")}});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(3u, result.exitCode);
    EXPECT_TRUE(Mentions(result, "ProbeAddonNoRecord_module")) << ::testing::PrintToString(result.lines);
    EXPECT_FALSE(Mentions(result, "registered"));
}

TEST(NodeHost, ReportsAFileThatDoesNotLoad)
{
    HostResult result = RunHost(ProbePath(L"NoSuchAddon.node"), {{S(L"x")}});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(2u, result.exitCode);
    EXPECT_TRUE(Mentions(result, "cannot load")) << ::testing::PrintToString(result.lines);
}

TEST(NodeHost, RejectsAnArgumentOfNoKnownKind)
{
    // The words are: one with no kind prefix, an integer with trailing text, five hex digits that
    // do not fit a 16-bit unit, and an integer beyond int32.
    for (const std::wstring& word : {std::wstring(L"5"), std::wstring(L"i:5x"), std::wstring(L"u16:12345"),
                                     std::wstring(L"i:99999999999")}) {
        HostResult result = RunHost(ProbePath(L"ProbeAddon.node"), {{word}});
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(1u, result.exitCode) << std::string(word.begin(), word.end());
        // With exit code 1 and no "registered" line, a bad word stops the host before the addon is
        // registered.
        EXPECT_FALSE(Mentions(result, "registered"));
    }
}
