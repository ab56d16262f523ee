/*
 * Implements the browser object: it creates its window, runs each load of a frame through the
 * client's handlers, and tears itself down when the window is destroyed. A load first follows
 * redirects through LoadResource, which asks the request and proxy handlers on a separate thread
 * and waits for them. It then releases the frame's old script context, reports the start, and
 * reads the body from a client stream, a local file or a document a test published. It ends with
 * either OnLoadError or a new context, a title and OnLoadEnd. CreateBrowser checks the settings
 * and queues Create on the user-interface thread.
 */
#include "platform/cef/Browser.h"

#include "platform/cef/CefTestPageChannel.h"
#include "platform/cef/RuntimeInternal.h"

#include <cstdio>
#include <cwctype>
#include <thread>

namespace cefimpl {
namespace {

// Load follows at most this many redirects. A redirect answered by the request made at this count
// is ignored, and that last requested URL stands.
constexpr int kRedirectLimit = 8;
// ReadWholeFile stops appending once this many bytes are held, so only the start of a page is
// searched for a title; with full 4096-byte reads it keeps exactly 65536 bytes.
constexpr size_t kTitleSearchLimit = 64 * 1024;

// Fails for a missing path or a directory. A read error ends the loop like end of file, and the
// function still returns true with what was read.
bool ReadWholeFile(const std::wstring& path, std::string* bytes)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return false;
    bytes->clear();
    char buffer[4096];
    size_t got;
    while (bytes->size() < kTitleSearchLimit && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes->append(buffer, got);
    std::fclose(file);
    return true;
}

// The text of the document's <title> element, the one thing this runtime
// reads of a page's markup.
CefString TitleOf(const std::string& document)
{
    // Only ASCII letters are lowered, so offsets in the copy equal those in the original; <TITLE>
    // is found, and the text is cut from the unchanged document.
    std::string lower = document;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    size_t open = lower.find("<title");
    if (open == std::string::npos)
        return CefString();
    // start is the '>' closing the opening tag, so attributes such as <title lang=en> are skipped;
    // a missing '>' or closing tag gives an empty title.
    size_t start = lower.find('>', open);
    size_t end = start == std::string::npos ? std::string::npos : lower.find("</title", start);
    if (end == std::string::npos)
        return CefString();
    // Example: for "<title> Home </title>" start is 6 and end is 13, so the substring is " Home ",
    // and trimming leaves "Home".
    std::wstring title = CefUtf8ToWide(document.substr(start + 1, end - start - 1));
    size_t first = title.find_first_not_of(L" \t\r\n");
    size_t last = title.find_last_not_of(L" \t\r\n");
    // A title of only whitespace becomes empty, which Load treats as no title and Paint shows as
    // "(untitled page)".
    return first == std::wstring::npos ? std::wstring() : title.substr(first, last - first + 1);
}

CefString ErrorCodeText(int code)
{
    return std::to_wstring(code);
}

} // namespace

// The main frame exists from construction with an empty name and no URL; nothing loads until
// Create.
BrowserImpl::BrowserImpl(CefRefPtr<CefClient> client, const CefWindowInfo& windowInfo, const CefString& url,
                         const _cef_browser_settings_t& settings, bool popup)
    : m_client(client), m_windowInfo(windowInfo), m_startUrl(url), m_settings(settings), m_popup(popup),
      m_mainFrame(new FrameImpl(true, CefString()))
{
}

HWND BrowserImpl::GetWindowHandle()
{
    return m_window;
}

CefRefPtr<CefClient> BrowserImpl::GetClient()
{
    return m_client;
}

// Only counts and logs the request; DevToolsRequests reads the count.
void BrowserImpl::ShowDevTools()
{
    ++m_devToolsRequests;
    Log(LOGSEVERITY_INFO, L"ShowDevTools: " + m_mainFrame->m_url.ToWString());
}

void BrowserImpl::ParentWindowWillClose()
{
    m_parentClosing = true;
    Log(LOGSEVERITY_INFO, "ParentWindowWillClose");
}

// The window is destroyed from a task on the user-interface thread, and self keeps the browser
// alive until it runs. The client's DoClose is not consulted.
void BrowserImpl::CloseBrowser()
{
    CefRefPtr<BrowserImpl> self(this);
    PostUiTask([self] {
        if (self->m_window)
            DestroyWindow(self->m_window);
    });
}

// The browser passes itself as the creation parameter. The window procedure sets m_window during
// creation, so it is set before Load runs below. On failure the browser is neither registered nor
// reported, and nothing loads.
void BrowserImpl::Create()
{
    const CefWindowInfo& info = m_windowInfo;
    HWND window = CreateWindowExW(info.ex_style, kBrowserWindowClass, info.window_name.c_str(), info.style, info.x,
                                  info.y, info.width, info.height, info.parent_window, info.menu, Module(), this);
    if (!window) {
        Log(LOGSEVERITY_ERROR, "CreateBrowser: the browser window cannot be created (error " +
                                   std::to_string(GetLastError()) + ")");
        return;
    }
    AddBrowser(this);
    Log(LOGSEVERITY_INFO, std::string(m_popup ? "pop-up" : "browser") + " created");
    if (m_client)
        if (CefRefPtr<CefLifeSpanHandler> handler = m_client->GetLifeSpanHandler())
            handler->OnAfterCreated(this);
    Load(m_mainFrame, m_startUrl);
}

// The thread is joined at once, so the caller still blocks, and the join keeps the by-reference
// captures valid. The proxy handler is asked only when the request was neither cancelled nor given
// a stream and its URL is not a local path.
ResourceOutcome BrowserImpl::LoadResource(CefRefPtr<CefRequest> request)
{
    ResourceOutcome outcome;
    outcome.response = CefResponse::CreateResponse();
    CefRefPtr<CefClient> client = m_client;
    CefRefPtr<CefBrowser> self(this);
    std::thread io([&] {
        if (client)
            if (CefRefPtr<CefRequestHandler> handler = client->GetRequestHandler())
                outcome.cancelled = handler->OnBeforeResourceLoad(self, request, outcome.redirectUrl, outcome.stream,
                                                                  outcome.response, 0);
        std::wstring path;
        if (outcome.cancelled || outcome.stream || LocalPathOf(request->GetURL(), &path))
            return;
        if (CefRefPtr<CefApp> app = App())
            if (CefRefPtr<CefProxyHandler> proxy = app->GetProxyHandler()) {
                outcome.proxyAsked = true;
                proxy->GetProxyForUrl(request->GetURL(), outcome.proxy);
            }
    });
    io.join();
    return outcome;
}

// The frame's context is cleared before the handler is told, and the local reference keeps the
// context alive for that call. Does nothing for a frame without a context.
void BrowserImpl::ReleaseContext(CefRefPtr<FrameImpl> frame)
{
    CefRefPtr<CefV8Context> context = frame->m_context;
    if (!context)
        return;
    frame->m_context = nullptr;
    if (m_client)
        if (CefRefPtr<CefV8ContextHandler> handler = m_client->GetV8ContextHandler())
            handler->OnContextReleased(this, frame.get(), context);
}

void BrowserImpl::Load(CefRefPtr<FrameImpl> frame, const CefString& url)
{
    CefRefPtr<CefLoadHandler> loadHandler = m_client ? m_client->GetLoadHandler() : nullptr;
    CefRefPtr<CefDisplayHandler> displayHandler = m_client ? m_client->GetDisplayHandler() : nullptr;

    CefString target = url;
    std::wstring path;
    ResourceOutcome outcome;
    for (int redirects = 0;; ++redirects) {
        // A local path is turned into a file URL before the request is built, so the handlers and
        // frame->m_url see the file URL form.
        bool local = LocalPathOf(target.ToWString(), &path);
        frame->m_url = local ? FileUrlOf(path) : target.ToWString();
        CefRefPtr<CefRequest> request = CefRequest::CreateRequest();
        request->SetURL(frame->m_url);
        outcome = LoadResource(request);
        // outcome keeps the answer to the last request, which decides how the body is obtained
        // below.
        if (outcome.cancelled || outcome.redirectUrl.empty() || redirects == kRedirectLimit)
            break;
        target = outcome.redirectUrl;
    }

    // The old context is released even when the new load fails, so a failed frame has no context.
    ReleaseContext(frame);
    frame->m_loadError = 0;
    frame->m_errorText.clear();
    frame->m_title.clear();
    Log(LOGSEVERITY_INFO, L"load: " + frame->m_url.ToWString());
    if (loadHandler)
        loadHandler->OnLoadStart(this, frame.get());
    if (displayHandler && frame->IsMain())
        displayHandler->OnAddressChange(this, frame.get(), frame->m_url);
    if (frame->IsMain() && m_window)
        SetWindowTextW(m_window, frame->m_url.c_str());

    std::string document;
    int error = 0;
    // The first source that applies wins: cancellation, then a client stream read to its end with
    // no size limit, then a local file, then a published document.
    if (outcome.cancelled)
        error = ERR_ABORTED;
    else if (outcome.stream) {
        char buffer[4096];
        size_t got;
        while ((got = outcome.stream->Read(buffer, 1, sizeof buffer)) > 0)
            document.append(buffer, got);
    } else if (LocalPathOf(frame->m_url.ToWString(), &path)) {
        if (!ReadWholeFile(path, &document))
            error = ERR_FILE_NOT_FOUND;
    } else if (!FindWebDocument(frame->m_url.ToWString(), &document)) {
        // This runtime does not fetch from the network: only the documents
        // that a test published stand for web pages.
        error = ERR_NOT_IMPLEMENTED;
    }

    // m_errorText reaches OnLoadError empty, since it was cleared above, and whatever the handler
    // writes there stays in the frame; the handler's return value is ignored.
    if (error) {
        frame->m_loadError = error;
        Log(LOGSEVERITY_WARNING, L"load error " + ErrorCodeText(error).ToWString() + L": " + frame->m_url.ToWString());
        if (loadHandler)
            loadHandler->OnLoadError(this, frame.get(), static_cast<cef_handler_errorcode_t>(error), frame->m_url,
                                     frame->m_errorText);
    } else {
        frame->m_title = TitleOf(document);
        // A context is made only when scripts are enabled, and OnContextCreated runs while a
        // ScriptScope holds the new context.
        if (!m_settings.javascript_disabled) {
            frame->m_context = new V8ContextImpl(this, frame.get());
            Log(LOGSEVERITY_INFO, L"context created: frame \"" + frame->GetName().ToWString() + L"\"");
            if (m_client)
                if (CefRefPtr<CefV8ContextHandler> handler = m_client->GetV8ContextHandler()) {
                    ScriptScope entered(frame->m_context);
                    handler->OnContextCreated(this, frame.get(), frame->m_context);
                }
        }
        if (displayHandler && frame->IsMain() && !frame->m_title.empty())
            displayHandler->OnTitleChange(this, frame->m_title);
        // The status is always 200, whatever the body's source.
        if (loadHandler)
            loadHandler->OnLoadEnd(this, frame.get(), 200);
    }
    if (m_window)
        InvalidateRect(m_window, nullptr, TRUE);
}

// Each frame reloads from its current URL, which after a redirect is the final target rather than
// the URL first asked for.
void BrowserImpl::Reload()
{
    Load(m_mainFrame, m_mainFrame->m_url);
    for (const CefRefPtr<FrameImpl>& frame : m_childFrames)
        Load(frame, frame->m_url);
}

// The frame joins the list before its load, so Frames and Reload already include it during the
// load's callbacks.
CefRefPtr<FrameImpl> BrowserImpl::AddFrame(const CefString& name, const CefString& url)
{
    CefRefPtr<FrameImpl> frame = new FrameImpl(false, name);
    m_childFrames.push_back(frame);
    Load(frame, url);
    return frame;
}

// The pop-up gets a visible overlapped window titled with the URL, plus copies of the parent's
// client and settings that OnBeforePopup may replace. It is created synchronously, not posted.
CefRefPtr<BrowserImpl> BrowserImpl::OpenPopup(const CefString& url)
{
    CefWindowInfo info;
    info.style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE;
    info.x = info.y = info.width = info.height = CW_USEDEFAULT;
    info.window_name = url;
    CefRefPtr<CefClient> client = m_client;
    _cef_browser_settings_t settings = m_settings;
    if (m_client)
        if (CefRefPtr<CefLifeSpanHandler> handler = m_client->GetLifeSpanHandler())
            if (handler->OnBeforePopup(this, info, url, client, settings))
                return nullptr;
    CefRefPtr<BrowserImpl> popup = new BrowserImpl(client, info, url, settings, true);
    popup->Create();
    return popup;
}

// Unlike CloseBrowser, the client decides first, and the window is otherwise destroyed at once
// rather than from a posted task.
void BrowserImpl::CloseFromPage()
{
    Log(LOGSEVERITY_INFO, "window.close()");
    if (m_client)
        if (CefRefPtr<CefLifeSpanHandler> handler = m_client->GetLifeSpanHandler())
            if (handler->DoClose(this))
                return;
    if (m_window)
        DestroyWindow(m_window);
}

// Also called with null at WM_NCDESTROY, so calls that test m_window do nothing once the window is
// gone.
void BrowserImpl::OnWindowCreated(HWND window)
{
    m_window = window;
    m_windowInfo.window = window;
}

// OnBeforeClose comes before any context is released, and the client is dropped last, so the
// release notifications still reach it.
void BrowserImpl::OnWindowDestroyed()
{
    Log(LOGSEVERITY_INFO, std::string(m_popup ? "pop-up" : "browser") + " closing");
    CefRefPtr<BrowserImpl> self(this);   // the client may drop the last other reference
    if (m_client)
        if (CefRefPtr<CefLifeSpanHandler> handler = m_client->GetLifeSpanHandler())
            handler->OnBeforeClose(this);
    for (const CefRefPtr<FrameImpl>& frame : m_childFrames)
        ReleaseContext(frame);
    ReleaseContext(m_mainFrame);
    m_childFrames.clear();
    RemoveBrowser(this);
    // The client no longer hears of this browser; dropping it also ends any
    // reference cycle between the two.
    m_client = nullptr;
}

// The main frame comes first, then the child frames in the order they were added.
std::vector<CefRefPtr<FrameImpl>> BrowserImpl::Frames()
{
    std::vector<CefRefPtr<FrameImpl>> frames{m_mainFrame};
    frames.insert(frames.end(), m_childFrames.begin(), m_childFrames.end());
    return frames;
}

// Shows only the main frame's state: an accent band 6 pixels high, a heading, the URL wrapped
// below it and a fixed note at the bottom.
void BrowserImpl::Paint(HDC dc, const RECT& area)
{
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    HFONT titleFont = CreateFontW(-22, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg");
    HFONT smallFont = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg");
    HGDIOBJ old = SelectObject(dc, titleFont);

    RECT band = area;
    band.bottom = band.top + 6;
    HBRUSH accent = CreateSolidBrush(RGB(0x2B, 0x57, 0x9A));
    FillRect(dc, &band, accent);
    DeleteObject(accent);

    FrameImpl& frame = *m_mainFrame;
    // An error outranks the title, giving for example "Load error " followed by the code.
    std::wstring heading = frame.m_loadError ? L"Load error " + std::to_wstring(frame.m_loadError)
                                             : frame.m_title.empty() ? std::wstring(L"(untitled page)")
                                                                     : frame.m_title.ToWString();
    RECT text = {area.left + 16, area.top + 40, area.right - 16, area.top + 80};
    SetTextColor(dc, frame.m_loadError ? RGB(0xB0, 0x20, 0x20) : RGB(0x20, 0x20, 0x20));
    DrawTextW(dc, heading.c_str(), -1, &text, DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);

    SelectObject(dc, smallFont);
    SetTextColor(dc, RGB(0x60, 0x60, 0x60));
    text = {area.left + 16, area.top + 96, area.right - 16, area.bottom - 48};
    DrawTextW(dc, frame.m_url.c_str(), -1, &text, DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    text = {area.left + 16, area.bottom - 36, area.right - 16, area.bottom - 12};
    SetTextColor(dc, RGB(0x99, 0x99, 0x99));
    DrawTextW(dc, L"This browser stand-in does not render HTML.", -1, &text, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);

    // The original font goes back before the fonts are deleted; both fonts are made again on each
    // paint.
    SelectObject(dc, old);
    DeleteObject(titleFont);
    DeleteObject(smallFont);
}

} // namespace cefimpl

using namespace cefimpl;

// The browser is built here, but Create runs later on the user-interface thread. The result only
// says whether that task was queued, and the lambda's reference keeps the browser alive until
// then.
bool CefBrowser::CreateBrowser(CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefString& url,
                               const _cef_browser_settings_t& settings)
{
    if (!IsInitialized() || settings.size != sizeof(_cef_browser_settings_t))
        return false;
    Log(LOGSEVERITY_INFO, L"CreateBrowser: " + url.ToWString());
    CefRefPtr<BrowserImpl> browser = new BrowserImpl(client, windowInfo, url, settings, false);
    return PostUiTask([browser] { browser->Create(); });
}
