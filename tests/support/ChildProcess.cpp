#include "ChildProcess.h"

#include <thread>

namespace testsupport {

ProcessResult RunProcess(const std::wstring& commandLine, DWORD timeoutMs, bool captureOutput,
                         const std::wstring& currentFolder)
{
    ProcessResult result;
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
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = writeEnd;
        si.hStdError = writeEnd;
    }
    PROCESS_INFORMATION pi = {};
    std::wstring cmd = commandLine;
    result.started = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, captureOutput, 0, nullptr,
                                    currentFolder.empty() ? nullptr : currentFolder.c_str(), &si, &pi) != FALSE;
    if (writeEnd)
        CloseHandle(writeEnd);
    if (!result.started) {
        if (readEnd)
            CloseHandle(readEnd);
        return result;
    }
    std::thread reader;
    if (readEnd) {
        reader = std::thread([&] {
            char buf[4096];
            DWORD got = 0;
            while (ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got > 0)
                result.output.append(buf, got);
        });
    }
    if (WaitForSingleObject(pi.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        result.timedOut = true;
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    GetExitCodeProcess(pi.hProcess, &result.exitCode);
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
    return CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr,
                          currentFolder.empty() ? nullptr : currentFolder.c_str(), &si, &m_info) != FALSE;
}

bool ChildProcess::Wait(DWORD timeoutMs, DWORD* exitCode)
{
    if (!m_info.hProcess)
        return false;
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

} // namespace testsupport
