/*
 * Starts and stops the runtime and gives it one user-interface thread. CefInitialize either adopts
 * the calling thread, whose messages the client then pumps, or starts a thread of its own. Either
 * way, a hidden task window on that thread runs the tasks that PostUiTask posts or RunUiTask
 * sends. g_state holds the settings, the app and the browser list, and g_stateLock guards the
 * fields other threads read. CefShutdown tears down on the user-interface thread and then joins
 * any thread it started.
 */
#include "platform/cef/CefRuntime.h"

#include "platform/cef/Browser.h"
#include "platform/cef/CefCommandLine.h"
#include "platform/cef/CefTestPageChannel.h"
#include "platform/cef/RuntimeInternal.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace cefimpl {
namespace {

const wchar_t kTaskWindowClass[] = L"CefTaskWindow";
// Posted: lParam owns a std::function. Sent: lParam points to one.
constexpr UINT kRunPostedTask = WM_APP + 1;
// Both messages go to the task window. Posted tasks are deleted after they run. Sent tasks stay
// owned by the sender, which SendMessageW keeps blocked until the task returns.
constexpr UINT kRunSentTask = WM_APP + 2;

struct RuntimeState {
    bool initialized = false;
    bool multiThreaded = false;
    bool testChannel = false;
    DWORD uiThreadId = 0;
    HWND taskWindow = nullptr;
    std::thread uiThread;
    CefRefPtr<CefApp> app;
    std::vector<BrowserImpl*> browsers;   // user-interface thread only
    bool uiThreadEnding = false;          // user-interface thread only
};

RuntimeState g_state;
std::mutex g_stateLock;   // initialized, uiThreadId, taskWindow across threads

LRESULT CALLBACK TaskWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kRunPostedTask) {
        // Owning the heap copy here deletes it once the task returns.
        std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lParam));
        (*task)();
        return 0;
    }
    if (message == kRunSentTask) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateTaskWindow()
{
    WNDCLASSEXW wc = {sizeof(wc)};
    if (!GetClassInfoExW(Module(), kTaskWindowClass, &wc)) {
        wc = {sizeof(wc)};
        wc.lpfnWndProc = TaskWindowProc;
        wc.hInstance = Module();
        wc.lpszClassName = kTaskWindowClass;
        RegisterClassExW(&wc);
    }
    // HWND_MESSAGE makes a message-only window, which is never shown and only receives the task
    // messages. The class is registered once per process and reused on later initialisations.
    return CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Module(), nullptr);
}

// Tasks still queued when the runtime goes away are dropped, not leaked.
void DropQueuedTasks(HWND taskWindow)
{
    MSG msg;
    // Filtering on both the window and kRunPostedTask removes only task messages, and each one is
    // freed without running.
    while (PeekMessageW(&msg, taskWindow, kRunPostedTask, kRunPostedTask, PM_REMOVE))
        delete reinterpret_cast<std::function<void()>*>(msg.lParam);
}

// On the user-interface thread: everything of the runtime that lives there.
void TearDownUiThread()
{
    if (g_state.app)
        g_state.app->OnBeforeShutdown();
    // The loop runs over a copy holding references, so it stays valid if destroying a window
    // changes g_state.browsers.
    for (const CefRefPtr<BrowserImpl>& browser : LiveBrowsers())
        if (HWND window = browser->GetWindowHandle())
            DestroyWindow(window);
    HWND taskWindow;
    {
        // Clearing taskWindow under the lock makes later PostUiTask calls fail and RunUiTask calls
        // do nothing. So no task can be queued after the drain below.
        std::lock_guard<std::mutex> hold(g_stateLock);
        taskWindow = g_state.taskWindow;
        g_state.taskWindow = nullptr;
    }
    DropQueuedTasks(taskWindow);
    DestroyWindow(taskWindow);
    ForgetWebDocuments();
}

void UiThreadMain(HANDLE ready, bool* started)
{
    // The window and thread id are published, and `started` is written, before SetEvent, so
    // CefInitialize sees them once its wait returns.
    HWND taskWindow = CreateTaskWindow();
    {
        std::lock_guard<std::mutex> hold(g_stateLock);
        g_state.taskWindow = taskWindow;
        g_state.uiThreadId = GetCurrentThreadId();
    }
    *started = taskWindow != nullptr;
    SetEvent(ready);
    if (!taskWindow)
        return;
    // The thread runs until CefShutdown ends it: a quit message that a client
    // posts to it by mistake does not take the browsers down.
    MSG msg;
    for (;;) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // GetMessageW gives -1 on error and 0 for a quit message. A quit message ends the loop
        // only after the shutdown task has set uiThreadEnding.
        if (got == -1 || (got == 0 && g_state.uiThreadEnding))
            break;
        if (got == 0)
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool CreateCacheFolder(const CefString& path)
{
    // An empty path means no cache folder and is not an error.
    if (path.empty())
        return true;
    wchar_t full[MAX_PATH] = {};
    if (!GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr))
        return false;
    // Its result is not checked: success is judged by the folder existing afterwards, which also
    // covers a folder that was already there.
    SHCreateDirectoryExW(nullptr, full, nullptr);
    DWORD attributes = GetFileAttributesW(full);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ReadTestChannelSwitch()
{
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    commandLine->InitFromString(GetCommandLineW());
    return commandLine->HasSwitch(kTestPageChannelSwitch);
}

} // namespace

bool IsInitialized()
{
    std::lock_guard<std::mutex> hold(g_stateLock);
    return g_state.initialized;
}

bool IsMultiThreaded()
{
    return g_state.multiThreaded;
}

DWORD UiThreadId()
{
    std::lock_guard<std::mutex> hold(g_stateLock);
    return g_state.uiThreadId;
}

bool OnUiThread()
{
    return UiThreadId() == GetCurrentThreadId();
}

HINSTANCE Module()
{
    return GetModuleHandleW(nullptr);
}

CefRefPtr<CefApp> App()
{
    return g_state.app;
}

bool TestChannelEnabled()
{
    return g_state.testChannel;
}

bool PostUiTask(std::function<void()> task)
{
    std::lock_guard<std::mutex> hold(g_stateLock);
    if (!g_state.taskWindow)
        return false;
    auto* owned = new std::function<void()>(std::move(task));
    if (!PostMessageW(g_state.taskWindow, kRunPostedTask, 0, reinterpret_cast<LPARAM>(owned))) {
        delete owned;
        return false;
    }
    return true;
}

void RunUiTask(const std::function<void()>& task)
{
    HWND taskWindow;
    DWORD uiThread;
    {
        std::lock_guard<std::mutex> hold(g_stateLock);
        taskWindow = g_state.taskWindow;
        uiThread = g_state.uiThreadId;
    }
    if (!taskWindow)
        return;
    if (uiThread == GetCurrentThreadId())
        task();
    else
        SendMessageW(taskWindow, kRunSentTask, 0, reinterpret_cast<LPARAM>(&task));
}

void AddBrowser(BrowserImpl* browser)
{
    g_state.browsers.push_back(browser);
}

void RemoveBrowser(BrowserImpl* browser)
{
    auto& list = g_state.browsers;
    list.erase(std::remove(list.begin(), list.end(), browser), list.end());
}

std::vector<CefRefPtr<BrowserImpl>> LiveBrowsers()
{
    return std::vector<CefRefPtr<BrowserImpl>>(g_state.browsers.begin(), g_state.browsers.end());
}

} // namespace cefimpl

using namespace cefimpl;

bool CefInitialize(const _cef_settings_t& settings, CefRefPtr<CefApp> app)
{
    // A second call while initialised fails, as does a settings struct whose size field does not
    // match this build's struct.
    if (IsInitialized() || settings.size != sizeof(_cef_settings_t))
        return false;
    // The log opens first so the failures below can be logged; each failure path closes it again.
    OpenLog(settings.log_file, settings.log_severity);
    if (!CreateCacheFolder(settings.cache_path)) {
        Log(LOGSEVERITY_ERROR, L"CefInitialize: cannot create the cache folder " + settings.cache_path.ToWString());
        CloseLog();
        return false;
    }
    if (!RegisterBrowserWindowClass()) {
        Log(LOGSEVERITY_ERROR, "CefInitialize: cannot register the browser window class");
        CloseLog();
        return false;
    }
    g_state.multiThreaded = settings.multi_threaded_message_loop;
    g_state.uiThreadEnding = false;
    g_state.testChannel = ReadTestChannelSwitch();
    g_state.app = app;
    if (g_state.multiThreaded) {
        // A manual-reset event: CefInitialize blocks until the new thread has made its task window
        // or failed to.
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        bool started = false;
        g_state.uiThread = std::thread(UiThreadMain, ready, &started);
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
        if (!started) {
            // The thread has already returned, so this join does not block.
            g_state.uiThread.join();
            g_state.app = nullptr;
            Log(LOGSEVERITY_ERROR, "CefInitialize: cannot start the user-interface thread");
            CloseLog();
            return false;
        }
    } else {
        // Single-threaded: the calling thread becomes the user-interface thread, and it must pump
        // messages, for example through CefRunMessageLoop, for tasks to run.
        HWND taskWindow = CreateTaskWindow();
        if (!taskWindow) {
            g_state.app = nullptr;
            CloseLog();
            return false;
        }
        std::lock_guard<std::mutex> hold(g_stateLock);
        g_state.taskWindow = taskWindow;
        g_state.uiThreadId = GetCurrentThreadId();
    }
    {
        std::lock_guard<std::mutex> hold(g_stateLock);
        // Set last, so IsInitialized turns true only once the task window and thread id are in
        // place.
        g_state.initialized = true;
    }
    Log(LOGSEVERITY_INFO, "CefInitialize: multi-threaded message loop " +
                              std::string(g_state.multiThreaded ? "on" : "off") + ", user-interface thread " +
                              std::to_string(UiThreadId()));
    if (app)
        PostUiTask([app] { app->OnContextInitialized(); });
    return true;
}

void CefRunMessageLoop()
{
    if (!IsInitialized() || IsMultiThreaded())
        return;
    MSG msg;
    // Returns on a quit message (0) or on an error (-1).
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void CefShutdown()
{
    if (!IsInitialized())
        return;
    if (g_state.multiThreaded) {
        // RunUiTask blocks until the teardown has run on the user-interface thread. The quit
        // message then ends the loop in UiThreadMain, so the join below returns.
        RunUiTask([] {
            TearDownUiThread();
            g_state.uiThreadEnding = true;
            PostQuitMessage(0);
        });
        g_state.uiThread.join();
    } else {
        TearDownUiThread();
    }
    {
        std::lock_guard<std::mutex> hold(g_stateLock);
        g_state.initialized = false;
        g_state.uiThreadId = 0;
    }
    g_state.app = nullptr;
    g_state.testChannel = false;
    Log(LOGSEVERITY_INFO, "CefShutdown: the runtime is shut down");
    CloseLog();
}
