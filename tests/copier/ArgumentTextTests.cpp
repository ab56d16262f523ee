// How Pivotine's argument text is cut: first the program's name off the ANSI
// command line, then the two paths out of what is left.
#include "copier/CopyArguments.h"
#include "platform/mfc/AnsiCommandLine.h"

#include <gtest/gtest.h>

namespace {

struct SkipCase {
    const char* commandLine;
    const char* argumentText;
};

TEST(AnsiArgumentText, TheProgramNameAndTheBlanksAfterItAreSkipped)
{
    const SkipCase cases[] = {
        {"\"C:\\Program Files\\Pivotine.exe\" \"a\" \"b\"", "\"a\" \"b\""},
        {"C:\\temp\\Pivotine.exe  a b", "a b"},
        {"Pivotine.exe\t\r\n\"a\"", "\"a\""},
        {"\"C:\\a b\\Pivotine.exe\"\"a\" b", "\"a\" b"},    // no blank after the closing quote
        {"\"C:\\a b\\Pivotine.exe", ""},                   // name without its closing quote
        {"\"\"  x", "x"},
        {"C:\\\xd0\xc2\xb0\xe6\\Pivotine.exe x", "x"},      // a GBK folder name
        {"\"C:\\\xd0\xc2 \xb0\xe6\\Pivotine.exe\" x", "x"},
        {"Pivotine.exe", ""},
        {"\"Pivotine.exe\"   ", ""},
        {"", ""},
    };
    for (const SkipCase& c : cases)
        EXPECT_STREQ(SkipProgramName(c.commandLine), c.argumentText) << "command line: " << c.commandLine;
}

struct SplitCase {
    const char* what;
    const char* text;
    bool split;
    const char* source;
    const char* target;
};

TEST(CopyArguments, SplittingRules)
{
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
        CopyArguments arguments;
        bool split = SplitCopyArguments(c.text, &arguments);
        EXPECT_EQ(split, c.split) << c.what;
        if (split && c.split) {
            EXPECT_EQ(arguments.source, c.source) << c.what;
            EXPECT_EQ(arguments.target, c.target) << c.what;
        }
    }
}

} // namespace
