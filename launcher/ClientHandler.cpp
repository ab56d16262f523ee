#include "launcher/ClientHandler.h"

#include "launcher/LauncherPages.h"
#include "launcher/PageFunctions.h"

#include <cstdio>

CefRefPtr<ClientHandler> g_clientHandler;

namespace {

constexpr int kF12 = VK_F12;   // 123

const char kConsoleLogName[] = "console.log";
const char kRecordSeparator[] = "\r\n-----------------------\r\n";

const char kExpiredFormPage[] =
    "<html><head><title>Expired Form Data</title></head><body><h1>Expired Form Data</h1>"
    "<h2>Your form request has expired. Click reload to re-submit the form data.</h2></body></html>";

const char* const kRefusedDragExtensions[] = {".png", ".jpg", ".gif"};

// Text as HTML shows it, markup characters included: a failed address is the
// page's or a server's text and must not become markup of the error page.
std::string HtmlText(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

ClientHandler::ClientHandler()
    : m_mainWindow(nullptr), m_browserWindow(nullptr), m_formControlFocused(false), m_refCount(0)
{
}

ClientHandler::~ClientHandler() = default;   // releases m_mainBrowser when still held

int ClientHandler::AddRef()
{
    return InterlockedIncrement(&m_refCount);
}

int ClientHandler::Release()
{
    LONG count = InterlockedDecrement(&m_refCount);
    if (count == 0)
        delete this;
    return count;
}

int ClientHandler::GetRefCt()
{
    return m_refCount;
}

CefRefPtr<CefBrowser> ClientHandler::GetBrowser()
{
    CefAutoLock hold(m_lock);
    return m_mainBrowser;
}

HWND ClientHandler::GetMainWindow()
{
    CefAutoLock hold(m_lock);
    return m_mainWindow;
}

void ClientHandler::SetMainWindow(HWND window)
{
    CefAutoLock hold(m_lock);
    m_mainWindow = window;
}

HWND ClientHandler::GetBrowserWindow()
{
    CefAutoLock hold(m_lock);
    return m_browserWindow;
}

void ClientHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser)
{
    CefAutoLock hold(m_lock);
    // Pop-ups that a page opens are reported too; only the first is the main browser.
    if (!m_mainBrowser) {
        m_mainBrowser = browser;
        m_browserWindow = browser->GetWindowHandle();
    }
}

bool ClientHandler::DoClose(CefRefPtr<CefBrowser> browser)
{
    HWND mainWindow;
    bool isMain;
    {
        CefAutoLock hold(m_lock);
        isMain = browser->GetWindowHandle() == m_browserWindow;
        mainWindow = m_mainWindow;
    }
    if (!isMain)
        return false;   // a pop-up: the runtime closes it
    // The main window's close path ends the launcher; the window, not the
    // runtime, closes the browser.
    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    return true;
}

void ClientHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser)
{
    CefRefPtr<CefBrowser> released;
    {
        CefAutoLock hold(m_lock);
        if (browser->GetWindowHandle() == m_browserWindow) {
            released = m_mainBrowser;
            m_mainBrowser = nullptr;
        }
    }
}

void ClientHandler::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {}

void ClientHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {}

bool ClientHandler::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                cef_handler_errorcode_t errorCode, const CefString& failedUrl, CefString& errorText)
{
    if (errorCode == ERR_CACHE_MISS) {
        // A form page re-posted from the history.
        SetExpiredFormDataText(errorText);
        return false;
    }
    std::string page = "<html><head><title>Load Failed</title></head><body><h1>Load Failed</h1><h2>Load of URL " +
                       HtmlText(failedUrl.ToString()) + " failed with error code " + std::to_string(errorCode) +
                       ".</h2></body></html>";
    errorText.FromString(page);
    return false;
}

void ClientHandler::SetExpiredFormDataText(CefString& errorText)
{
    errorText.FromString(kExpiredFormPage);
}

bool ClientHandler::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefRequest> request,
                                         CefString& redirectUrl, CefRefPtr<CefStreamReader>& resourceStream,
                                         CefRefPtr<CefResponse> response, int loadFlags)
{
    // Runs on a thread of the runtime's own: touches no field of the handler.
    if (request->GetURL() == CefString(kTestRequestUrl)) {
        std::string dump;
        DumpRequest(request, dump);
        resourceStream = CefStreamReader::CreateForData(dump.data(), dump.size());
        response->SetMimeType(L"text/plain");
        response->SetStatus(200);
    }
    return false;
}

void ClientHandler::DumpRequest(CefRefPtr<CefRequest> request, std::string& dump)
{
    std::string out = "URL: " + request->GetURL().ToString();
    out += "\nMethod: " + request->GetMethod().ToString();

    CefRequest::HeaderMap headers;
    request->GetHeaderMap(headers);
    if (!headers.empty()) {
        out += "\nHeaders:";
        for (const auto& header : headers)
            out += "\n\t" + header.first.ToString() + ": " + header.second.ToString();
    }

    CefRefPtr<CefPostData> postData = request->GetPostData();
    CefPostData::ElementVector elements;
    if (postData)
        postData->GetElements(elements);
    if (!elements.empty()) {
        out += "\nPost Data:";
        for (const CefRefPtr<CefPostDataElement>& element : elements) {
            if (element->GetType() == PDE_TYPE_BYTES) {
                out += "\n\tBytes: ";
                size_t count = element->GetBytesCount();
                if (count == 0) {
                    out += "(empty)";
                } else {
                    std::string bytes(count, '\0');
                    bytes.resize(element->GetBytes(count, &bytes[0]));
                    out += bytes;
                }
            } else if (element->GetType() == PDE_TYPE_FILE) {
                out += "\n\tFile: " + element->GetFile().ToString();
            }
        }
    }
    dump = out;
}

void ClientHandler::OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) {}

void ClientHandler::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {}

bool ClientHandler::OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message,
                                     const CefString& source, int line)
{
    std::string path;
    {
        CefAutoLock hold(m_lock);
        if (m_consoleLogPath.empty())
            m_consoleLogPath = std::string("\\") + kConsoleLogName;   // the current drive's root
        path = m_consoleLogPath;
    }
    // Text mode: each line feed of the record reaches the file as CR LF, so the
    // record's CR LF line breaks become CR CR LF. Readers of the log expect that.
    FILE* file = std::fopen(path.c_str(), "a");
    if (!file)
        return false;
    std::string record = "Message: " + message.ToString() + "\r\nSource: " + source.ToString() +
                         "\r\nLine: " + std::to_string(line) + kRecordSeparator;
    std::fputs(record.c_str(), file);
    std::fclose(file);
    return false;
}

void ClientHandler::OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefDOMNode> node)
{
    m_formControlFocused = node && node->IsFormControlElement();
}

bool ClientHandler::OnKeyEvent(CefRefPtr<CefBrowser> browser, cef_handler_keyevent_type_t type, int code,
                               int modifiers, bool isSystemKey, bool isAfterJavaScript)
{
    // F12 belongs to a focused form control; elsewhere, once the page has had
    // its say, it opens the developer tools (once per press).
    if (!isAfterJavaScript || m_formControlFocused || code != kF12)
        return false;
    if (type == KEYEVENT_RAWKEYDOWN)
        browser->ShowDevTools();
    return true;
}

bool ClientHandler::GetPrintHeaderFooter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         const CefPrintInfo& printInfo, const CefString& url, const CefString& title,
                                         int currentPage, int maxPages, CefString& topLeft, CefString& topCenter,
                                         CefString& topRight, CefString& bottomLeft, CefString& bottomCenter,
                                         CefString& bottomRight)
{
    topLeft = title;
    topRight = url;
    bottomCenter.FromString("Page " + std::to_string(currentPage) + " of " + std::to_string(maxPages));
    return false;
}

void ClientHandler::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefV8Context> context)
{
    // Whose script a context runs is settled now, once: the context can outlive
    // its page when the frame goes on to another document, and its script must
    // not gain what the next page may do.
    if (IsLauncherFrame(frame))
        m_launcherContexts.Add(context);
    RegisterPageFunctions(browser, frame, context->GetGlobal());
}

void ClientHandler::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefV8Context> context)
{
    m_launcherContexts.Remove(context);
}

bool ClientHandler::IsLauncherContext(CefRefPtr<CefV8Context> context)
{
    return m_launcherContexts.Contains(context);
}

bool ClientHandler::OnDragStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                                cef_drag_operations_mask_t mask)
{
    if (!dragData->IsFile())
        return false;
    const std::string extension = dragData->GetFileExtension().ToString();
    for (const char* refused : kRefusedDragExtensions)
        if (extension.find(refused) != std::string::npos)
            return true;
    return false;
}

bool ClientHandler::OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                                cef_drag_operations_mask_t mask)
{
    return dragData->IsLink();
}

void ClientHandler::OnRequestGeolocationPermission(CefRefPtr<CefBrowser> browser, const CefString& requestingUrl,
                                                   int requestId, CefRefPtr<CefGeolocationCallback> callback)
{
    // The user's position goes only to the launcher's own pages, never to a
    // page that a link or a redirect brought in.
    callback->Continue(IsLauncherPage(requestingUrl.ToWString()));
}
