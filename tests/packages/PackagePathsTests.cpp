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
                                     std::wstring(255, L'n')};
    for (const std::wstring& name : accepted)
        EXPECT_TRUE(IsUsableFileName(name)) << Narrow(name);

    const std::wstring refused[] = {L"", L".", L"..", L"a\\b", L"a/b", L"c:", L"a:stream",
                                    L"CON", L"con", L"NUL.txt", L"aux.tar.gz", L"COM1", L"lpt9", L"CONIN$",
                                    L"CON ", L"foo.", L"foo ", L"foo. .", L"*", L"*.zip", L"a?b", L"a<b", L"a>b",
                                    L"a|b", L"a\"b", L"a\tb", L"a\x01" L"b", L"a\x1f" L"b", std::wstring(L"a\0b", 3),
                                    std::wstring(256, L'n')};
    for (const std::wstring& name : refused)
        EXPECT_FALSE(IsUsableFileName(name)) << Narrow(name);
}

} // namespace
