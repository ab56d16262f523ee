#pragma once
// Inside the runtime: the browser, its frames and script contexts. Everything
// here runs on the user-interface thread unless it says otherwise.
#include "platform/cef/CefBrowser.h"
#include "platform/cef/CefClient.h"
#include "platform/cef/CefV8.h"

#include <string>
#include <vector>

namespace cefimpl {

class BrowserImpl;

class FrameImpl : public CefRefCounted<CefFrame> {
public:
    FrameImpl(bool main, const CefString& name) : m_main(main), m_name(name) {}

    bool IsMain() override { return m_main; }
    CefString GetName() override { return m_name; }
    CefString GetURL() override { return m_url; }

    CefString m_url;
    CefRefPtr<CefV8Context> m_context;   // null while no document has loaded
    int m_loadError = 0;
    CefString m_errorText;
    CefString m_title;

private:
    bool m_main;
    CefString m_name;
};

class V8ContextImpl : public CefRefCounted<CefV8Context> {
public:
    V8ContextImpl(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame)
        : m_browser(browser), m_frame(frame), m_global(CefV8Value::CreateObject(nullptr))
    {
    }

    CefRefPtr<CefBrowser> GetBrowser() override { return m_browser; }
    CefRefPtr<CefFrame> GetFrame() override { return m_frame; }
    CefRefPtr<CefV8Value> GetGlobal() override { return m_global; }
    bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }

private:
    CefRefPtr<CefBrowser> m_browser;
    CefRefPtr<CefFrame> m_frame;
    CefRefPtr<CefV8Value> m_global;
};

// What became of one resource request.
struct ResourceOutcome {
    bool cancelled = false;
    CefString redirectUrl;
    CefRefPtr<CefStreamReader> stream;
    CefRefPtr<CefResponse> response;
    bool proxyAsked = false;
    CefProxyInfo proxy;
};

class BrowserImpl : public CefRefCounted<CefBrowser> {
public:
    BrowserImpl(CefRefPtr<CefClient> client, const CefWindowInfo& windowInfo, const CefString& url,
                const _cef_browser_settings_t& settings, bool popup);

    HWND GetWindowHandle() override;
    bool IsPopup() override { return m_popup; }
    CefRefPtr<CefClient> GetClient() override;
    CefRefPtr<CefFrame> GetMainFrame() override { return m_mainFrame.get(); }
    void ShowDevTools() override;
    void ParentWindowWillClose() override;
    void CloseBrowser() override;

    // Creates the window, reports the browser and loads the start URL.
    void Create();
    void Load(CefRefPtr<FrameImpl> frame, const CefString& url);
    void Reload();
    CefRefPtr<FrameImpl> AddFrame(const CefString& name, const CefString& url);
    // A pop-up opened by the page; null when the client cancelled it.
    CefRefPtr<BrowserImpl> OpenPopup(const CefString& url);
    // The page's window.close().
    void CloseFromPage();
    // Asks the client about a resource on a thread of the runtime's own, as
    // resource loads do, and waits for the answer.
    ResourceOutcome LoadResource(CefRefPtr<CefRequest> request);

    // From the browser window's procedure.
    void OnWindowCreated(HWND window);
    void OnWindowDestroyed();
    void Paint(HDC dc, const RECT& area);

    int DevToolsRequests() const { return m_devToolsRequests; }
    std::vector<CefRefPtr<FrameImpl>> Frames();
    CefRefPtr<FrameImpl> MainFrame() { return m_mainFrame; }
    CefRefPtr<CefClient> Client() { return m_client; }

private:
    void ReleaseContext(CefRefPtr<FrameImpl> frame);

    CefRefPtr<CefClient> m_client;
    CefWindowInfo m_windowInfo;
    CefString m_startUrl;
    _cef_browser_settings_t m_settings;
    bool m_popup;
    HWND m_window = nullptr;
    bool m_parentClosing = false;
    int m_devToolsRequests = 0;
    CefRefPtr<FrameImpl> m_mainFrame;
    std::vector<CefRefPtr<FrameImpl>> m_childFrames;
};

} // namespace cefimpl
