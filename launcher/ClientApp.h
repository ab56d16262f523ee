#pragma once
// The application object handed to the browser runtime when the command line
// asks for a fixed proxy: every request of the browser gets that proxy.
#include "platform/cef/CefApp.h"

#include <windows.h>

class ClientApp : public CefApp, public CefProxyHandler {
public:
    // proxyType: 0 direct, 1 named proxy list, 2 PAC script text.
    ClientApp(int proxyType, const CefString& proxyList);

    CefRefPtr<CefProxyHandler> GetProxyHandler() override;
    // The URL is not looked at. The runtime's list is kept when ours is empty.
    void GetProxyForUrl(const CefString& url, CefProxyInfo& proxyInfo) override;

    int AddRef() override;
    int Release() override;
    int GetRefCt() override;

private:
    int m_proxyType;
    CefString m_proxyList;
    volatile LONG m_refCount = 0;
};
