// The real Pivotine.exe, started the way Quorvane starts it: an exact command line,
// then watched for its windows, its copy and its exit code. Several runs go on at
// once, since each of them waits three seconds before it does anything.
#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace testsupport;

namespace {

const wchar_t kFailureText[] = L"An error occurred when updating Updater!";
const std::string kNewProgram = "new Quorvane.exe bytes";
const std::string kInstalledProgram = "installed Quorvane.exe bytes, a little longer";
const std::string kLookAlike = "another file, named like the path with its look-alike characters";

std::wstring PivotineExe()
{
    return BinFolder() + L"Pivotine.exe";
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM param)
{
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(child);
    return TRUE;
}

// The message text of a message box: its one static control that is not the icon.
std::wstring MessageTextOf(HWND box)
{
    std::vector<HWND> children;
    EnumChildWindows(box, CollectChild, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
        bool isIcon = (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
        if (ClassOf(child) == L"Static" && !isIcon && !TextOf(child).empty())
            return TextOf(child);
    }
    return std::wstring();
}

// One Pivotine process and what was seen of it.
struct PivotineRun {
    std::wstring what;
    ChildProcess process;
    DWORD startTick = 0;
    bool started = false;
    bool ended = false;
    DWORD exitCode = 1;
    DWORD elapsedMs = 0;
    int windowsSeen = 0;
    // Distinct message boxes answered; a box stays listed for a moment after its press.
    std::vector<HWND> boxesPressed;
    std::wstring boxTitle;
    std::wstring boxText;
    bool okButtonFound = false;

    void Start(const std::wstring& exe, const std::wstring& argumentText)
    {
        std::wstring commandLine = Quote(exe);
        if (!argumentText.empty())
            commandLine += L" " + argumentText;
        startTick = GetTickCount();
        started = process.Start(commandLine);
    }

    // One look at the process: notes its windows, answers a message box as a
    // user would, and notes its end.
    void Look()
    {
        if (!started || ended)
            return;
        for (HWND window : TopLevelWindowsOf(process.Id())) {
            ++windowsSeen;
            if (ClassOf(window) != L"#32770" ||
                std::find(boxesPressed.begin(), boxesPressed.end(), window) != boxesPressed.end())
                continue;
            boxTitle = TextOf(window);
            boxText = MessageTextOf(window);
            HWND ok = GetDlgItem(window, IDOK);
            okButtonFound = ok != nullptr;
            if (ok != nullptr && !boxText.empty()) {
                PostMessageW(ok, BM_CLICK, 0, 0);
                boxesPressed.push_back(window);
            }
        }
        if (process.Wait(0, &exitCode)) {
            ended = true;
            elapsedMs = GetTickCount() - startTick;
        }
    }
};

using Runs = std::vector<std::unique_ptr<PivotineRun>>;

void WatchUntilAllEnd(const Runs& runs, DWORD timeoutMs)
{
    WaitUntil([&] {
        bool allEnded = true;
        for (const auto& run : runs) {
            run->Look();
            allEnded = allEnded && (run->ended || !run->started);
        }
        return allEnded;
    }, timeoutMs, 50);
}

class Pivotine : public ::testing::Test {
protected:
    PivotineRun& Run(const std::wstring& what, const std::wstring& argumentText,
                     const std::wstring& exe = PivotineExe())
    {
        m_runs.push_back(std::make_unique<PivotineRun>());
        PivotineRun& run = *m_runs.back();
        run.what = what;
        run.Start(exe, argumentText);
        EXPECT_TRUE(run.started) << "started: " << testing::PrintToString(what);
        return run;
    }

    // A new program in the temp folder and an installed one to be replaced.
    struct Paths {
        std::wstring source;
        std::wstring target;
    };
    Paths MakePrograms(const std::wstring& sourceFolder, const std::wstring& targetFolder)
    {
        Paths paths{m_dir / (sourceFolder + L"\\Quorvane.exe"), m_dir / (targetFolder + L"\\Quorvane.exe")};
        MakeFolders(m_dir / sourceFolder);
        MakeFolders(m_dir / targetFolder);
        EXPECT_TRUE(WriteFileBytes(paths.source, kNewProgram));
        EXPECT_TRUE(WriteFileBytes(paths.target, kInstalledProgram));
        return paths;
    }

    TempDir m_dir{L"pivotine"};
    Runs m_runs;
};

TEST_F(Pivotine, ReplacesTheTargetAfterThreeSecondsShowingNothing)
{
    const Paths spaced = MakePrograms(L"temp dir", L"installed here");
    const Paths chinese = MakePrograms(L"\u65b0\u7248", L"\u5b89\u88c5"); // in the ANSI code page 936
    Run(L"two quoted paths with blanks", Quote(spaced.source) + L" " + Quote(spaced.target));
    Run(L"two quoted GBK paths", Quote(chinese.source) + L" " + Quote(chinese.target));
    // Only the arguments must be ANSI text, not the program's own path.
    const Paths fromOrdinal = MakePrograms(L"from ordinal\\temp", L"from ordinal\\installed");
    const std::wstring ordinalExe = m_dir / L"\u00aa\\Pivotine.exe";
    MakeFolders(m_dir / L"\u00aa");
    ASSERT_TRUE(CopyFileW(PivotineExe().c_str(), ordinalExe.c_str(), TRUE));
    Run(L"started from a folder outside the ANSI code page", Quote(fromOrdinal.source) + L" " + Quote(fromOrdinal.target),
        ordinalExe);

    // Nothing may be copied before the three seconds are over.
    WaitUntil([&] {
        for (const auto& run : m_runs)
            run->Look();
        return GetTickCount() - m_runs.front()->startTick >= 2000;
    }, 2500, 50);
    EXPECT_EQ(ReadFileBytes(spaced.target), kInstalledProgram);
    EXPECT_EQ(ReadFileBytes(chinese.target), kInstalledProgram);
    EXPECT_EQ(ReadFileBytes(fromOrdinal.target), kInstalledProgram);

    WatchUntilAllEnd(m_runs, 30000);
    for (const auto& run : m_runs) {
        SCOPED_TRACE(testing::PrintToString(run->what));
        ASSERT_TRUE(run->ended);
        EXPECT_EQ(run->exitCode, 0u);
        EXPECT_GE(run->elapsedMs, 3000u);
        EXPECT_EQ(run->windowsSeen, 0);
    }
    EXPECT_EQ(ReadFileBytes(spaced.target), kNewProgram);
    EXPECT_EQ(ReadFileBytes(chinese.target), kNewProgram);
    EXPECT_EQ(ReadFileBytes(fromOrdinal.target), kNewProgram);
    EXPECT_EQ(ReadFileBytes(spaced.source), kNewProgram) << "the new program stays in the temp folder";
}

TEST_F(Pivotine, AFailedUpdateShowsTheMessageAndLeavesTheTarget)
{
    struct Case {
        const wchar_t* what;
        std::wstring arguments;
        std::wstring target;
        std::wstring exe;
        const wchar_t* title;
        // A file that a look-alike of a path would name: it must stay as it is.
        std::wstring lookAlike = std::wstring();
    };
    std::vector<Case> cases;

    const Paths locked = MakePrograms(L"locked\\temp", L"locked");
    cases.push_back({L"target held open without sharing", Quote(locked.source) + L" " + Quote(locked.target),
                     locked.target, PivotineExe(), L"Pivotine"});

    const Paths missing = MakePrograms(L"missing\\temp", L"missing");
    cases.push_back({L"missing source", Quote(m_dir / L"missing\\temp\\none.exe") + L" " + Quote(missing.target),
                     missing.target, PivotineExe(), L"Pivotine"});

    const Paths unclosed = MakePrograms(L"unclosed\\temp", L"unclosed");
    cases.push_back({L"target without its closing quote", Quote(unclosed.source) + L" \"" + unclosed.target,
                     unclosed.target, PivotineExe(), L"Pivotine"});

    const Paths noBlank = MakePrograms(L"noblank\\temp", L"noblank");
    cases.push_back({L"unquoted source not followed by a blank", noBlank.source + Quote(noBlank.target),
                     noBlank.target, PivotineExe(), L"Pivotine"});

    const Paths empty = MakePrograms(L"empty\\temp", L"empty");
    cases.push_back({L"empty argument text", L"", empty.target, PivotineExe(), L"Pivotine"});

    // The paths travel as ANSI text: a name outside code page 936 cannot be reached.
    const Paths foreign = MakePrograms(L"foreign\\temp", L"foreign\\\u05d0");
    cases.push_back({L"target outside the ANSI code page", Quote(foreign.source) + L" " + Quote(foreign.target),
                     foreign.target, PivotineExe(), L"Pivotine"});

    // "\u00aa" has no form in code page 936, and the ANSI command line would call
    // it "a": the file named with "a" instead is another file.
    auto lookAlikeIn = [&](const std::wstring& folder) {
        const std::wstring path = m_dir / (folder + L"\\a\\Quorvane.exe");
        MakeFolders(m_dir / (folder + L"\\a"));
        EXPECT_TRUE(WriteFileBytes(path, kLookAlike));
        return path;
    };
    const Paths ordinalTarget = MakePrograms(L"ordinal\\temp", L"ordinal\\\u00aa");
    cases.push_back({L"target holding U+00AA", Quote(ordinalTarget.source) + L" " + Quote(ordinalTarget.target),
                     ordinalTarget.target, PivotineExe(), L"Pivotine", lookAlikeIn(L"ordinal")});
    const Paths ordinalSource = MakePrograms(L"ordinal source\\\u00aa", L"ordinal source");
    cases.push_back({L"source holding U+00AA", Quote(ordinalSource.source) + L" " + Quote(ordinalSource.target),
                     ordinalSource.target, PivotineExe(), L"Pivotine", lookAlikeIn(L"ordinal source")});

    // The title is the executable's own file name, whatever it is called.
    const Paths renamed = MakePrograms(L"renamed\\temp", L"renamed");
    const std::wstring renamedExe = m_dir / L"renamed\\temp\\Helper.exe";
    ASSERT_TRUE(CopyFileW(PivotineExe().c_str(), renamedExe.c_str(), TRUE));
    cases.push_back({L"renamed copy, missing source",
                     Quote(m_dir / L"renamed\\temp\\none.exe") + L" " + Quote(renamed.target), renamed.target,
                     renamedExe, L"Helper"});

    HANDLE held = CreateFileW(locked.target.c_str(), GENERIC_READ, /*share*/ 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    for (const Case& c : cases)
        Run(c.what, c.arguments, c.exe);
    WatchUntilAllEnd(m_runs, 60000);
    CloseHandle(held);

    for (size_t i = 0; i < cases.size(); ++i) {
        const PivotineRun& run = *m_runs[i];
        SCOPED_TRACE(testing::PrintToString(run.what));
        ASSERT_TRUE(run.ended) << "a box nobody could press, or no end";
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_GE(run.elapsedMs, 3000u);
        EXPECT_EQ(run.boxesPressed.size(), 1u);
        EXPECT_TRUE(run.okButtonFound);
        EXPECT_EQ(run.boxTitle, cases[i].title);
        EXPECT_EQ(run.boxText, kFailureText);
        EXPECT_EQ(ReadFileBytes(cases[i].target), kInstalledProgram);
        if (!cases[i].lookAlike.empty()) {
            EXPECT_EQ(ReadFileBytes(cases[i].lookAlike), kLookAlike);
        }
    }
}

} // namespace
