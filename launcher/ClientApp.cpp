/*
 * An application object that is its own proxy handler and gives every URL the proxy fixed at
 * construction; its reference count is kept with interlocked calls.
 */
#include "launcher/ClientApp.h"

ClientApp::ClientApp(int proxyType, const CefString& proxyList) : m_proxyType(proxyType), m_proxyList(proxyList) {}

CefRefPtr<CefProxyHandler> ClientApp::GetProxyHandler()
{
    // The returned smart pointer adds a reference to this object.
    return this;
}

void ClientApp::GetProxyForUrl(const CefString& url, CefProxyInfo& proxyInfo)
{
    proxyInfo.proxyType = static_cast<cef_proxy_type_t>(m_proxyType);
    if (!m_proxyList.empty())
        proxyInfo.proxyList = m_proxyList;
}

int ClientApp::AddRef()
{
    return InterlockedIncrement(&m_refCount);
}

int ClientApp::Release()
{
    LONG count = InterlockedDecrement(&m_refCount);
    // The last release frees the object.
    if (count == 0)
        delete this;
    return count;
}

int ClientApp::GetRefCt()
{
    return m_refCount;
}
