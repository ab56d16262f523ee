/*
 * Tests Quorvane's start-up: the debug and url switches and the single-instance mutex. Each
 * command-line case runs this test program again as a child, with a gtest filter naming one
 * DISABLED_ child test and the switches as extra arguments, so the child's theApp reads a real
 * command line. The parent only checks that exactly that child test passed. The second-instance
 * test also holds the mutex while it runs the real Quorvane.exe.
 */
#include "manager_app/QuorvaneApp.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

std::wstring Self()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Runs one of the child-mode tests below in a fresh process of this program with
// extra arguments; the child's own assertions decide.
ProcessResult RunChild(const std::wstring& test, const std::wstring& arguments)
{
    // The DISABLED_ prefix keeps child tests out of the normal run, and
    // --gtest_also_run_disabled_tests lets the filter select one. The child gets 60000 ms.
    return RunProcess(Quote(Self()) + L" --gtest_also_run_disabled_tests --gtest_filter=QuorvaneChild." + test +
                          L" " + arguments,
                      60000);
}

void ExpectChildPassed(const ProcessResult& r)
{
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    // A filter that matches no test still exits with 0, so the output must also report exactly one
    // passed test.
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
}

// --- child mode -------------------------------------------------------------

TEST(QuorvaneChild, DISABLED_DebugSwitchOpensTheConsole)
{
    // Detaches any console inherited from the parent, so a console seen afterwards is the one
    // ApplyCommandLine opened.
    FreeConsole();
    ASSERT_EQ(GetConsoleWindow(), nullptr);
    theApp.ApplyCommandLine();
    ASSERT_NE(theApp.m_hConsole, nullptr);

    wchar_t title[64] = {};
    GetConsoleTitleW(title, 64);
    EXPECT_STREQ(title, L"Debug output console");

    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(theApp.m_hConsole, &info));
    // The low byte holds the foreground and background colours, and 10 there is bright green on
    // black.
    EXPECT_EQ(info.wAttributes & 0xFF, 10) << "bright green text";
    wchar_t text[32] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadConsoleOutputCharacterW(theApp.m_hConsole, text, 16, COORD{0, 0}, &read));
    EXPECT_EQ(std::wstring(text, read), L"Console created!");
    EXPECT_EQ(info.dwCursorPosition.Y, 1) << "the line ends with a line feed";
}

TEST(QuorvaneChild, DISABLED_NoDebugSwitchNoConsole)
{
    FreeConsole();
    theApp.ApplyCommandLine();
    EXPECT_EQ(theApp.m_hConsole, nullptr);
    EXPECT_EQ(GetConsoleWindow(), nullptr);
}

TEST(QuorvaneChild, DISABLED_UrlSwitchReplacesTheCatalogueUrl)
{
    FreeConsole();
    theApp.ApplyCommandLine();
    // In the first calling case the earlier -url wins over the later /url:second and loses its
    // quotes. In the second, an unclosed quote still gives the value up to the end of the line.
    EXPECT_EQ(theApp.m_catalogueUrl, L"http://127.0.0.1:1/a b.xml");
    EXPECT_NE(theApp.m_hConsole, nullptr) << "both switches apply together";
}

TEST(QuorvaneChild, DISABLED_EmptyUrlSwitchEmptiesTheUrl)
{
    theApp.ApplyCommandLine();
    EXPECT_EQ(theApp.m_catalogueUrl, L"");
}

TEST(QuorvaneChild, DISABLED_SecondInstanceStopsBeforeAnything)
{
    FreeConsole();
    HANDLE held = OpenMutexW(SYNCHRONIZE, FALSE, kQuorvaneMutexName);
    ASSERT_NE(held, nullptr) << "the parent test holds the mutex";
    CloseHandle(held);
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(theApp.m_hConsole, nullptr) << "no console for a second instance";
    EXPECT_EQ(GetConsoleWindow(), nullptr);
}

// --- parent side ------------------------------------------------------------

TEST(QuorvaneApp, DefaultCatalogueUrlIsPlainHttpWithTheFixedPath)
{
    const std::wstring url = kDefaultCatalogueUrl;
    EXPECT_EQ(url.rfind(L"http://", 0), 0u);
    // 39 is the length of the expected path suffix, taken from the end of the URL.
    EXPECT_EQ(url.substr(url.size() - 39), L"/update-zadudadu/3.1/wuj/updateinfo.xml");
    EXPECT_EQ(theApp.m_hConsole, nullptr);
}

TEST(QuorvaneApp, DebugSwitchInAnyFormOpensTheConsole)
{
    // A leading - or /, any letter case and a :value suffix all count. A double dash, a longer
    // name or no prefix do not.
    for (const wchar_t* form : {L"-debug", L"/DEBUG", L"-Debug:anything"})
        ExpectChildPassed(RunChild(L"DISABLED_DebugSwitchOpensTheConsole", form));
    for (const wchar_t* form : {L"--debug", L"-debug-url", L"debug"})
        ExpectChildPassed(RunChild(L"DISABLED_NoDebugSwitchNoConsole", form));
}

TEST(QuorvaneApp, UrlSwitchValues)
{
    ExpectChildPassed(RunChild(L"DISABLED_UrlSwitchReplacesTheCatalogueUrl",
                               L"-url:\"http://127.0.0.1:1/a b.xml\" /url:second -debug"));
    ExpectChildPassed(RunChild(L"DISABLED_UrlSwitchReplacesTheCatalogueUrl",
                               L"-debug -url:\"http://127.0.0.1:1/a b.xml"));
    ExpectChildPassed(RunChild(L"DISABLED_EmptyUrlSwitchEmptiesTheUrl", L"-url"));
    ExpectChildPassed(RunChild(L"DISABLED_EmptyUrlSwitchEmptiesTheUrl", L"-url:"));
}

class MutexHolder {
public:
    MutexHolder() : m_handle(CreateMutexW(nullptr, TRUE, kQuorvaneMutexName)) {}
    ~MutexHolder() { CloseHandle(m_handle); }
    HANDLE m_handle;
};

TEST(QuorvaneApp, SecondInstanceEndsAtOnceShowingNothing)
{
    MutexHolder first;
    ASSERT_NE(first.m_handle, nullptr);
    ExpectChildPassed(RunChild(L"DISABLED_SecondInstanceStopsBeforeAnything", L"-debug"));

    // The real program, while "another instance" holds the name.
    ChildProcess quorvane;
    ASSERT_TRUE(quorvane.Start(Quote(BinFolder() + L"Quorvane.exe") + L" -debug -url:http://127.0.0.1:1/"));
    bool windowSeen = false;
    DWORD exitCode = 1;
    // Polls every 5 ms for up to 20 s. A window seen at any poll is remembered, even if it closes
    // before the process exits.
    bool ended = WaitUntil([&] {
        windowSeen = windowSeen || !TopLevelWindowsOf(quorvane.Id()).empty();
        return quorvane.Wait(0, &exitCode);
    }, 20000, 5);
    EXPECT_TRUE(ended);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(windowSeen);
    EXPECT_EQ(FindWindowW(nullptr, L"Debug output console"), nullptr);
}

} // namespace
