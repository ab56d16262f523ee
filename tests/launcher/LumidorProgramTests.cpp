// The real Lumidor.exe, started as a user would start it, beside a copy of its
// start pages; a stand-in "Tovrin IDE.exe" plays the IDE. The test acts as the
// page through the runtime's test channel and reads the runtime's log.
#include "launcher/IdeWindows.h"
#include "launcher/LauncherMutexes.h"

#include "LumidorProcess.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace testsupport;

namespace {

// Upper bound for every wait on a launcher ending, whether it quits by itself or after a page
// command.
constexpr DWORD kExitWaitMs = 20000;
// The ending tests require the log to end with exactly this line, newline included, so nothing may
// be logged after the runtime shuts down.
const char kShutDownLine[] = "CefShutdown: the runtime is shut down\n";

std::wstring LumidorProgram()
{
    // The name is appended directly, so BinFolder() must already end with a path separator.
    return BinFolder() + L"Lumidor.exe";
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The size check comes first so that the unsigned subtraction cannot wrap around; an empty
    // tail always matches.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Narrow(const std::wstring& text)
{
    // Each wide character is converted to char on its own, so this suits only ASCII text, such as
    // paths shown in failure messages.
    return std::string(text.begin(), text.end());
}

// Waits for a launcher to end on its own; true when it ended with 0 having
// shown no window at all.
bool EndsAtOnceShowingNothing(LumidorRun& run, DWORD* exitCode)
{
    // Accumulates across every poll, so a window that appears and then vanishes before the exit
    // still makes the result false.
    bool windowSeen = false;
    // Each poll checks the process's windows before testing for exit, so a window shown just
    // before the process ends is still counted.
    bool ended = WaitUntil([&] {
        windowSeen = windowSeen || !TopLevelWindowsOf(run.Id()).empty();
        // A zero timeout makes this a non-blocking check inside the poll.
        return run.WaitForExit(0, exitCode);
    }, kExitWaitMs, 5);
    // A launcher still running at the deadline counts as a failure, just like one that showed a
    // window.
    return ended && !windowSeen;
}

// A running stand-in IDE with its window.
class IdeStandIn {
public:
    bool Start(const std::wstring& program, bool minimized)
    {
        // The && short-circuits, so there is no wait when the process could not be started.
        return m_process.Start(Quote(program) + L" --window " + (minimized ? L"minimized" : L"normal")) &&
               WaitUntil([&] {
                   std::vector<HWND> windows = TopLevelWindowsOf(m_process.Id());
                   for (HWND w : windows)
                       if (IsIconic(w) == (minimized ? TRUE : FALSE))
                           m_window = w;
                   // m_window survives between polls, so once a matching window is found every
                   // later poll succeeds.
                   return m_window != nullptr;
               }, 15000);
    }
    HWND Window() const { return m_window; }
    DWORD Id() const { return m_process.Id(); }

private:
    ChildProcess m_process;
    // Stays null until Start finds a window, so Window() returns null after a failed Start.
    HWND m_window = nullptr;
};

bool IdeMutexExists()
{
    // For a name that already exists, CreateMutexW opens the existing mutex and reports
    // ERROR_ALREADY_EXISTS. Otherwise it creates the mutex, and closing the only handle removes it
    // again.
    HANDLE probe = CreateMutexW(nullptr, FALSE, IdeRunningMutex);
    // The error is read immediately after CreateMutexW, before CloseHandle can overwrite it.
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (probe)
        CloseHandle(probe);
    return existed;
}

// --- guards ----------------------------------------------------------------

TEST(LumidorProgram, SecondLauncherEndsAtOnceShowingNothing)
{
    // Every test installs afresh, so each launcher has its own folder and log file.
    LumidorInstall install(LumidorProgram());
    LumidorRun first;
    ASSERT_TRUE(first.Start(install, TestRuntimeSwitches(install.LogPath())));
    // The second launcher starts only once the first is fully up.
    ASSERT_TRUE(first.WaitUntilReady(install)) << install.Log();

    // The second launcher logs into a folder of its own, so a missing file there shows that it
    // never started the runtime.
    TempDir other(L"second");
    LumidorRun second;
    ASSERT_TRUE(second.Start(install, TestRuntimeSwitches(other / L"runtime.log")));
    // Seeded with 1 so that a wait which never writes the code cannot pass as a clean exit.
    DWORD exitCode = 1;
    EXPECT_TRUE(EndsAtOnceShowingNothing(second, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(FileExists(other / L"runtime.log")) << "the second launcher never started the runtime";

    // Has the runtime call the ExistIDE page function, which ends the first launcher.
    ASSERT_TRUE(first.SendPageCommand(L"call\nExistIDE"));
    EXPECT_TRUE(first.WaitForExit(kExitWaitMs, &exitCode));
}

TEST(LumidorProgram, MinimisedIdeIsRestoredAndBroughtToTheFront)
{
    IdeStandIn ide;
    // Minimised, so that the restore below can be observed.
    ASSERT_TRUE(ide.Start(IdeStandInProgram(), true));
    ASSERT_TRUE(IsIconic(ide.Window()));

    LumidorInstall install(LumidorProgram());
    LumidorRun run;
    ASSERT_TRUE(run.Start(install, TestRuntimeSwitches(install.LogPath())));
    DWORD exitCode = 1;
    EXPECT_TRUE(EndsAtOnceShowingNothing(run, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    // Restoring and bringing to the front may trail the launcher's exit, so both are polled.
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(ide.Window()); }, 5000)) << "restored";
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == ide.Window(); }, 5000)) << "in front";
    // The launcher quits before creating any runtime log while the IDE runs.
    EXPECT_FALSE(FileExists(install.LogPath())) << "no runtime while the IDE runs";
}

TEST(LumidorProgram, IdeUnderANameInOtherLetterCaseIsNotActivated)
{
    TempDir dir(L"ide-case");
    const std::wstring program = dir / L"tovrin ide.exe";
    ASSERT_TRUE(CopyFileW(IdeStandInProgram().c_str(), program.c_str(), FALSE));
    IdeStandIn ide;
    ASSERT_TRUE(ide.Start(program, true));

    LumidorInstall install(LumidorProgram());
    LumidorRun run;
    ASSERT_TRUE(run.Start(install, TestRuntimeSwitches(install.LogPath())));
    DWORD exitCode = 1;
    // The launcher still quits at once, but the window search must not accept the differently
    // cased name.
    EXPECT_TRUE(EndsAtOnceShowingNothing(run, &exitCode)) << "the IDE's mutex is held all the same";
    EXPECT_EQ(exitCode, 0u);
    // An activation cannot be awaited as an absence, so the test gives it half a second before
    // checking that the window is still minimised.
    Sleep(500);
    EXPECT_TRUE(IsIconic(ide.Window())) << "nothing was activated";
}

TEST(LumidorProgram, WithoutTheIdeTheLauncherStartsAndLeavesNoIdeMutex)
{
    ASSERT_FALSE(IdeMutexExists());
    LumidorInstall install(LumidorProgram());
    LumidorRun run;
    ASSERT_TRUE(run.Start(install, TestRuntimeSwitches(install.LogPath())));
    ASSERT_TRUE(run.WaitUntilReady(install)) << install.Log();
    // The probe closes its own handle, so a true result here would mean the launcher still holds
    // the mutex.
    EXPECT_FALSE(IdeMutexExists()) << "a later IDE start creates it anew";
    ASSERT_TRUE(run.SendPageCommand(L"call\nExistIDE"));
    DWORD exitCode = 1;
    EXPECT_TRUE(run.WaitForExit(kExitWaitMs, &exitCode));
}

TEST(LumidorProgram, ElevenIdesGiveTenWindowsAndTheFirstIsActivated)
{
    std::vector<std::unique_ptr<IdeStandIn>> ides;
    for (int i = 0; i < 11; ++i) {
        ides.push_back(std::make_unique<IdeStandIn>());
        ASSERT_TRUE(ides.back()->Start(IdeStandInProgram(), true)) << i;
    }
    // Zero-filled, so any slot the search leaves unfilled reads as null.
    HWND found[kIdeWindowLimit] = {};
    // One more IDE window exists than the search may return: it must stop at 10.
    ASSERT_EQ(FindIdeWindows(found), 10);
    for (int i = 0; i < 10; ++i) {
        DWORD pid = 0;
        GetWindowThreadProcessId(found[i], &pid);
        bool ours = false;
        for (const auto& ide : ides)
            ours = ours || (ide->Id() == pid && ide->Window() == found[i]);
        EXPECT_TRUE(ours) << "window " << i << " is a stand-in's own window";
        // No window may be returned twice.
        for (int j = 0; j < i; ++j)
            EXPECT_NE(found[i], found[j]);
    }

    LumidorInstall install(LumidorProgram());
    LumidorRun run;
    ASSERT_TRUE(run.Start(install, TestRuntimeSwitches(install.LogPath())));
    DWORD exitCode = 1;
    EXPECT_TRUE(EndsAtOnceShowingNothing(run, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    // The first window the search returned is the one the launcher restores.
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(found[0]); }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == found[0]; }, 5000));
    int stillMinimised = 0;
    for (const auto& ide : ides)
        stillMinimised += IsIconic(ide->Window()) ? 1 : 0;
    EXPECT_EQ(stillMinimised, 10) << "only the first was touched";
}

// --- the window --------------------------------------------------------------

TEST(LumidorProgram, WindowIsFixedSizeCentredTopmostAndFilledByTheBrowser)
{
    LumidorInstall install(LumidorProgram());
    LumidorRun run;
    ASSERT_TRUE(run.Start(install, TestRuntimeSwitches(install.LogPath())));
    ASSERT_TRUE(run.WaitUntilReady(install)) << install.Log();
    HWND main = run.MainWindow();
    HWND browser = run.BrowserWindow();

    wchar_t title[64] = {};
    GetWindowTextW(main, title, 64);
    EXPECT_STREQ(title, L"Lumidor");
    const DWORD style = static_cast<DWORD>(GetWindowLongW(main, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(main, GWL_EXSTYLE));
    EXPECT_EQ(style & 0x80CB0000u, 0x808B0000u) << std::hex << style << ": popup, border, system menu, no caption";
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW) << "no taskbar button";

    RECT rect;
    GetWindowRect(main, &rect);
    // Worked example: on a 1024×768 screen, x = (1024 − 508) / 2 = 258 and y = (768 − 362) / 2 =
    // 203.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - 508) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - 362) / 2;
    EXPECT_EQ(rect.left, x);
    EXPECT_EQ(rect.top, y);
    EXPECT_EQ(rect.right - rect.left, 508);
    EXPECT_EQ(rect.bottom - rect.top, 362);

    // Maps the browser window's screen rectangle, as two corner points, into the main window's
    // client coordinates. It then compares that with the client rectangle, which starts at 0,0.
    auto browserFillsClientArea = [&] {
        RECT client, child;
        GetClientRect(main, &client);
        GetWindowRect(browser, &child);
        MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&child), 2);
        return EqualRect(&client, &child) != FALSE;
    };
    EXPECT_EQ(GetParent(browser), main);
    EXPECT_TRUE(GetWindowLongW(browser, GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(browserFillsClientArea());

    Sleep(300);   // let the placeholder paint
    const std::wstring shot = ArtifactsFolder() + L"lumidor-window.png";
    // The screenshot is kept as an artifact; only the saving itself is checked.
    EXPECT_TRUE(SaveWindowScreenshot(main, shot)) << Narrow(shot);

    // Sized from outside, the browser follows the client area.
    SetWindowPos(main, nullptr, 0, 0, 640, 420, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The browser follows the resize asynchronously, so the check is polled.
    EXPECT_TRUE(WaitUntil(browserFillsClientArea, 3000));
    RECT child;
    GetClientRect(browser, &child);
    // Wider than 600 pixels shows the browser grew with the 640-pixel window; the original
    // 508-pixel width could not pass.
    EXPECT_GT(child.right, 600);

    ASSERT_TRUE(run.SendPageCommand(L"call\nExistIDE"));
    DWORD exitCode = 1;
    EXPECT_TRUE(run.WaitForExit(kExitWaitMs, &exitCode));
}

// --- ending ------------------------------------------------------------------
// (Under Xvfb without a window manager, Wine spends two seconds on the
// destruction of every shown top-level window, so the threaded mode repeats
// only the two endings that cross between its threads.)

enum class Ending { SystemMenuClose, Command105, WindowClose, ExistIde };

struct EndingCase {
    Ending ending;
    bool multiThreaded;
    // Becomes the test-name suffix, so it must be a valid gtest name.
    const char* name;
};

class LumidorEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(LumidorEnding, EndsWithZeroAfterTheRuntimeIsShutDown)
{
    const EndingCase& c = GetParam();
    LumidorInstall install(LumidorProgram());
    LumidorRun run;
    // The threaded cases append the runtime switch; every other switch is identical.
    ASSERT_TRUE(run.Start(install, TestRuntimeSwitches(install.LogPath()) +
                                       (c.multiThreaded ? L" --multi-threaded-message-loop" : L"")));
    ASSERT_TRUE(run.WaitUntilReady(install)) << install.Log();
    HWND main = run.MainWindow();
    switch (c.ending) {
    case Ending::SystemMenuClose:
        // Posted, not sent, so the close runs through the launcher's own message loop.
        PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case Ending::Command105:
        // Posts command 105 to the main window, as a menu or accelerator would.
        PostMessageW(main, WM_COMMAND, 105, 0);
        break;
    case Ending::WindowClose:
        // The page asks for its own window to close; the assertion below checks that the close
        // passed through the main window.
        ASSERT_TRUE(run.SendPageCommand(L"close"));
        break;
    case Ending::ExistIde:
        ASSERT_TRUE(run.SendPageCommand(L"call\nExistIDE"));
        break;
    }
    DWORD exitCode = 1;
    // On a timeout the log is printed to show how far shutdown got.
    ASSERT_TRUE(run.WaitForExit(kExitWaitMs, &exitCode)) << install.Log();
    EXPECT_EQ(exitCode, 0u);
    const std::string log = install.Log();
    EXPECT_TRUE(EndsWith(log, kShutDownLine)) << log;
    if (c.ending == Ending::WindowClose) {
        // Only the page-initiated close must leave this mark in the log.
        EXPECT_NE(log.find("ParentWindowWillClose"), std::string::npos) << "the close went through the main window";
    }
}

// Six cases; the name lambda turns each case's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Ways, LumidorEnding,
                         ::testing::Values(EndingCase{Ending::SystemMenuClose, false, "SystemMenu"},
                                           EndingCase{Ending::Command105, false, "Command105"},
                                           EndingCase{Ending::WindowClose, false, "WindowClose"},
                                           EndingCase{Ending::ExistIde, false, "ExistIDE"},
                                           EndingCase{Ending::WindowClose, true, "WindowCloseThreaded"},
                                           EndingCase{Ending::ExistIde, true, "ExistIDEThreaded"}),
                         [](const ::testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

// --- the About box -------------------------------------------------------------

void PressAltWith(WORD key, bool shift)
{
    // Keys are pressed in nesting order (Alt, optional Shift, key) and released in reverse, all in
    // one SendInput call so that no other input lands between them.
    std::vector<INPUT> inputs;
    auto add = [&](WORD vk, bool up) {
        // Zero-filled so the scan code, time and extra info are all 0.
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(in);
    };
    add(VK_MENU, false);
    if (shift)
        add(VK_SHIFT, false);
    add(key, false);
    add(key, true);
    if (shift)
        add(VK_SHIFT, true);
    add(VK_MENU, true);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Returns the first top-level window of the process with the standard dialog class "#32770", or
// null when there is none.
HWND AboutBoxOf(DWORD processId)
{
    for (HWND window : TopLevelWindowsOf(processId)) {
        wchar_t name[32] = {};
        GetClassNameW(window, name, 32);
        if (std::wstring(name) == L"#32770")
            return window;
    }
    return nullptr;
}

std::wstring DialogTexts(HWND dialog)
{
    std::wstring texts;
    // Walks the dialog's direct children in z-order.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t text[128] = {};
        // Texts longer than 127 characters are cut off.
        GetWindowTextW(child, text, 128);
        // Each child contributes its text and a "|", so a control with no text adds just "|".
        texts += std::wstring(text) + L"|";
    }
    return texts;
}

TEST(LumidorProgram, AltQuestionMarkAndAltSlashOpenTheAboutBoxInTheThreadedMode)
{
    LumidorInstall install(LumidorProgram());
    LumidorRun run;
    ASSERT_TRUE(run.Start(install, TestRuntimeSwitches(install.LogPath()) + L" --multi-threaded-message-loop"));
    ASSERT_TRUE(run.WaitUntilReady(install)) << install.Log();
    HWND main = run.MainWindow();

    for (bool shift : {false, true}) {   // Alt+/ and Alt+? (Shift+/)
        // The About box took the focus in the previous round, so the main window is brought
        // forward again.
        SetForegroundWindow(main);
        ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == main; }, 3000));
        PressAltWith(VK_OEM_2, shift);
        HWND about = nullptr;
        // The handle is captured inside the predicate so the found dialog can be inspected after
        // the wait.
        ASSERT_TRUE(WaitUntil([&] { return (about = AboutBoxOf(run.Id())) != nullptr; }, 5000)) << shift;
        wchar_t caption[64] = {};
        GetWindowTextW(about, caption, 64);
        EXPECT_STREQ(caption, L"\x5173\x4E8E Lumidor");   // 关于 Lumidor
        const std::wstring texts = DialogTexts(about);
        EXPECT_NE(texts.find(L"Lumidor\xFF0C" L"1.0 \x7248"), std::wstring::npos);   // Lumidor，1.0 版
        EXPECT_NE(texts.find(L"\x786E\x5B9A"), std::wstring::npos);                   // 确定
        EXPECT_EQ(GetWindow(about, GW_OWNER), main);
        // Closing the dialog and waiting for it to vanish keeps the next round from finding the
        // old box.
        PostMessageW(about, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(WaitUntil([&] { return AboutBoxOf(run.Id()) == nullptr; }, 5000));
    }

    // The runtime's callbacks run on its own thread, not on the launcher's.
    const std::string log = install.Log();
    EXPECT_NE(log.find("multi-threaded message loop on"), std::string::npos);
    // Takes the text between the log's first character and its first ':'. For a first line such as
    // "[1234: …" this gives "1234".
    const std::string initThread = log.substr(1, log.find(':') - 1);
    const size_t context = log.find("context created");
    // If "context created" is on the first line, rfind returns npos, and adding 1 wraps it to 0.
    const size_t lineStart = log.rfind('\n', context) + 1;
    // The same extraction is applied to the line that logs the context; its thread must differ
    // from the first line's.
    EXPECT_NE(log.substr(lineStart + 1, log.find(':', lineStart) - lineStart - 1), initThread) << log;

    ASSERT_TRUE(run.SendPageCommand(L"call\nExistIDE"));
    DWORD exitCode = 1;
    EXPECT_TRUE(run.WaitForExit(kExitWaitMs, &exitCode));
    EXPECT_EQ(exitCode, 0u);
}

TEST(LumidorProgram, AltSlashDoesNothingInTheDefaultMode)
{
    LumidorInstall install(LumidorProgram());
    LumidorRun run;
    ASSERT_TRUE(run.Start(install, TestRuntimeSwitches(install.LogPath())));
    ASSERT_TRUE(run.WaitUntilReady(install)) << install.Log();
    HWND main = run.MainWindow();
    SetForegroundWindow(main);
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == main; }, 3000));
    PressAltWith(VK_OEM_2, false);
    PressAltWith(VK_OEM_2, true);
    // Expected to time out: for 1.5 s no About box may appear.
    EXPECT_FALSE(WaitUntil([&] { return AboutBoxOf(run.Id()) != nullptr; }, 1500));

    ASSERT_TRUE(run.SendPageCommand(L"call\nExistIDE"));
    DWORD exitCode = 1;
    EXPECT_TRUE(run.WaitForExit(kExitWaitMs, &exitCode));
    EXPECT_EQ(exitCode, 0u);
}

// --- start page and runtime failure ----------------------------------------------

struct StorePageCase {
    // The same convention holds for userName: nullptr means its file is not written at all.
    const char* password;   // nullptr: no file
    const char* userName;
    const wchar_t* page;
};

TEST(LumidorProgram, StartPageFollowsTheUserStore)
{
    // Only a non-empty password together with a non-empty user name leads to loading.html. Any
    // empty or missing file leads to login.html.
    const StorePageCase cases[] = {
        {"secret", "wang", L"startup/loading.html"},
        {"secret", "", L"startup/login.html"},
        {"", "wang", L"startup/login.html"},
        {"secret", nullptr, L"startup/login.html"},
        {nullptr, nullptr, L"startup/login.html"},
        {"", "", L"startup/login.html"},
    };
    for (const StorePageCase& c : cases) {
        SCOPED_TRACE(std::string(c.password ? c.password : "(none)") + " / " + (c.userName ? c.userName : "(none)"));
        // Uses the probe program instead of Lumidor.exe.
        LumidorInstall install(ProgramFolder() + L"lumidor_appdata_probe.exe");
        TempDir appData(L"appdata");
        const std::wstring store = appData / L"Tovrin\\Tovrin User\\";
        MakeFolders(store);
        if (c.password)
            WriteFileBytes(store + L"save.config", c.password);
        if (c.userName)
            WriteFileBytes(store + L"username.properties", c.userName);

        LumidorRun run;
        // Path() ends with a separator, which is dropped before the folder is passed, quoted, as
        // the first argument.
        std::wstring folder = appData.Path().substr(0, appData.Path().size() - 1);
        ASSERT_TRUE(run.Start(install, Quote(folder) + L" " + TestRuntimeSwitches(install.LogPath())));
        ASSERT_TRUE(run.WaitUntilReady(install)) << install.Log();
        // The log must name the full path of the chosen page.
        const std::string expected = "CreateBrowser: " + Narrow(install.Folder() + c.page) + "\n";
        EXPECT_NE(install.Log().find(expected), std::string::npos) << install.Log();
        ASSERT_TRUE(run.SendPageCommand(L"call\nExistIDE"));
        DWORD exitCode = 1;
        EXPECT_TRUE(run.WaitForExit(kExitWaitMs, &exitCode));
    }
}

TEST(LumidorProgram, MissingStartPageLeavesTheWindowWithTheLoadError)
{
    LumidorInstall install(LumidorProgram());
    // Removes login.html, the page a launcher without a user store opens.
    DeleteFileW((install.Folder() + L"startup\\login.html").c_str());
    LumidorRun run;
    ASSERT_TRUE(run.Start(install, TestRuntimeSwitches(install.LogPath())));
    ASSERT_TRUE(WaitUntil([&] { return install.Log().find("load error -6") != std::string::npos; }, 20000))
        << install.Log();
    EXPECT_NE(run.MainWindow(), nullptr);
    // No context was created, so the page never ran.
    EXPECT_EQ(install.Log().find("context created"), std::string::npos);
    // Only a 300 ms check that the launcher has not ended; the test does not close it.
    EXPECT_FALSE(run.WaitForExit(300, nullptr)) << "the launcher stays until it is closed";
}

TEST(LumidorProgram, WithoutTheRuntimeTheLauncherEndsWithOneShowingNothing)
{
    LumidorInstall install(LumidorProgram());
    // A plain file, so a cache folder beneath it cannot be created.
    WriteFileBytes(install.Folder() + L"blocker", "a file, not a folder");
    LumidorRun run;
    // Quoted as a whole, the switch reaches the launcher as a single argument.
    ASSERT_TRUE(run.Start(install, TestRuntimeSwitches(install.LogPath()) + L" " +
                                       Quote(L"--cache-path=" + install.Folder() + L"blocker\\cache")));
    // Seeded with 0 this time, so the wait must actually report the failure code 1.
    DWORD exitCode = 0;
    bool windowSeen = false;
    ASSERT_TRUE(WaitUntil([&] {
        windowSeen = windowSeen || !TopLevelWindowsOf(run.Id()).empty();
        return run.WaitForExit(0, &exitCode);
    }, kExitWaitMs, 5));
    // Failing to create the cache folder ends the launcher with 1 and no window.
    EXPECT_EQ(exitCode, 1u);
    EXPECT_FALSE(windowSeen);
    EXPECT_NE(install.Log().find("cannot create the cache folder"), std::string::npos) << install.Log();
}

} // namespace
