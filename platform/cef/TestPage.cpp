/*
 * Lets tests drive the runtime as a page would. Each cef_testing function uses RunUiTask to run
 * its request on the user-interface thread and hands the result back to the caller. Requests
 * include calling a page function and raising console, key, focus, drag, load-error or geolocation
 * events on the client's handlers. RunTestChannelCommand turns text commands sent to a browser
 * window into the same kind of call. Small in-memory DragData, DomNode and GeolocationCallback
 * objects supply the data the handlers receive.
 */
#include "platform/cef/CefTestPage.h"

#include "platform/cef/Browser.h"
#include "platform/cef/RuntimeInternal.h"

#include <cstdlib>

using namespace cefimpl;

namespace {

// Reaches the runtime's own implementation behind the public interface.
BrowserImpl* Impl(CefRefPtr<CefBrowser> browser)
{
    return static_cast<BrowserImpl*>(browser.get());
}

FrameImpl* Impl(CefRefPtr<CefFrame> frame)
{
    return static_cast<FrameImpl*>(frame.get());
}

// Null when the browser has no client. Otherwise it is whatever the client's getter returns, which
// may itself be null and is checked by each caller.
template <class Handler>
CefRefPtr<Handler> HandlerOf(BrowserImpl* browser, CefRefPtr<Handler> (CefClient::*getter)())
{
    CefRefPtr<CefClient> client = browser->Client();
    return client ? (client.get()->*getter)() : nullptr;
}

class DragData : public CefRefCounted<CefDragData> {
public:
    enum class Kind { Link, Fragment, File };
    DragData(Kind kind, const CefString& text) : m_kind(kind), m_text(text) {}

    bool IsLink() override { return m_kind == Kind::Link; }
    bool IsFragment() override { return m_kind == Kind::Fragment; }
    bool IsFile() override { return m_kind == Kind::File; }
    CefString GetLinkURL() override { return IsLink() ? m_text : CefString(); }
    CefString GetFragmentText() override { return IsFragment() ? m_text : CefString(); }
    CefString GetFileName() override { return IsFile() ? m_text : CefString(); }
    // The extension keeps its dot and must come after the last separator: C:\a\b.txt gives .txt,
    // while C:\a.b\c gives empty.
    CefString GetFileExtension() override
    {
        if (!IsFile())
            return CefString();
        const std::wstring& name = m_text.ToWString();
        size_t dot = name.rfind(L'.');
        size_t slash = name.find_last_of(L"\\/");
        if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
            return CefString();
        return name.substr(dot);
    }
    bool GetFileNames(std::vector<CefString>& names) override
    {
        names.clear();
        if (IsFile())
            names.push_back(m_text);
        // True, with one name, only for a file drag; other kinds give an empty list and false.
        return IsFile();
    }

private:
    Kind m_kind;
    CefString m_text;
};

class DomNode : public CefRefCounted<CefDOMNode> {
public:
    // Always an element: a form control reports tag INPUT, anything else DIV.
    explicit DomNode(bool formControl) : m_formControl(formControl) {}
    bool IsElement() override { return true; }
    bool IsFormControlElement() override { return m_formControl; }
    CefString GetElementTagName() override { return m_formControl ? L"INPUT" : L"DIV"; }

private:
    bool m_formControl;
};

class GeolocationCallback : public CefRefCounted<CefGeolocationCallback> {
public:
    void Continue(bool allow) override
    {
        // Only the first answer counts; later Continue calls are ignored.
        if (answer == cef_testing::GeolocationAnswer::None)
            answer = allow ? cef_testing::GeolocationAnswer::Granted : cef_testing::GeolocationAnswer::Refused;
    }
    cef_testing::GeolocationAnswer answer = cef_testing::GeolocationAnswer::None;
};

// One argument line of the test channel.
bool ParseArgument(const std::wstring& line, CefRefPtr<CefV8Value>* value)
{
    // Formats are null, undefined, s:text, i:integer, d:number, and b:0 or b:1. Example: i:42
    // gives the int 42. Digits that do not parse give 0 for i: and d:, and any other line is
    // refused.
    if (line == L"null")
        *value = CefV8Value::CreateNull();
    else if (line == L"undefined")
        *value = CefV8Value::CreateUndefined();
    else if (line.compare(0, 2, L"s:") == 0)
        *value = CefV8Value::CreateString(line.substr(2));
    else if (line.compare(0, 2, L"i:") == 0)
        *value = CefV8Value::CreateInt(static_cast<int>(std::wcstol(line.c_str() + 2, nullptr, 10)));
    else if (line.compare(0, 2, L"d:") == 0)
        *value = CefV8Value::CreateDouble(std::wcstod(line.c_str() + 2, nullptr));
    else if (line == L"b:0" || line == L"b:1")
        *value = CefV8Value::CreateBool(line == L"b:1");
    else
        return false;
    return true;
}

// Checks run in order of how far the call got, so a missing function reports no such function
// whatever the other fields hold. An object shows its enumerable keys with each value as quoted
// string text: {a: "x", n: ""} when n holds a number, since non-strings give empty text.
std::wstring Describe(const cef_testing::CallResult& result)
{
    if (!result.found)
        return L"no such function";
    if (!result.handled)
        return L"not handled";
    if (!result.exception.empty())
        return L"exception: " + result.exception.ToWString();
    if (!result.value)
        return L"undefined";
    if (result.value->IsString())
        return L"\"" + result.value->GetStringValue().ToWString() + L"\"";
    if (result.value->IsObject()) {
        std::vector<CefString> keys;
        result.value->GetKeys(keys);
        std::wstring text = L"{";
        for (const CefString& key : keys) {
            CefRefPtr<CefV8Value> member = result.value->GetValue(key);
            // text is longer than { only after the first entry, so the separator goes between
            // entries.
            text += (text.size() > 1 ? L", " : L"") + key.ToWString() + L": \"" +
                    (member ? member->GetStringValue().ToWString() : std::wstring()) + L"\"";
        }
        return text + L"}";
    }
    return L"a value";
}

} // namespace

namespace cefimpl {

// Commands are newline-separated lines. close and reload must stand alone; call takes the function
// name on the second line and one argument per further line, as in call, greet, s:hi. The split
// always keeps the last piece, so lines is never empty. One bad argument rejects the whole command
// and nothing is called. A call's outcome goes only to the log, and true means only that the
// command was understood.
bool RunTestChannelCommand(BrowserImpl* browser, const std::wstring& command)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (;;) {
        size_t end = command.find(L'\n', start);
        lines.push_back(command.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    if (lines[0] == L"close" && lines.size() == 1) {
        browser->CloseFromPage();
        return true;
    }
    if (lines[0] == L"reload" && lines.size() == 1) {
        browser->Reload();
        return true;
    }
    if (lines[0] != L"call" || lines.size() < 2)
        return false;
    CefV8ValueList arguments;
    for (size_t i = 2; i < lines.size(); ++i) {
        CefRefPtr<CefV8Value> value;
        if (!ParseArgument(lines[i], &value))
            return false;
        arguments.push_back(value);
    }
    cef_testing::CallResult result = cef_testing::Call(browser->MainFrame()->m_context, lines[1], arguments);
    Log(LOGSEVERITY_INFO, L"page call " + lines[1] + L": " + Describe(result));
    return true;
}

} // namespace cefimpl

namespace cef_testing {

void RunOnUiThread(const std::function<void()>& task)
{
    RunUiTask(task);
}

DWORD UiThreadId()
{
    return cefimpl::UiThreadId();
}

// Pumps the calling thread's messages until done returns true or timeoutMs passes. It checks done
// after each pass, then waits up to 10 ms or until new input arrives. The unsigned subtraction
// stays correct when GetTickCount wraps.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // Kept for the caller to see: a test may expect the quit message.
                PostQuitMessage(static_cast<int>(msg.wParam));
                // Ends this pass, so the re-posted quit is not read again within it.
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void PumpFor(DWORD ms)
{
    // done never succeeds, so this always pumps for the full ms.
    PumpUntil([] { return false; }, ms);
}

std::vector<CefRefPtr<CefBrowser>> Browsers()
{
    std::vector<CefRefPtr<CefBrowser>> out;
    // The browser list belongs to the user-interface thread, so the copy is built there while the
    // caller blocks.
    RunUiTask([&] {
        for (const CefRefPtr<BrowserImpl>& b : LiveBrowsers())
            out.push_back(b.get());
    });
    return out;
}

CefRefPtr<CefV8Context> ContextOf(CefRefPtr<CefFrame> frame)
{
    CefRefPtr<CefV8Context> context;
    // Frame fields are read on the user-interface thread. The caller gets a null context when the
    // runtime is not initialised, because RunUiTask then skips the task.
    RunUiTask([&] { context = Impl(frame)->m_context; });
    return context;
}

CefRefPtr<CefV8Context> MainContext(CefRefPtr<CefBrowser> browser)
{
    return ContextOf(browser->GetMainFrame());
}

PageState PageOf(CefRefPtr<CefFrame> frame)
{
    PageState state;
    RunUiTask([&] {
        FrameImpl* f = Impl(frame);
        state = PageState{f->m_url, f->m_title, f->m_loadError, f->m_errorText};
    });
    return state;
}

void Reload(CefRefPtr<CefBrowser> browser)
{
    RunUiTask([&] { Impl(browser)->Reload(); });
}

void Navigate(CefRefPtr<CefBrowser> browser, const CefString& url)
{
    RunUiTask([&] { Impl(browser)->Load(Impl(browser)->MainFrame(), url); });
}

void ServeWebDocument(const CefString& url, const std::string& document)
{
    RunUiTask([&] { cefimpl::PublishWebDocument(url.ToWString(), document); });
}

CefRefPtr<CefFrame> AddFrame(CefRefPtr<CefBrowser> browser, const CefString& name, const CefString& url)
{
    CefRefPtr<CefFrame> frame;
    RunUiTask([&] { frame = Impl(browser)->AddFrame(name, url).get(); });
    return frame;
}

CefRefPtr<CefBrowser> OpenPopup(CefRefPtr<CefBrowser> opener, const CefString& url)
{
    CefRefPtr<CefBrowser> popup;
    RunUiTask([&] { popup = Impl(opener)->OpenPopup(url).get(); });
    return popup;
}

void CloseFromPage(CefRefPtr<CefBrowser> browser)
{
    RunUiTask([&] { Impl(browser)->CloseFromPage(); });
}

// found stays false when the context is null, when the runtime is not initialised, or when the
// window object has no function of that name. The scope makes the context the entered one while
// the handler runs, and the window object is the receiver.
CallResult Call(CefRefPtr<CefV8Context> context, const CefString& name, const CefV8ValueList& arguments)
{
    CallResult result;
    if (!context)
        return result;
    RunUiTask([&] {
        CefRefPtr<CefV8Value> global = context->GetGlobal();
        CefRefPtr<CefV8Value> function = global->GetValue(name);
        if (!function || !function->IsFunction())
            return;
        ScriptScope entered(context);
        result.found = true;
        result.handled = function->ExecuteFunction(global, arguments, result.value, result.exception);
    });
    return result;
}

// Unlike Call, the entered context is the caller's, which may differ from the one the function was
// made in, as when one frame calls a function from another.
CallResult CallFunction(CefRefPtr<CefV8Context> caller, CefRefPtr<CefV8Value> function,
                        const CefV8ValueList& arguments)
{
    CallResult result;
    if (!caller || !function || !function->IsFunction())
        return result;
    RunUiTask([&] {
        ScriptScope entered(caller);
        result.found = true;
        result.handled = function->ExecuteFunction(caller->GetGlobal(), arguments, result.value, result.exception);
    });
    return result;
}

bool ConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message, const CefString& source, int line)
{
    bool answer = false;
    RunUiTask([&] {
        // False when the browser has no client or no display handler.
        if (auto handler = HandlerOf(Impl(browser), &CefClient::GetDisplayHandler))
            answer = handler->OnConsoleMessage(browser, message, source, line);
    });
    return answer;
}

bool KeyEvent(CefRefPtr<CefBrowser> browser, cef_handler_keyevent_type_t type, int code, int modifiers,
              bool isSystemKey, bool isAfterJavaScript)
{
    bool answer = false;
    RunUiTask([&] {
        if (auto handler = HandlerOf(Impl(browser), &CefClient::GetKeyboardHandler))
            answer = handler->OnKeyEvent(browser, type, code, modifiers, isSystemKey, isAfterJavaScript);
    });
    return answer;
}

void FocusNode(CefRefPtr<CefBrowser> browser, FocusedNode node)
{
    RunUiTask([&] {
        // FocusedNode::None reports focus on nothing, using a null node.
        if (auto handler = HandlerOf(Impl(browser), &CefClient::GetFocusHandler))
            handler->OnFocusedNodeChanged(browser, browser->GetMainFrame(),
                                          node == FocusedNode::None ? nullptr
                                                                    : new DomNode(node == FocusedNode::FormControl));
    });
}

int DevToolsRequests(CefRefPtr<CefBrowser> browser)
{
    int count = 0;
    RunUiTask([&] { count = Impl(browser)->DevToolsRequests(); });
    return count;
}

CefRefPtr<CefDragData> FileDrag(const CefString& fileName)
{
    return new DragData(DragData::Kind::File, fileName);
}

CefRefPtr<CefDragData> LinkDrag(const CefString& url)
{
    return new DragData(DragData::Kind::Link, url);
}

CefRefPtr<CefDragData> FragmentDrag(const CefString& text)
{
    return new DragData(DragData::Kind::Fragment, text);
}

bool DragStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> data)
{
    bool answer = false;
    RunUiTask([&] {
        if (auto handler = HandlerOf(Impl(browser), &CefClient::GetDragHandler))
            answer = handler->OnDragStart(browser, data, DRAG_OPERATION_EVERY);
    });
    return answer;
}

bool DragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> data)
{
    bool answer = false;
    RunUiTask([&] {
        if (auto handler = HandlerOf(Impl(browser), &CefClient::GetDragHandler))
            answer = handler->OnDragEnter(browser, data, DRAG_OPERATION_EVERY);
    });
    return answer;
}

LoadErrorResult LoadError(CefRefPtr<CefBrowser> browser, int code, const CefString& url)
{
    LoadErrorResult result;
    RunUiTask([&] {
        // errorText is passed for the handler to fill; handled stays false when there is no load
        // handler.
        if (auto handler = HandlerOf(Impl(browser), &CefClient::GetLoadHandler))
            result.handled = handler->OnLoadError(browser, browser->GetMainFrame(),
                                                  static_cast<cef_handler_errorcode_t>(code), url, result.errorText);
    });
    return result;
}

ResourceResult ResourceRequest(CefRefPtr<CefBrowser> browser, CefRefPtr<CefRequest> request)
{
    // Unlike the other functions here, this runs LoadResource on the calling thread, not through
    // RunUiTask. A stream from the client is read to its end in 4096-byte pieces into body.
    ResourceOutcome outcome = Impl(browser)->LoadResource(request);
    ResourceResult result;
    result.cancelled = outcome.cancelled;
    result.redirectUrl = outcome.redirectUrl;
    result.servedByClient = outcome.stream != nullptr;
    if (outcome.stream) {
        char buffer[4096];
        size_t got;
        while ((got = outcome.stream->Read(buffer, 1, sizeof buffer)) > 0)
            result.body.append(buffer, got);
    }
    result.mimeType = outcome.response->GetMimeType();
    result.status = outcome.response->GetStatus();
    result.proxyAsked = outcome.proxyAsked;
    result.proxy = outcome.proxy;
    return result;
}

GeolocationAnswer RequestGeolocation(CefRefPtr<CefBrowser> browser, const CefString& requestingUrl)
{
    // Only an answer given during the handler call is seen. A handler that keeps the callback and
    // answers later leaves the result at None.
    CefRefPtr<GeolocationCallback> callback = new GeolocationCallback();
    RunUiTask([&] {
        // Request ids start at 1 and rise only when a geolocation handler exists.
        static int nextRequestId = 0;
        if (auto handler = HandlerOf(Impl(browser), &CefClient::GetGeolocationHandler))
            handler->OnRequestGeolocationPermission(browser, requestingUrl, ++nextRequestId, callback.get());
    });
    return callback->answer;
}

} // namespace cef_testing
