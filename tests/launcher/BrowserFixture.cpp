/*
 * Sets up the runtime, then a popup parent window whose procedure only counts WM_CLOSE, then a
 * child browser with g_clientHandler as its client, opened on the start page. Messages are pumped
 * until the browser's main frame has a script context. The destructor tears these down in reverse
 * order and empties the thread's message queue. Free helpers build file URLs and the script values
 * that Call passes.
 */
#include "BrowserFixture.h"

#include "platform/cef/CefRuntime.h"

using namespace testsupport;

namespace {

const wchar_t kParentClass[] = L"LauncherTestParent";
// Kept at file scope because the window procedure cannot reach the fixture. Each fixture that gets
// past initialization resets it to zero.
int g_closeRequests = 0;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_CLOSE is swallowed without DefWindowProcW, so the parent is never destroyed by it. A test
    // can see that a close was asked for while the window lives on.
    if (message == WM_CLOSE) {
        ++g_closeRequests;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

BrowserFixture::BrowserFixture() : BrowserFixture(Options()) {}

BrowserFixture::BrowserFixture(const Options& options)
{
    MakeFolders(m_dir / L"startup");
    WriteFileBytes(m_dir / L"startup\\frame.html", "<html><head><title>Frame</title></head><body></body></html>");
    _cef_settings_t settings = {};
    settings.size = sizeof(settings);
    settings.multi_threaded_message_loop = options.multiThreaded;
    // If initialization fails, no window or browser is made, Ready() stays false and the
    // destructor skips CefShutdown.
    m_initialized = CefInitialize(settings, options.app);
    if (!m_initialized)
        return;

    WNDCLASSW wc = {};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kParentClass;
    // A later fixture's registration finds the class already there; the class registered first,
    // with the same procedure, keeps serving.
    RegisterClassW(&wc);
    m_parent = CreateWindowExW(0, kParentClass, L"Lumidor", WS_POPUP | WS_BORDER,
                               100, 100, 508, 362, nullptr, nullptr, wc.hInstance, nullptr);
    if (options.shown)
        ShowWindow(m_parent, SW_SHOWNOACTIVATE);
    g_closeRequests = 0;

    g_clientHandler = new ClientHandler();
    g_clientHandler->SetMainWindow(m_parent);
    RECT client;
    GetClientRect(m_parent, &client);
    CefWindowInfo info;
    info.SetAsChild(m_parent, client);
    _cef_browser_settings_t browserSettings = {};
    browserSettings.size = sizeof(browserSettings);
    CefBrowser::CreateBrowser(info, g_clientHandler.get(), StartPage(), browserSettings);
    // Gives up after 10 seconds, leaving m_ready false. m_browser then holds whatever the handler
    // has, possibly null.
    m_ready = cef_testing::PumpUntil([&] {
        CefRefPtr<CefBrowser> browser = g_clientHandler->GetBrowser();
        return browser && cef_testing::MainContext(browser);
    }, 10000);
    m_browser = g_clientHandler->GetBrowser();
}

BrowserFixture::~BrowserFixture()
{
    if (m_parent)
        DestroyWindow(m_parent);
    // After the parent is destroyed, messages are pumped for up to 5 seconds until the handler no
    // longer holds a browser, and only then is the runtime shut down.
    if (g_clientHandler)
        cef_testing::PumpUntil([] { return !g_clientHandler->GetBrowser(); }, 5000);
    if (m_initialized)
        CefShutdown();
    m_browser = nullptr;
    g_clientHandler = nullptr;
    // Nothing a test left in the queue (a quit message, a close) reaches the next.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

std::wstring BrowserFixture::StartPage()
{
    return ProgramFolder() + L"startup/login.html";
}

std::wstring BrowserFixture::PageUrl()
{
    return FileUrl(StartPage());
}

std::wstring FileUrl(const std::wstring& path)
{
    std::wstring url = L"file:///" + path;
    for (wchar_t& c : url)
        if (c == L'\\')
            c = L'/';
    return url;
}

int BrowserFixture::CloseRequests() const
{
    return g_closeRequests;
}

cef_testing::CallResult BrowserFixture::Call(const CefString& name, const CefV8ValueList& arguments) const
{
    return cef_testing::Call(Context(), name, arguments);
}

CefRefPtr<CefV8Value> Str(const std::wstring& text)
{
    return CefV8Value::CreateString(text);
}

CefRefPtr<CefV8Value> Int(int value)
{
    return CefV8Value::CreateInt(value);
}

CefRefPtr<CefV8Value> Num(double value)
{
    return CefV8Value::CreateDouble(value);
}
