#pragma once
// Starting real programs from a test and watching what they do: exit codes,
// standard output and error, and their top-level windows.
#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    bool started = false;
    DWORD startError = 0;   // GetLastError of a CreateProcessW that failed
    bool timedOut = false;
    DWORD exitCode = 0;
    std::string output;   // standard output and standard error, interleaved
};

// Runs `commandLine` exactly as given (CreateProcessW), waits at most timeoutMs
// and kills it after that. Output is captured through a pipe when captureOutput.
ProcessResult RunProcess(const std::wstring& commandLine, DWORD timeoutMs, bool captureOutput = true,
                         const std::wstring& currentFolder = std::wstring());

// A started process that the test waits for itself; killed on destruction if
// still running.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const std::wstring& commandLine, const std::wstring& currentFolder = std::wstring());
    // True when it ended within the time; its code in *exitCode.
    bool Wait(DWORD timeoutMs, DWORD* exitCode = nullptr);
    void Kill();
    DWORD Id() const { return m_info.dwProcessId; }
    HANDLE Handle() const { return m_info.hProcess; }

private:
    PROCESS_INFORMATION m_info = {};
};

// Visible or hidden top-level windows owned by a process.
std::vector<HWND> TopLevelWindowsOf(DWORD processId, bool visibleOnly = true);

// The ids of the running processes started from `imagePath` (a full path, any
// letter case).
std::vector<DWORD> ProcessesStartedFrom(const std::wstring& imagePath);
// Polls until `predicate` holds or the time is up; true when it held.
template <typename Predicate>
bool WaitUntil(Predicate predicate, DWORD timeoutMs, DWORD stepMs = 20)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (predicate())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(stepMs);
    }
}
// Quotes one argument for a command line.
std::wstring Quote(const std::wstring& s);

} // namespace testsupport
