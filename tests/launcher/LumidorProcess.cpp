/*
 * Starts the real launcher from a temporary folder and watches it from outside. LumidorInstall
 * copies the program into its folder next to a startup folder holding two small pages, and reads
 * runtime.log from that folder. LumidorRun starts the copy with that folder as its working folder
 * and polls for its main window, its browser child and a "context created" line in the log. It
 * then drives the page by sending WM_COPYDATA messages on the runtime's test channel.
 */
#include "LumidorProcess.h"

#include "platform/cef/CefTestPageChannel.h"

namespace testsupport {

// The log-file switch is quoted as a whole, so a log path containing spaces stays one argument.
std::wstring TestRuntimeSwitches(const std::wstring& logPath)
{
    return L"--test-page-channel " + Quote(L"--log-file=" + logPath) + L" --log-severity=info";
}

LumidorInstall::LumidorInstall(const std::wstring& program) : m_dir(L"lumidor")
{
    // The copy keeps the name after the last backslash. A name without a backslash is kept whole,
    // because npos plus one wraps to zero.
    m_exe = m_dir / program.substr(program.rfind(L'\\') + 1);
    CopyFileW(program.c_str(), m_exe.c_str(), FALSE);
    MakeFolders(m_dir / L"startup");
    WriteFileBytes(m_dir / L"startup\\login.html",
                   "<html><head><title>Lumidor \xE7\x99\xBB\xE5\xBD\x95</title></head><body></body></html>");
    WriteFileBytes(m_dir / L"startup\\loading.html",
                   "<html><head><title>Lumidor \xE5\x8A\xA0\xE8\xBD\xBD\xE4\xB8\xAD</title></head><body></body></html>");
}

std::string LumidorInstall::Log() const
{
    std::string text;
    ReadFileBytes(LogPath(), &text);
    return text;
}

bool LumidorRun::Start(const LumidorInstall& install, const std::wstring& arguments)
{
    return m_process.Start(Quote(install.Exe()) + L" " + arguments, install.Folder());
}

bool LumidorRun::WaitUntilReady(const LumidorInstall& install, DWORD timeoutMs)
{
    // The log is read again on each poll. Ready means a visible main window, a browser child
    // inside it, and the log line all at once.
    return WaitUntil([&] {
        HWND main = MainWindow();
        return main && IsWindowVisible(main) && BrowserWindow() &&
               install.Log().find("context created") != std::string::npos;
    }, timeoutMs);
}

bool LumidorRun::WaitForExit(DWORD timeoutMs, DWORD* exitCode)
{
    return m_process.Wait(timeoutMs, exitCode);
}

HWND LumidorRun::MainWindow() const
{
    // Only the process's top-level windows whose class name is LUMIDOR count, and the first one
    // found is returned.
    for (HWND window : TopLevelWindowsOf(m_process.Id(), false)) {
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (std::wstring(name) == L"LUMIDOR")
            return window;
    }
    return nullptr;
}

HWND LumidorRun::BrowserWindow() const
{
    HWND main = MainWindow();
    return main ? FindWindowExW(main, nullptr, kBrowserWindowClass, nullptr) : nullptr;
}

bool LumidorRun::SendPageCommand(const std::wstring& command) const
{
    HWND browser = BrowserWindow();
    if (!browser)
        return false;
    // The byte count covers the characters without a terminating NUL. The call gives up after 10
    // seconds or if the window hangs, and succeeds only when the browser window answers 1.
    COPYDATASTRUCT data = {kTestPageChannelId, static_cast<DWORD>(command.size() * sizeof(wchar_t)),
                           const_cast<wchar_t*>(command.data())};
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(browser, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 10000,
                               &result) &&
           result == 1;
}

std::wstring IdeStandInProgram()
{
    return ProgramFolder() + L"ide\\Tovrin IDE.exe";
}

} // namespace testsupport
