/*
 * Checks CCmdLineParser against a table of command lines and against lookups that ignore letter
 * case. The constructor parses each row, and the switches it keeps are copied into a std::map, so
 * the comparison does not depend on the parser's own container or order. CommandLine() must give
 * back the input unchanged. The second test looks keys up with FindKey in mixed case, calls Parse
 * again to show that a new parse drops the earlier switches, and builds a parser from nullptr.
 */
#include "manager_app/CmdLineParser.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// One table row: the input, and the switches expected from it keyed by lower-case name, with
// values as written.
struct ParseCase {
    const wchar_t* commandLine;
    std::map<std::wstring, std::wstring> switches;
};

TEST(CCmdLineParser, SplitsSwitchesAsWritten)
{
    // A switch starts with '-' or '/'. Its name is lower-cased and ends at the first ':', and the
    // value after that keeps its case and any later colons. Only one leading dash is taken, so
    // "--debug" gives "-debug". A quote opens a value that may hold spaces and, if left open, runs
    // to the end. Of two names equal but for case, the first wins, and an empty name drops the
    // switch. A dash inside an unquoted program path starts a switch, so "C:\my-apps\..." gives a
    // key beginning "apps\".
    const ParseCase cases[] = {
        {L"Quorvane.exe", {}},
        {L"", {}},
        {L"Quorvane.exe -debug", {{L"debug", L""}}},
        {L"Quorvane.exe /debug", {{L"debug", L""}}},
        {L"Quorvane.exe /DeBuG", {{L"debug", L""}}},
        {L"Quorvane.exe -debug:yes", {{L"debug", L"yes"}}},
        {L"Quorvane.exe --debug", {{L"-debug", L""}}},
        {L"Quorvane.exe -url:http://host/a/b.xml", {{L"url", L"http://host/a/b.xml"}}},
        {L"Quorvane.exe -url:http://h/x -debug", {{L"url", L"http://h/x"}, {L"debug", L""}}},
        {L"Quorvane.exe -debug -url:http://h/x", {{L"url", L"http://h/x"}, {L"debug", L""}}},
        {L"Quorvane.exe -url:\"http://h/a b\" -debug", {{L"url", L"http://h/a b"}, {L"debug", L""}}},
        {L"Quorvane.exe -url:\"http://h/a b -debug", {{L"url", L"http://h/a b -debug"}}},
        {L"Quorvane.exe -url", {{L"url", L""}}},
        {L"Quorvane.exe -url:", {{L"url", L""}}},
        {L"Quorvane.exe -url: -debug", {{L"url", L""}, {L"debug", L""}}},
        {L"Quorvane.exe -url:first -URL:second", {{L"url", L"first"}}},
        {L"Quorvane.exe -debug-url", {{L"debug-url", L""}}},
        {L"Quorvane.exe -url:\"\"", {{L"url", L""}}},
        {L"Quorvane.exe -", {}},
        {L"Quorvane.exe - -debug", {{L"debug", L""}}},
        {L"Quorvane.exe -:value -debug", {{L"debug", L""}}},
        {L"Quorvane.exe -a\tb:c", {{L"a\tb", L"c"}}},
        {L"Quorvane.exe -KEY:MixedCase", {{L"key", L"MixedCase"}}},
        {L"Quorvane.exe -\x00C4x", {{L"\x00C4x", L""}}},
        {L"C:\\my-apps\\Quorvane.exe -debug", {{L"apps\\quorvane.exe", L""}, {L"debug", L""}}},
        {L"\"Z:\\tmp\\Quorvane.exe\" /url:http://127.0.0.1:8080/u.xml",
         {{L"url", L"http://127.0.0.1:8080/u.xml"}}},
    };
    for (const ParseCase& c : cases) {
        CCmdLineParser parser(c.commandLine);
        std::map<std::wstring, std::wstring> got(parser.Switches().begin(), parser.Switches().end());
        EXPECT_EQ(got, c.switches) << "command line: " << testing::PrintToString(std::wstring(c.commandLine));
        // The parser keeps the text it was given, even the parts that became no switch.
        EXPECT_EQ(parser.CommandLine(), c.commandLine);
    }
}

TEST(CCmdLineParser, FindKeyIgnoresLetterCaseAndParseReplaces)
{
    CCmdLineParser parser(L"q.exe -Url:x");
    ASSERT_NE(parser.FindKey(L"URL"), parser.end());
    EXPECT_EQ(parser.FindKey(L"uRl")->second, L"x");
    EXPECT_EQ(parser.FindKey(L"debug"), parser.end());

    parser.Parse(L"q.exe -debug");
    EXPECT_EQ(parser.FindKey(L"url"), parser.end()) << "a new parse forgets the old switches";
    EXPECT_NE(parser.FindKey(L"debug"), parser.end());

    // A null command line is accepted and yields no switches.
    CCmdLineParser empty(nullptr);
    EXPECT_TRUE(empty.Switches().empty());
}

} // namespace
