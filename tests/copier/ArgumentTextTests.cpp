// How Pivotine's argument text is made and cut: the program's name off the
// command line, the rest in the ANSI code page only when it converts exactly,
// then the two paths out of it.
#include "copier/CopyArguments.h"
#include "platform/mfc/AnsiCommandLine.h"

#include <gtest/gtest.h>

namespace {

// One row of the skip table: a whole wide command line and the text that must remain once the
// program name and the blanks after it are gone.
struct SkipCase {
    const wchar_t* commandLine;
    const wchar_t* argumentText;
};

TEST(AnsiArgumentText, TheProgramNameAndTheBlanksAfterItAreSkipped)
{
    // A quoted name ends at its closing quote, with or without a blank after it. An unquoted name
    // ends at the first blank, and tab, CR and LF count as blanks. A name whose quote never closes
    // leaves nothing behind. The skipping works on the wide command line, so names that code page
    // 936 cannot hold are skipped like any other.
    const SkipCase cases[] = {
        {L"\"C:\\Program Files\\Pivotine.exe\" \"a\" \"b\"", L"\"a\" \"b\""},
        {L"C:\\temp\\Pivotine.exe  a b", L"a b"},
        {L"Pivotine.exe\t\r\n\"a\"", L"\"a\""},
        {L"\"C:\\a b\\Pivotine.exe\"\"a\" b", L"\"a\" b"},    // no blank after the closing quote
        {L"\"C:\\a b\\Pivotine.exe", L""},                    // name without its closing quote
        {L"\"\"  x", L"x"},
        {L"C:\\新版\\Pivotine.exe x", L"x"},
        {L"\"C:\\新 版\\Pivotine.exe\" x", L"x"},
        {L"C:\\\u00aa\\Pivotine.exe x", L"x"},               // a name outside code page 936
        {L"Pivotine.exe", L""},
        {L"\"Pivotine.exe\"   ", L""},
        {L"", L""},
    };
    // PrintToString puts the wide command line into the failure message, so the failing row is
    // named.
    for (const SkipCase& c : cases)
        EXPECT_STREQ(SkipProgramName(c.commandLine), c.argumentText) << testing::PrintToString(c.commandLine);
}

// One row of the split table: a label for failure messages, the ANSI argument text, whether it
// must split, and the two paths expected when it does.
struct SplitCase {
    const char* what;
    const char* text;
    bool split;
    const char* source;
    const char* target;
};

TEST(CopyArguments, SplittingRules)
{
    // A quoted path ends at its closing quote. An unquoted path ends at a blank and drops any
    // quote inside it, so "a\"x b\"y" gives "ax" and "by". Anything after the target is ignored.
    // The split fails on an unclosed quote, an empty path or a missing target. It also fails when
    // an unquoted source runs straight into a quote, because nothing is then left for the target.
    // Multibyte GBK bytes come through unchanged.
    const SplitCase cases[] = {
        {"two quoted paths", "\"C:\\new version\\Quorvane.exe\" \"C:\\Program Files\\Quorvane.exe\"", true,
         "C:\\new version\\Quorvane.exe", "C:\\Program Files\\Quorvane.exe"},
        {"two unquoted paths", "C:\\temp\\Quorvane.exe C:\\Quorvane.exe", true, "C:\\temp\\Quorvane.exe",
         "C:\\Quorvane.exe"},
        {"quoted source, unquoted target at the end", "\"C:\\a b\\new.exe\" C:\\old.exe", true, "C:\\a b\\new.exe",
         "C:\\old.exe"},
        {"a third quoted argument", "\"a\" \"b\" \"c\"", true, "a", "b"},
        {"a third unquoted argument", "a b c", true, "a", "b"},
        {"white space between the paths", "\"a\" \t  \"b\"", true, "a", "b"},
        {"no blank after the closing quote", "\"a\"\"b\"", true, "a", "b"},
        {"quotes inside an unquoted path", "a\"x b\"y", true, "ax", "by"},
        {"GBK paths", "\"C:\\\xd0\xc2\xb0\xe6\\Quorvane.exe\" C:\\\xb0\xb2\xd7\xb0\\Quorvane.exe", true,
         "C:\\\xd0\xc2\xb0\xe6\\Quorvane.exe", "C:\\\xb0\xb2\xd7\xb0\\Quorvane.exe"},
        {"source without its closing quote", "\"C:\\new.exe C:\\old.exe", false, "", ""},
        {"target without its closing quote", "\"C:\\new.exe\" \"C:\\old.exe", false, "", ""},
        {"unquoted source not followed by a blank", "C:\\new.exe\"C:\\old.exe\"", false, "", ""},
        {"unquoted source alone", "C:\\new.exe", false, "", ""},
        {"quoted source alone", "\"C:\\new.exe\"", false, "", ""},
        {"quoted source and trailing blanks", "\"C:\\new.exe\"   ", false, "", ""},
        {"empty source", "\"\" \"C:\\old.exe\"", false, "", ""},
        {"empty target", "\"C:\\new.exe\" \"\"", false, "", ""},
        {"empty text", "", false, "", ""},
    };
    for (const SplitCase& c : cases) {
        // A fresh CopyArguments for each row keeps one row's paths from showing up in the next.
        CopyArguments arguments;
        bool split = SplitCopyArguments(c.text, &arguments);
        EXPECT_EQ(split, c.split) << c.what;
        // The paths are compared only when both the result and the row expect a split; a wrong
        // result is already reported by the line above.
        if (split && c.split) {
            EXPECT_EQ(arguments.source, c.source) << c.what;
            EXPECT_EQ(arguments.target, c.target) << c.what;
        }
    }
}

} // namespace
