/*
 * Starts real programs for tests and observes them. RunProcess runs one to its end or its timeout
 * and can capture its standard output and error through one inherited pipe, drained by a reader
 * thread while the test waits. ChildProcess owns a started process's handles until Kill, which
 * Start and the destructor both call, so one object holds at most one process. TopLevelWindowsOf
 * and ProcessesStartedFrom find a process's windows and the running processes of one image path.
 */
#include "ChildProcess.h"

#include <tlhelp32.h>

#include <thread>

namespace testsupport {

ProcessResult RunProcess(const std::wstring& commandLine, DWORD timeoutMs, bool captureOutput,
                         const std::wstring& currentFolder)
{
    ProcessResult result;
    // Both pipe ends are created inheritable; the read end then loses inheritance so only the
    // write end reaches the child.
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (captureOutput) {
        CreatePipe(&readEnd, &writeEnd, &sa, 0);
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    }
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    if (captureOutput) {
        si.dwFlags = STARTF_USESTDHANDLES;
        // STARTF_USESTDHANDLES sets all three handles, so standard input is passed through
        // unchanged.
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = writeEnd;
        si.hStdError = writeEnd;
    }
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into its command-line buffer, so it gets a writable copy.
    std::wstring cmd = commandLine;
    result.started = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, captureOutput, 0, nullptr,
                                    currentFolder.empty() ? nullptr : currentFolder.c_str(), &si, &pi) != FALSE;
    if (!result.started)
        result.startError = GetLastError();
    // The parent's write end must close after the start: ReadFile reports end of file only once
    // every write end is closed, the child's included, so keeping it open would make the reader,
    // and the join, wait forever.
    if (writeEnd)
        CloseHandle(writeEnd);
    if (!result.started) {
        if (readEnd)
            CloseHandle(readEnd);
        return result;
    }
    std::thread reader;
    if (readEnd) {
        // Reads while the test waits, so a child that writes more than the pipe holds is not
        // blocked on a full pipe.
        reader = std::thread([&] {
            char buf[4096];
            DWORD got = 0;
            while (ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got > 0)
                result.output.append(buf, got);
        });
    }
    // On timeout the child is terminated with code 1 and given up to 5 seconds to end.
    if (WaitForSingleObject(pi.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        result.timedOut = true;
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    GetExitCodeProcess(pi.hProcess, &result.exitCode);
    // Joined only after the child has ended and closed its write end, and before `result` is
    // returned, since the thread writes into it.
    if (reader.joinable())
        reader.join();
    if (readEnd)
        CloseHandle(readEnd);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return result;
}

ChildProcess::~ChildProcess()
{
    Kill();
}

bool ChildProcess::Start(const std::wstring& commandLine, const std::wstring& currentFolder)
{
    Kill();
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    std::wstring cmd = commandLine;
    // Kill has zeroed m_info, so after a failed start Handle() is null and Wait returns false.
    return CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr,
                          currentFolder.empty() ? nullptr : currentFolder.c_str(), &si, &m_info) != FALSE;
}

bool ChildProcess::Wait(DWORD timeoutMs, DWORD* exitCode)
{
    if (!m_info.hProcess)
        return false;
    // A timeout leaves the handle open, so Wait can be called again.
    if (WaitForSingleObject(m_info.hProcess, timeoutMs) != WAIT_OBJECT_0)
        return false;
    if (exitCode)
        GetExitCodeProcess(m_info.hProcess, exitCode);
    return true;
}

void ChildProcess::Kill()
{
    if (!m_info.hProcess)
        return;
    // Terminates only a process still running, then closes both handles and zeroes m_info, so a
    // second Kill does nothing.
    if (WaitForSingleObject(m_info.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(m_info.hProcess, 1);
        WaitForSingleObject(m_info.hProcess, 5000);
    }
    CloseHandle(m_info.hThread);
    CloseHandle(m_info.hProcess);
    m_info = {};
}

namespace {
struct WindowSearch {
    DWORD pid;
    bool visibleOnly;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM param)
{
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == search->pid && (!search->visibleOnly || IsWindowVisible(hwnd)))
        search->found.push_back(hwnd);
    // Returning TRUE keeps EnumWindows going over every top-level window.
    return TRUE;
}
} // namespace

std::vector<HWND> TopLevelWindowsOf(DWORD processId, bool visibleOnly)
{
    WindowSearch search{processId, visibleOnly, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring Quote(const std::wstring& s)
{
    return L"\"" + s + L"\"";
}

std::vector<DWORD> ProcessesStartedFrom(const std::wstring& imagePath)
{
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        // Processes that cannot be opened with limited query rights are skipped.
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process)
            continue;
        wchar_t path[MAX_PATH * 2];
        DWORD size = MAX_PATH * 2;
        // On success `size` holds the path length without the terminator; the comparison is
        // ordinal and ignores letter case.
        if (QueryFullProcessImageNameW(process, 0, path, &size) &&
            CompareStringOrdinal(path, static_cast<int>(size), imagePath.c_str(), static_cast<int>(imagePath.size()),
                                 TRUE) == CSTR_EQUAL)
            ids.push_back(entry.th32ProcessID);
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return ids;
}

} // namespace testsupport
