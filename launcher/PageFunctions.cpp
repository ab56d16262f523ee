#include "launcher/PageFunctions.h"

#include "launcher/ClientHandler.h"
#include "launcher/LauncherPages.h"
#include "launcher/SsoLogin.h"

#include <windows.h>
#include <shellapi.h>

#include <climits>

std::string g_signOnBaseUrl = kDefaultSignOnBaseUrl;

namespace {

// In the order in which they are installed and matched.
const wchar_t* const kPageFunctions[] = {
    L"GetAllUsers", L"UserLogin",    L"UserRegist", L"ForgetPassword", L"MoveWindow", L"SetProxyType",
    L"SetProxyInfo", L"GetProxyInfo", L"ExistIDE",   L"WinOpenUrl",     L"OpenTovrinIDE",
};

const wchar_t kIdeProgram[] = L"Tovrin IDE.exe";
const wchar_t kIdeArgument[] = L"-lumidor";

bool IsPageFunction(const std::wstring& name)
{
    for (const wchar_t* function : kPageFunctions)
        if (name == function)
            return true;
    return false;
}

bool AllStrings(const CefV8ValueList& arguments, size_t count)
{
    if (arguments.size() != count)
        return false;
    for (const CefRefPtr<CefV8Value>& value : arguments)
        if (!value || !value->IsString())
            return false;
    return true;
}

std::string Text(const CefRefPtr<CefV8Value>& value)
{
    return value ? value->GetStringValue().ToString() : std::string();
}

CefRefPtr<CefV8Value> String(const std::string& utf8)
{
    return CefV8Value::CreateString(CefString(utf8));
}

int Clamp(long long value)
{
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// The new top-left corner is the client area's top-left corner on the screen
// plus the movement; size, z-order and activation stay.
void MoveMainWindow(int dx, int dy)
{
    HWND window = g_clientHandler ? g_clientHandler->GetMainWindow() : nullptr;
    if (!window)
        return;
    RECT client;
    GetClientRect(window, &client);
    POINT corner = {client.left, client.top};
    ClientToScreen(window, &corner);
    SetWindowPos(window, nullptr, Clamp(static_cast<long long>(corner.x) + dx),
                 Clamp(static_cast<long long>(corner.y) + dy), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The quit message goes to the launcher's own loop, on the thread of its main
// window. In the default mode that is the calling thread; with
// "multi-threaded-message-loop" the page runs on the browser's thread, whose
// queue the launcher's loop never reads.
void QuitLauncher()
{
    HWND window = g_clientHandler ? g_clientHandler->GetMainWindow() : nullptr;
    DWORD mainThread = window ? GetWindowThreadProcessId(window, nullptr) : 0;
    if (mainThread == 0 || mainThread == GetCurrentThreadId())
        PostQuitMessage(0);
    else
        PostThreadMessageW(mainThread, WM_QUIT, 0, 0);
}

} // namespace

// The page functions log in and write the user store, move the window, start
// programs and end the launcher: they serve only the launcher's own pages,
// never a document that a link, a redirect, a frame or a pop-up brought in
// from elsewhere. The rule is the one that grants geolocation.
bool IsLauncherFrame(const CefRefPtr<CefFrame>& frame)
{
    return frame && IsLauncherPage(frame->GetURL().ToWString());
}

void RegisterPageFunctions(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Value> global)
{
    if (!IsLauncherFrame(frame))
        return;
    CefRefPtr<CefV8Handler> handler = new ClientV8FunctionHandler();
    for (const wchar_t* name : kPageFunctions)
        global->SetValue(name, CefV8Value::CreateFunction(name, handler), V8_PROPERTY_ATTRIBUTE_NONE);
}

bool ClientV8FunctionHandler::Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                                      const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                                      CefString& exception)
{
    const std::wstring& function = name.ToWString();
    if (!IsPageFunction(function))
        return false;
    // A function value can travel: a frame of another origin may reach its
    // parent's functions, and a script lives on after its frame has gone on
    // to another page, one of the launcher's included. What counts is the
    // page that the calling script came with, as the client recorded it when
    // the script's context was made.
    CefRefPtr<CefV8Context> caller = CefV8Context::GetEnteredContext();
    if (!caller || !g_clientHandler || !g_clientHandler->IsLauncherContext(caller)) {
        exception = function + L": only Lumidor's own pages may call this function";
        return true;
    }
    if (function == L"GetAllUsers") {
        retval = CefV8Value::CreateString(L"GetAllUsers");
    } else if (function == L"UserLogin") {
        // A call without both texts has nothing to log in with.
        if (arguments.size() < 2)
            return true;
        std::optional<std::string> result =
            UserLogin(Text(arguments[0]), Text(arguments[1]), ProxyAddress, Port, g_signOnBaseUrl);
        if (result)
            retval = String(*result);
    } else if (function == L"UserRegist") {
        retval = CefV8Value::CreateString(L"UserRegist");
    } else if (function == L"ForgetPassword") {
        retval = CefV8Value::CreateString(L"ForgetPassword");
    } else if (function == L"MoveWindow") {
        if (arguments.size() == 2 && arguments[0] && arguments[0]->IsInt() && arguments[1] && arguments[1]->IsInt())
            MoveMainWindow(arguments[0]->GetIntValue(), arguments[1]->GetIntValue());
    } else if (function == L"SetProxyType") {
        if (AllStrings(arguments, 1))
            ProxyType = Text(arguments[0]);
    } else if (function == L"SetProxyInfo") {
        if (AllStrings(arguments, 4)) {
            ProxyUserName = Text(arguments[0]);
            ProxyPassWord = Text(arguments[1]);
            ProxyAddress = Text(arguments[2]);
            Port = Text(arguments[3]);
        }
    } else if (function == L"GetProxyInfo") {
        CefRefPtr<CefV8Value> info = CefV8Value::CreateObject(nullptr);
        retval = info;
        info->SetValue(L"ProxyUserName", String(ProxyUserName), V8_PROPERTY_ATTRIBUTE_NONE);
        info->SetValue(L"ProxyPassWord", String(ProxyPassWord), V8_PROPERTY_ATTRIBUTE_NONE);
        info->SetValue(L"ProxyAddress", String(ProxyAddress), V8_PROPERTY_ATTRIBUTE_NONE);
        info->SetValue(L"Port", String(Port), V8_PROPERTY_ATTRIBUTE_NONE);
        info->SetValue(L"ProxyType", String(ProxyType), V8_PROPERTY_ATTRIBUTE_NONE);
    } else if (function == L"ExistIDE") {
        QuitLauncher();
    } else if (function == L"WinOpenUrl") {
        // Only web addresses reach the shell: a page's text must never make it
        // run a program or open a local file.
        if (AllStrings(arguments, 1)) {
            std::wstring url = arguments[0]->GetStringValue().ToWString();
            if (IsWebUrl(url))
                ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOW);
        }
    } else if (function == L"OpenTovrinIDE") {
        ShellExecuteW(nullptr, L"open", kIdeProgram, kIdeArgument, nullptr, SW_SHOW);
    }
    return true;
}

int ClientV8FunctionHandler::AddRef()
{
    return InterlockedIncrement(&m_refCount);
}

int ClientV8FunctionHandler::Release()
{
    LONG count = InterlockedDecrement(&m_refCount);
    if (count == 0)
        delete this;
    return count;
}

int ClientV8FunctionHandler::GetRefCt()
{
    return m_refCount;
}
