#pragma once
// A browser: one window showing one page, with its frames.
#include "platform/cef/CefBase.h"
#include "platform/cef/CefString.h"
#include "platform/cef/CefTypes.h"

#include <windows.h>

class CefClient;
class CefV8Context;

class CefFrame : public virtual CefBase {
public:
    virtual bool IsMain() = 0;
    virtual CefString GetName() = 0;
    // The document's URL (local files as file URLs).
    virtual CefString GetURL() = 0;
};

class CefBrowser : public virtual CefBase {
public:
    // Asks for a browser in a window made from `windowInfo`, showing `url` (a
    // file URL or a plain local path). Returns at once: the browser arrives
    // later through the client's OnAfterCreated, on the runtime's
    // user-interface thread. False when the runtime is not initialised or the
    // settings record is not one (its size field).
    static bool CreateBrowser(CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefString& url,
                              const _cef_browser_settings_t& settings);

    virtual HWND GetWindowHandle() = 0;
    virtual bool IsPopup() = 0;
    virtual CefRefPtr<CefClient> GetClient() = 0;
    virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
    // Opens the developer tools for this browser (or brings them up again).
    virtual void ShowDevTools() = 0;
    // The parent window is closing; its destruction takes the browser's window with it.
    virtual void ParentWindowWillClose() = 0;
    // Closes the browser's window as the page's window.close() would, without
    // asking the client.
    virtual void CloseBrowser() = 0;
};
