#pragma once
// For tests only: acting as the page, as the user and as the web. This runtime
// does not render HTML, run scripts or fetch from the network, so a test
// stands in for them: it calls functions of a context's global object (from
// that context or from another one), delivers console messages, key events,
// focus changes, drags, load errors, resource requests, geolocation requests,
// window.close(), reloads, navigations, frames and pop-ups, and serves the
// documents of web addresses. Each hook runs on the runtime's
// user-interface thread (resource requests on a thread of their own), as the
// real events would, and returns when the client's handlers have answered.
// The programs themselves never include this header.
#include "platform/cef/CefBrowser.h"
#include "platform/cef/CefPageObjects.h"
#include "platform/cef/CefRequest.h"
#include "platform/cef/CefV8.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace cef_testing {

// Runs `task` on the user-interface thread and waits for it.
void RunOnUiThread(const std::function<void()>& task);
DWORD UiThreadId();
// Handles the calling thread's messages until `done` holds (true) or the time
// is up (false).
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
void PumpFor(DWORD ms);

// Browsers whose windows exist, in the order they were created.
std::vector<CefRefPtr<CefBrowser>> Browsers();

// The frame's current script context; null when no document has loaded.
CefRefPtr<CefV8Context> ContextOf(CefRefPtr<CefFrame> frame);
CefRefPtr<CefV8Context> MainContext(CefRefPtr<CefBrowser> browser);

// The page as the runtime holds it.
struct PageState {
    CefString url;        // file URLs for local documents
    CefString title;      // the document's <title>
    int loadError = 0;    // the error of the last load, 0 when it loaded
    CefString errorText;  // the text the client gave for that error
};
PageState PageOf(CefRefPtr<CefFrame> frame);

// Loads every frame's document again: each gets a new script context.
void Reload(CefRefPtr<CefBrowser> browser);
// The page in the main frame goes to `url` (a link, a redirect, a script
// setting location): the new document gets a new script context.
void Navigate(CefRefPtr<CefBrowser> browser, const CefString& url);
// From now until CefShutdown, loads of the web address `url` (exactly as
// given) get `document`, as from a web server. Other web addresses still fail
// to load.
void ServeWebDocument(const CefString& url, const std::string& document);
// A child frame of the page, loading `url`.
CefRefPtr<CefFrame> AddFrame(CefRefPtr<CefBrowser> browser, const CefString& name, const CefString& url);
// The page opens a pop-up window; null when the client cancelled it.
CefRefPtr<CefBrowser> OpenPopup(CefRefPtr<CefBrowser> opener, const CefString& url);
// The page calls window.close().
void CloseFromPage(CefRefPtr<CefBrowser> browser);

struct CallResult {
    bool found = false;     // the global object has a function of that name
    bool handled = false;   // its handler handled the call
    CefRefPtr<CefV8Value> value;   // null: undefined, or an exception was raised
    CefString exception;    // the message of the exception raised; empty: none
};
// The page calls window.<name>(arguments).
CallResult Call(CefRefPtr<CefV8Context> context, const CefString& name, const CefV8ValueList& arguments);
// The page of `caller` calls `function`, a function value that it reached
// elsewhere (parent.f, opener.f, a value another frame handed over): the
// function's handler serves the call with `caller` as the entered context.
// `found` tells whether `function` is a function.
CallResult CallFunction(CefRefPtr<CefV8Context> caller, CefRefPtr<CefV8Value> function,
                        const CefV8ValueList& arguments);

// A console message of the page; the display handler's answer.
bool ConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message, const CefString& source, int line);
// One key event; the keyboard handler's answer (true: consumed).
bool KeyEvent(CefRefPtr<CefBrowser> browser, cef_handler_keyevent_type_t type, int code, int modifiers,
              bool isSystemKey, bool isAfterJavaScript);
enum class FocusedNode { None, FormControl, OtherElement };
// The focus moves to a node of the main frame (or to none).
void FocusNode(CefRefPtr<CefBrowser> browser, FocusedNode node);
// How often the browser was asked to show its developer tools.
int DevToolsRequests(CefRefPtr<CefBrowser> browser);

CefRefPtr<CefDragData> FileDrag(const CefString& fileName);
CefRefPtr<CefDragData> LinkDrag(const CefString& url);
CefRefPtr<CefDragData> FragmentDrag(const CefString& text);
// The drag handler's answers (true: refused).
bool DragStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> data);
bool DragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> data);

// A load of `url` in the main frame fails with `code`.
struct LoadErrorResult {
    bool handled = false;
    CefString errorText;
};
LoadErrorResult LoadError(CefRefPtr<CefBrowser> browser, int code, const CefString& url);

// A resource request of the page, and what the runtime would do with it.
struct ResourceResult {
    bool cancelled = false;
    CefString redirectUrl;
    bool servedByClient = false;   // the client supplied a stream
    std::string body;              // the stream's bytes
    CefString mimeType;
    int status = 0;
    bool proxyAsked = false;       // the application's proxy handler was asked
    CefProxyInfo proxy;
};
ResourceResult ResourceRequest(CefRefPtr<CefBrowser> browser, CefRefPtr<CefRequest> request);

enum class GeolocationAnswer { None, Granted, Refused };
// A page at `requestingUrl` asks for the position; the answer given at once.
GeolocationAnswer RequestGeolocation(CefRefPtr<CefBrowser> browser, const CefString& requestingUrl);

} // namespace cef_testing
