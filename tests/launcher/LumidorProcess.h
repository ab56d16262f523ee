#pragma once
// Running the real launcher from a test: a folder holding a copy of it and its
// two start pages, a started launcher with its runtime log, its windows, and
// the runtime's test channel through which the test acts as the page.
#include "ChildProcess.h"
#include "TempDir.h"

#include <windows.h>

#include <string>

namespace testsupport {

// The switches every test run gives: the page channel and an informative log.
std::wstring TestRuntimeSwitches(const std::wstring& logPath);

class LumidorInstall {
public:
    // `program` is copied into the folder under the same file name.
    explicit LumidorInstall(const std::wstring& program);
    LumidorInstall(const LumidorInstall&) = delete;
    LumidorInstall& operator=(const LumidorInstall&) = delete;

    const std::wstring& Folder() const { return m_dir.Path(); }
    const std::wstring& Exe() const { return m_exe; }
    std::wstring LogPath() const { return m_dir / L"runtime.log"; }
    std::string Log() const;

private:
    TempDir m_dir;
    std::wstring m_exe;
};

class LumidorRun {
public:
    // Starts the install's program with `arguments` (after the program name).
    bool Start(const LumidorInstall& install, const std::wstring& arguments);
    // Its main window is shown and the start page has a script context.
    bool WaitUntilReady(const LumidorInstall& install, DWORD timeoutMs = 20000);
    // True when it ended within the time; its code in *exitCode.
    bool WaitForExit(DWORD timeoutMs, DWORD* exitCode);
    DWORD Id() const { return m_process.Id(); }
    HWND MainWindow() const;
    HWND BrowserWindow() const;
    // A command of the runtime's test channel (close, reload, call ...).
    bool SendPageCommand(const std::wstring& command) const;

private:
    ChildProcess m_process;
};

// The "Tovrin IDE.exe" stand-in's path in the test program's folder.
std::wstring IdeStandInProgram();

} // namespace testsupport
