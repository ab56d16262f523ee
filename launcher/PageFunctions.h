#pragma once
// The eleven native functions that the launcher puts on the window object of
// its own pages: login, proxy details, window moving, opening a web address,
// starting the IDE and quitting.
#include "platform/cef/CefBrowser.h"
#include "platform/cef/CefV8.h"

#include <windows.h>

#include <string>

// The sign-on server that the page function UserLogin logs in to: the build's
// setting (kDefaultSignOnBaseUrl); tests point it at a loopback server.
extern std::string g_signOnBaseUrl;

// Whether the frame shows one of the launcher's own pages (IsLauncherPage):
// the pages whose script contexts get the page functions and may call them.
bool IsLauncherFrame(const CefRefPtr<CefFrame>& frame);

// Installs the page functions on `global` (a new context's window object),
// all served by one new ClientV8FunctionHandler, when IsLauncherFrame; any
// other document gets none.
// The browser is not used.
void RegisterPageFunctions(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Value> global);

// Serves the page functions of one script context and keeps the proxy details
// that its page enters (UTF-8); they are never shared with another context.
class ClientV8FunctionHandler : public CefV8Handler {
public:
    // True for the eleven page functions (whether or not their arguments
    // passed the tests), false for any other name. A call whose script (the
    // entered context) was not made for one of the launcher's own pages, or
    // has been released since (ClientHandler::IsLauncherContext), does
    // nothing and raises an exception there.
    bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                 CefRefPtr<CefV8Value>& retval, CefString& exception) override;

    int AddRef() override;
    int Release() override;
    int GetRefCt() override;

    std::string ProxyType;
    std::string ProxyUserName;
    std::string ProxyPassWord;
    std::string ProxyAddress;
    std::string Port;

private:
    volatile LONG m_refCount = 0;
};
