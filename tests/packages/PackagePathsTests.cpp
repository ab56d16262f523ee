// Which package names may become a file or folder name: exactly the names that
// are one valid Windows file name.
#include "packages/PackagePaths.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

TEST(IsUsableFileName, TakesOneValidWindowsFileNameOnly)
{
    const std::wstring accepted[] = {L"camera", L"网页项目", L"x_bak", L"a.b", L"foo.bar.baz", L" leading blank",
                                     L"with blank", L".hidden", L"COM0", L"CONSOLE", L"LPT10", L"a'b&c(1)[2]{3}=$%#@!",
                                     std::wstring(255, L'n'),
                                     // Look-alikes: other superscripts, more behind a port, a port as extension.
                                     L"COM\u2074", L"LPT\u2070", L"COM\u00b9" L"0", L"LPT\u00b9\u00b2", L"x.COM\u00b9"};
    for (const std::wstring& name : accepted)
        EXPECT_TRUE(IsUsableFileName(name)) << Narrow(name);

    const std::wstring refused[] = {L"", L".", L"..", L"a\\b", L"a/b", L"c:", L"a:stream",
                                    L"CON", L"con", L"NUL.txt", L"aux.tar.gz", L"COM1", L"lpt9", L"CONIN$",
                                    L"CON ", L"foo.", L"foo ", L"foo. .", L"*", L"*.zip", L"a?b", L"a<b", L"a>b",
                                    L"a|b", L"a\"b", L"a\tb", L"a\x01" L"b", L"a\x1f" L"b", std::wstring(L"a\0b", 3),
                                    std::wstring(256, L'n'),
                                    // A colon wherever it stands.
                                    L":a", L"a:", L"a::$DATA", L"a.txt:b", L"a:b:c",
                                    // The ports with a superscript one, two or three.
                                    L"COM\u00b9", L"COM\u00b2", L"COM\u00b3", L"LPT\u00b9", L"LPT\u00b2",
                                    L"LPT\u00b3", L"com\u00b2.txt", L"lpt\u00b3.tar.gz", L"Com\u00b9 .x"};
    for (const std::wstring& name : refused)
        EXPECT_FALSE(IsUsableFileName(name)) << Narrow(name);
}

} // namespace
