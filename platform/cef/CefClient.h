#pragma once
// The client of a browser and the handler interfaces through which the runtime
// reports to it. Every operation has a default that does nothing and lets the
// runtime go on as it would without a handler.
#include "platform/cef/CefBase.h"
#include "platform/cef/CefBrowser.h"
#include "platform/cef/CefPageObjects.h"
#include "platform/cef/CefRequest.h"
#include "platform/cef/CefString.h"
#include "platform/cef/CefTypes.h"
#include "platform/cef/CefV8.h"

class CefLifeSpanHandler : public virtual CefBase {
public:
    // A page opens a pop-up window; true cancels it. The client may give the
    // pop-up another client or other settings.
    virtual bool OnBeforePopup(CefRefPtr<CefBrowser> parentBrowser, CefWindowInfo& windowInfo, const CefString& url,
                               CefRefPtr<CefClient>& client, _cef_browser_settings_t& settings)
    {
        return false;
    }
    virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) {}
    // The page asked to close its window; true: the client closes it itself,
    // false: the runtime destroys the browser's window.
    virtual bool DoClose(CefRefPtr<CefBrowser> browser) { return false; }
    // The browser's window is being destroyed.
    virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) {}
};

class CefLoadHandler : public virtual CefBase {
public:
    virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {}
    virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {}
    // A load failed; `errorText` may be set to the page to show instead.
    virtual bool OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             cef_handler_errorcode_t errorCode, const CefString& failedUrl, CefString& errorText)
    {
        return false;
    }
};

class CefRequestHandler : public virtual CefBase {
public:
    // A navigation is about to start; true cancels it.
    virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefRequest> request, bool isRedirect)
    {
        return false;
    }
    // A resource is about to be loaded, possibly on a thread of the runtime's
    // own. The client may redirect it, or supply the body as a stream and
    // describe it in `response`. True cancels the load.
    virtual bool OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefRequest> request,
                                      CefString& redirectUrl, CefRefPtr<CefStreamReader>& resourceStream,
                                      CefRefPtr<CefResponse> response, int loadFlags)
    {
        return false;
    }
};

class CefDisplayHandler : public virtual CefBase {
public:
    virtual void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) {}
    virtual void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {}
    virtual bool OnTooltip(CefRefPtr<CefBrowser> browser, CefString& text) { return false; }
    virtual void OnStatusMessage(CefRefPtr<CefBrowser> browser, const CefString& value) {}
    // A console message of the page; true keeps the runtime from handling it.
    virtual bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message, const CefString& source,
                                  int line)
    {
        return false;
    }
};

class CefFocusHandler : public virtual CefBase {
public:
    virtual void OnTakeFocus(CefRefPtr<CefBrowser> browser, bool next) {}
    virtual bool OnSetFocus(CefRefPtr<CefBrowser> browser) { return false; }
    // `node` is null when no node of the page has the focus.
    virtual void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefDOMNode> node)
    {
    }
};

class CefKeyboardHandler : public virtual CefBase {
public:
    // Each key event comes twice: before the page's scripts see it and, when
    // they did not consume it, after. True consumes the event.
    virtual bool OnKeyEvent(CefRefPtr<CefBrowser> browser, cef_handler_keyevent_type_t type, int code, int modifiers,
                            bool isSystemKey, bool isAfterJavaScript)
    {
        return false;
    }
};

class CefPrintHandler : public virtual CefBase {
public:
    virtual bool GetPrintHeaderFooter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      const CefPrintInfo& printInfo, const CefString& url, const CefString& title,
                                      int currentPage, int maxPages, CefString& topLeft, CefString& topCenter,
                                      CefString& topRight, CefString& bottomLeft, CefString& bottomCenter,
                                      CefString& bottomRight)
    {
        return false;
    }
};

class CefV8ContextHandler : public virtual CefBase {
public:
    // A new script context exists, before the document's scripts run.
    virtual void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefV8Context> context)
    {
    }
    virtual void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context)
    {
    }
};

class CefDragHandler : public virtual CefBase {
public:
    // True refuses the drag out of the page.
    virtual bool OnDragStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                             cef_drag_operations_mask_t mask)
    {
        return false;
    }
    // True refuses the drop onto the page.
    virtual bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                             cef_drag_operations_mask_t mask)
    {
        return false;
    }
};

class CefPermissionHandler : public virtual CefBase {
public:
    // True keeps a script extension from loading.
    virtual bool OnBeforeScriptExtensionLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                             const CefString& extensionName)
    {
        return false;
    }
};

class CefGeolocationHandler : public virtual CefBase {
public:
    // A page asks for the user's position; answer through `callback`, now or
    // later. Without an answer the request stays pending.
    virtual void OnRequestGeolocationPermission(CefRefPtr<CefBrowser> browser, const CefString& requestingUrl,
                                                int requestId, CefRefPtr<CefGeolocationCallback> callback)
    {
    }
    virtual void OnCancelGeolocationPermission(CefRefPtr<CefBrowser> browser, const CefString& requestingUrl,
                                               int requestId)
    {
    }
};

// Handlers that this runtime never calls on; a client can only decline them.
class CefMenuHandler : public virtual CefBase {};
class CefFindHandler : public virtual CefBase {};
class CefJSDialogHandler : public virtual CefBase {};
class CefRenderHandler : public virtual CefBase {};
class CefZoomHandler : public virtual CefBase {};

class CefClient : public virtual CefBase {
public:
    virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
    virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
    virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
    virtual CefRefPtr<CefFocusHandler> GetFocusHandler() { return nullptr; }
    virtual CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() { return nullptr; }
    virtual CefRefPtr<CefMenuHandler> GetMenuHandler() { return nullptr; }
    virtual CefRefPtr<CefPermissionHandler> GetPermissionHandler() { return nullptr; }
    virtual CefRefPtr<CefPrintHandler> GetPrintHandler() { return nullptr; }
    virtual CefRefPtr<CefFindHandler> GetFindHandler() { return nullptr; }
    virtual CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() { return nullptr; }
    virtual CefRefPtr<CefV8ContextHandler> GetV8ContextHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderHandler> GetRenderHandler() { return nullptr; }
    virtual CefRefPtr<CefDragHandler> GetDragHandler() { return nullptr; }
    virtual CefRefPtr<CefGeolocationHandler> GetGeolocationHandler() { return nullptr; }
    virtual CefRefPtr<CefZoomHandler> GetZoomHandler() { return nullptr; }
};
