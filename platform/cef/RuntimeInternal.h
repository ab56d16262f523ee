#pragma once
// Inside the runtime: its state, its user-interface thread and task queue, its
// log. Not for clients.
#include "platform/cef/CefApp.h"
#include "platform/cef/CefTypes.h"
#include "platform/cef/CefV8.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace cefimpl {

class BrowserImpl;

bool IsInitialized();
bool IsMultiThreaded();
bool OnUiThread();
DWORD UiThreadId();
HINSTANCE Module();
CefRefPtr<CefApp> App();
// The runtime's switch "test-page-channel" was given.
bool TestChannelEnabled();

// Queues `task` for the user-interface thread; false when not initialised.
bool PostUiTask(std::function<void()> task);
// Runs `task` on the user-interface thread and waits for it (at once when
// called there). Does nothing when not initialised.
void RunUiTask(const std::function<void()>& task);

// The browsers whose windows exist (user-interface thread only).
void AddBrowser(BrowserImpl* browser);
void RemoveBrowser(BrowserImpl* browser);
std::vector<CefRefPtr<BrowserImpl>> LiveBrowsers();

// The runtime's log file (settings log_file and log_severity).
void OpenLog(const CefString& path, cef_log_severity_t minimum);
void CloseLog();
void Log(cef_log_severity_t severity, const std::string& utf8Line);
void Log(cef_log_severity_t severity, const std::wstring& line);

// The page's script of `context` runs while the scope lives: native functions
// that it calls see `context` as the entered context. Scopes nest, per thread.
class ScriptScope {
public:
    explicit ScriptScope(CefRefPtr<CefV8Context> context);
    ~ScriptScope();
    ScriptScope(const ScriptScope&) = delete;
    ScriptScope& operator=(const ScriptScope&) = delete;

    static CefRefPtr<CefV8Context> Innermost();

private:
    CefRefPtr<CefV8Context> m_context;
    ScriptScope* m_outer;
};

// Documents of web addresses. This runtime does not fetch from the network: a
// web address loads only when a test has published a document for it
// (CefTestPage.h). User-interface thread only; forgotten at shut-down.
void PublishWebDocument(const std::wstring& url, const std::string& document);
bool FindWebDocument(const std::wstring& url, std::string* document);
void ForgetWebDocuments();

// Local documents: a file URL or a plain path ("C:\x\a.html", "C:\x\dir/a.html").
bool LocalPathOf(const std::wstring& url, std::wstring* path);
std::wstring FileUrlOf(const std::wstring& path);

// The browser window's class, registered at initialisation.
bool RegisterBrowserWindowClass();
// A test command sent to a browser window (CefTestPageChannel.h); true when done.
bool RunTestChannelCommand(BrowserImpl* browser, const std::wstring& command);

} // namespace cefimpl
