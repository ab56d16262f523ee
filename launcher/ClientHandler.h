#pragma once
// Lumidor's browser client: the one object through which the embedded browser
// reports to the launcher. It keeps the main browser and its window, turns the
// page's window.close() into the close of the main window, supplies error-page
// and print texts, logs the pages' console messages, opens the developer tools
// on F12, restricts drag and drop, answers geolocation requests, serves the
// internal test URL, puts the page functions on the script contexts of the
// launcher's own pages and keeps those contexts while they live.
#include "launcher/LauncherContexts.h"
#include "platform/cef/CefClient.h"
#include "platform/cef/CefCriticalSection.h"

#include <windows.h>

#include <string>

// The internal test URL: its request is answered with a text dump of itself.
constexpr const wchar_t* kTestRequestUrl = L"http://lumidor.test/request";

class ClientHandler : public CefClient,
                      public CefLifeSpanHandler,
                      public CefLoadHandler,
                      public CefRequestHandler,
                      public CefDisplayHandler,
                      public CefFocusHandler,
                      public CefKeyboardHandler,
                      public CefPrintHandler,
                      public CefV8ContextHandler,
                      public CefDragHandler,
                      public CefPermissionHandler,
                      public CefGeolocationHandler {
public:
    ClientHandler();
    ~ClientHandler() override;

    int AddRef() override;
    int Release() override;
    int GetRefCt() override;

    // CefClient: this object serves each handler itself.
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefFocusHandler> GetFocusHandler() override { return this; }
    CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
    CefRefPtr<CefPermissionHandler> GetPermissionHandler() override { return this; }
    CefRefPtr<CefPrintHandler> GetPrintHandler() override { return this; }
    CefRefPtr<CefV8ContextHandler> GetV8ContextHandler() override { return this; }
    CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
    CefRefPtr<CefGeolocationHandler> GetGeolocationHandler() override { return this; }

    // CefLifeSpanHandler
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    bool DoClose(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

    // CefLoadHandler
    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
    bool OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, cef_handler_errorcode_t errorCode,
                     const CefString& failedUrl, CefString& errorText) override;

    // CefRequestHandler
    bool OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefRequest> request, CefString& redirectUrl,
                              CefRefPtr<CefStreamReader>& resourceStream, CefRefPtr<CefResponse> response,
                              int loadFlags) override;

    // CefDisplayHandler
    void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) override;
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
    bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message, const CefString& source,
                          int line) override;

    // CefFocusHandler
    void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefDOMNode> node) override;

    // CefKeyboardHandler
    bool OnKeyEvent(CefRefPtr<CefBrowser> browser, cef_handler_keyevent_type_t type, int code, int modifiers,
                    bool isSystemKey, bool isAfterJavaScript) override;

    // CefPrintHandler
    bool GetPrintHeaderFooter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              const CefPrintInfo& printInfo, const CefString& url, const CefString& title,
                              int currentPage, int maxPages, CefString& topLeft, CefString& topCenter,
                              CefString& topRight, CefString& bottomLeft, CefString& bottomCenter,
                              CefString& bottomRight) override;

    // CefV8ContextHandler
    void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefV8Context> context) override;
    void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context) override;

    // CefDragHandler
    bool OnDragStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                     cef_drag_operations_mask_t mask) override;
    bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                     cef_drag_operations_mask_t mask) override;

    // CefGeolocationHandler
    void OnRequestGeolocationPermission(CefRefPtr<CefBrowser> browser, const CefString& requestingUrl,
                                        int requestId, CefRefPtr<CefGeolocationCallback> callback) override;

    // The text dump with which the internal test URL is answered (UTF-8).
    static void DumpRequest(CefRefPtr<CefRequest> request, std::string& dump);
    static void SetExpiredFormDataText(CefString& errorText);

    // Locked accessors for the main window and the page functions.
    CefRefPtr<CefBrowser> GetBrowser();
    HWND GetMainWindow();
    void SetMainWindow(HWND window);
    HWND GetBrowserWindow();

    // Whether `context` was made for one of the launcher's own pages and has
    // not been released since: the only callers the page functions serve.
    bool IsLauncherContext(CefRefPtr<CefV8Context> context);

private:
    CefRefPtr<CefBrowser> m_mainBrowser;   // the first browser reported; null after it closes
    HWND m_mainWindow;
    HWND m_browserWindow;                  // kept after the main browser closes
    std::string m_consoleLogPath;          // empty until the first console message
    bool m_formControlFocused;             // user-interface thread only
    volatile LONG m_refCount;
    CefCriticalSection m_lock;             // guards the four fields above m_formControlFocused
    LauncherContexts m_launcherContexts;   // has a lock of its own
};

// The launcher's one browser client: made by the main window's creation,
// held until the process ends.
extern CefRefPtr<ClientHandler> g_clientHandler;
