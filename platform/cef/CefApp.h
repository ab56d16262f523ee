#pragma once
// The application object that the client hands to CefInitialize, and the proxy
// handler through which it chooses the proxy of every request.
#include "platform/cef/CefBase.h"
#include "platform/cef/CefString.h"
#include "platform/cef/CefTypes.h"

class CefProxyHandler : public virtual CefBase {
public:
    // Fills `proxyInfo` for a request to `url`; it arrives as a direct
    // connection with an empty list. May be called on any runtime thread.
    virtual void GetProxyForUrl(const CefString& url, CefProxyInfo& proxyInfo) = 0;
};

class CefApp : public virtual CefBase {
public:
    // Called once on the user-interface thread when the runtime is ready.
    virtual void OnContextInitialized() {}
    // Called once on the user-interface thread while the runtime shuts down.
    virtual void OnBeforeShutdown() {}
    // Null: the runtime connects directly.
    virtual CefRefPtr<CefProxyHandler> GetProxyHandler() { return nullptr; }
};
