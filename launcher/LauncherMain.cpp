#include "launcher/LauncherMain.h"

#include "launcher/BrowserSettings.h"
#include "launcher/IdeWindows.h"
#include "launcher/LauncherMutexes.h"
#include "launcher/MainWindow.h"
#include "launcher/Resource.h"
#include "platform/cef/CefRuntime.h"

namespace {

class MutexHandle {
public:
    explicit MutexHandle(HANDLE handle) : m_handle(handle) {}
    ~MutexHandle()
    {
        if (m_handle)
            CloseHandle(m_handle);
    }
    MutexHandle(const MutexHandle&) = delete;
    MutexHandle& operator=(const MutexHandle&) = delete;

    bool Valid() const { return m_handle != nullptr; }

private:
    HANDLE m_handle;
};

// A named mutex that may exist already: the handle, and whether it did.
struct NamedMutex {
    explicit NamedMutex(const wchar_t* name)
        : handle(CreateMutexW(nullptr, FALSE, name)), existed(GetLastError() == ERROR_ALREADY_EXISTS)
    {
    }
    MutexHandle handle;
    bool existed;
    bool AlreadyHeld() const { return handle.Valid() && existed; }
};

// When the IDE runs, its last active window comes to the front (restored
// first when minimised) and the launcher has nothing more to do.
bool GiveWayToRunningIde()
{
    NamedMutex probe(IdeRunningMutex);
    if (!probe.AlreadyHeld())
        return false;   // the probe's handle closes here: no mutex stays behind
    HWND windows[kIdeWindowLimit];
    if (FindIdeWindows(windows) > 0) {
        HWND window = GetLastActivePopup(windows[0]);
        if (IsIconic(window))
            ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
    }
    return true;
}

// The launcher's own loop, for a runtime with a user-interface thread of its
// own; only here do the accelerators work.
int RunLauncherLoop(HINSTANCE instance)
{
    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDC_LUMIDOR));
    MSG msg = {};
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        if (got == -1)
            return 0;
        if (!TranslateAcceleratorW(msg.hwnd, accelerators, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return static_cast<int>(msg.wParam);
}

} // namespace

int LauncherMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine, int showCommand)
{
    // Held until the process ends; a launcher that finds it ends silently.
    NamedMutex launcher(LauncherMutex);
    if (launcher.AlreadyHeld())
        return 0;
    if (GiveWayToRunningIde())
        return 0;

    InitCommandLine();
    _cef_settings_t settings = {};
    settings.size = sizeof(settings);
    CefRefPtr<CefApp> app;
    GetSettingsFromCommandLine(settings, app);
    // Without the runtime there is no page to log in with: an empty window
    // without a title bar would only stand in the way, so none is shown.
    if (!CefInitialize(settings, app))
        return kRuntimeUnavailableExitCode;

    LoadStringW(instance, IDS_APP_TITLE, g_windowTitle, 100);
    LoadStringW(instance, IDC_LUMIDOR, g_windowClassName, 100);
    RegisterMainWindowClass(instance);
    if (!InitMainWindow(instance, showCommand)) {
        CefShutdown();
        return 0;
    }

    int exitCode = 0;
    if (settings.multi_threaded_message_loop)
        exitCode = RunLauncherLoop(instance);
    else
        CefRunMessageLoop();   // ends on the quit message, whose code is always 0
    CefShutdown();
    return exitCode;
}
