#pragma once
// The launcher's browser client at work in the test process: the runtime
// initialised (default or multi-threaded mode), a parent window standing for
// the main window, g_clientHandler as the browser's client, and the start page
// whose script context has the page functions. The test program's folder
// stands for the launcher's: the build puts "startup/login.html" there, and
// Dir() is a fresh folder inside it.
#include "launcher/ClientHandler.h"
#include "platform/cef/CefApp.h"
#include "platform/cef/CefTestPage.h"

#include "TempDir.h"

#include <windows.h>

#include <string>

class BrowserFixture {
public:
    struct Options {
        bool multiThreaded = false;
        // Shown without being activated. (A shown parent costs Wine two
        // seconds to destroy under Xvfb without a window manager.)
        bool shown = false;
        CefRefPtr<CefApp> app;
    };
    BrowserFixture();
    explicit BrowserFixture(const Options& options);
    ~BrowserFixture();
    BrowserFixture(const BrowserFixture&) = delete;
    BrowserFixture& operator=(const BrowserFixture&) = delete;

    // The browser exists and its start page has a script context.
    bool Ready() const { return m_ready; }
    HWND Parent() const { return m_parent; }
    CefRefPtr<CefBrowser> Browser() const { return m_browser; }
    CefRefPtr<CefV8Context> Context() const { return cef_testing::MainContext(m_browser); }
    // Holds "startup\frame.html"; a sub-folder of the launcher's folder.
    const testsupport::TempDir& Dir() const { return m_dir; }
    // The start page's file URL.
    static std::wstring PageUrl();
    // The start page as the launcher names it: its folder and "startup/login.html".
    static std::wstring StartPage();
    // How often the parent was asked to close (WM_CLOSE), which it only counts.
    int CloseRequests() const;

    // The page calls window.<name>(arguments).
    cef_testing::CallResult Call(const CefString& name, const CefV8ValueList& arguments = {}) const;

private:
    testsupport::TempDir m_dir{L"browser", testsupport::ProgramFolder()};
    bool m_initialized = false;
    bool m_ready = false;
    HWND m_parent = nullptr;
    CefRefPtr<CefBrowser> m_browser;
};

// A file URL of a local path.
std::wstring FileUrl(const std::wstring& path);

// Script values for calls.
CefRefPtr<CefV8Value> Str(const std::wstring& text);
CefRefPtr<CefV8Value> Int(int value);
CefRefPtr<CefV8Value> Num(double value);
