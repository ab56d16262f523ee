/*
 * Creates the launcher's one top-level window and hosts the browser in it. InitMainWindow chooses
 * the start page from the user store and creates the window. Its WM_CREATE handler makes the
 * ClientHandler, centres the window and asks the runtime for a child browser that fills the client
 * area. MainWindowProc keeps that browser sized to the client area and skips background erasing
 * once the browser exists. It also tells the browser when the window closes, then quits the
 * message loop on destruction.
 */
#include "launcher/MainWindow.h"

#include "launcher/BrowserSettings.h"
#include "launcher/ClientHandler.h"
#include "launcher/ExecutableDirectory.h"
#include "launcher/Resource.h"
#include "launcher/UserStore.h"

wchar_t g_windowTitle[100];
wchar_t g_windowClassName[100];
std::wstring g_startUrl;

namespace {

// Kept by InitMainWindow for the About dialog.
HINSTANCE g_instance;
// Set before CreateWindowExW, because WM_CREATE reaches CenterMainWindow, which reads them while
// the window is still being created.
int g_mainWindowWidth;
int g_mainWindowHeight;

// No title bar, no taskbar button (0x808B0000).
constexpr DWORD kMainWindowStyle = WS_POPUP | WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// The browser's child window (0x56010000).
constexpr DWORD kBrowserWindowStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP;

const wchar_t kLoadingPage[] = L"startup/loading.html";
const wchar_t kLoginPage[] = L"startup/login.html";

void CreateBrowserInWindow(HWND window)
{
    // Assigned on each WM_CREATE. The handler learns the main window before any browser exists.
    g_clientHandler = new ClientHandler();
    g_clientHandler->SetMainWindow(window);
    // Centring here gives the window its real size, so the client rectangle below is not the zero
    // size it was created with.
    CenterMainWindow(window);

    RECT client;
    GetClientRect(window, &client);
    CefWindowInfo info;
    info.style = kBrowserWindowStyle;
    info.parent_window = window;
    info.x = client.left;
    info.y = client.top;
    info.width = client.right - client.left;
    info.height = client.bottom - client.top;

    _cef_browser_settings_t settings = {};
    settings.size = sizeof(settings);
    GetBrowserSettingsFromCommandLine(settings);
    // Asynchronous: the browser arrives through OnAfterCreated.
    CefBrowser::CreateBrowser(info, g_clientHandler.get(), g_startUrl, settings);
}

HWND BrowserWindow()
{
    // Null until the handler knows the browser's window, so WM_SIZE and WM_ERASEBKGND fall back to
    // default handling before then.
    return g_clientHandler ? g_clientHandler->GetBrowserWindow() : nullptr;
}

} // namespace

void RegisterMainWindowClass(HINSTANCE instance)
{
    // The aggregate sets cbSize, the first member, and zeroes the rest.
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_LUMIDOR));
    wc.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(IDI_SMALL));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    // Read from the array at registration, so LauncherMain must load the class name first;
    // CreateWindowExW uses the same array.
    wc.lpszClassName = g_windowClassName;
    RegisterClassExW(&wc);
}

bool InitMainWindow(HINSTANCE instance, int showCommand)
{
    g_instance = instance;

    // The last successful login is remembered in full only when both files
    // hold something; then the page that logs in with it is shown.
    UserStore store;
    std::string password, userName;
    if (store.Located()) {
        password = ReadUserStoreFile(store.PasswordPath());
        userName = ReadUserStoreFile(store.UserNamePath());
    }
    g_startUrl = GetExecutableDirectory();
    // Both files must be non-empty: a stored password with an empty user name still opens the
    // login page.
    g_startUrl += !password.empty() && !userName.empty() ? kLoadingPage : kLoginPage;

    g_mainWindowWidth = kMainWindowWidth;
    g_mainWindowHeight = kMainWindowHeight;
    // Created without a size: the creation message sizes, centres and fills it.
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, g_windowClassName, g_windowTitle, kMainWindowStyle, 0, 0, 0, 0,
                                  nullptr, nullptr, instance, nullptr);
    if (!window)
        return false;
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    return true;
}

bool CenterMainWindow(HWND window)
{
    if (!window)
        return false;
    // The whole primary screen, not the work area.
    int x = (GetSystemMetrics(SM_CXSCREEN) - g_mainWindowWidth) / 2;
    // On a 1920 by 1080 screen the window lands at x (1920-508)/2 = 706 and y (1080-362)/2 = 359.
    int y = (GetSystemMetrics(SM_CYSCREEN) - g_mainWindowHeight) / 2;
    MoveWindow(window, x, y, g_mainWindowWidth, g_mainWindowHeight, TRUE);
    // MoveWindow has already sized and placed it; this call adds the topmost z-order and leaves
    // the size alone.
    SetWindowPos(window, HWND_TOPMOST, x, y, g_mainWindowWidth, g_mainWindowHeight, SWP_NOSIZE);
    return true;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        CreateBrowserInWindow(window);
        break;
    case WM_SIZE:
        if (HWND browser = BrowserWindow()) {
            RECT client;
            GetClientRect(window, &client);
            HDWP positions = BeginDeferWindowPos(1);
            positions = DeferWindowPos(positions, browser, nullptr, client.left, client.top,
                                       client.right - client.left, client.bottom - client.top, SWP_NOZORDER);
            EndDeferWindowPos(positions);
        }
        break;
    case WM_ERASEBKGND:
        if (BrowserWindow())
            return 0;   // the browser covers the client area
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Begin and end validate the region. Nothing is drawn because the browser covers the
        // client area.
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_CLOSE:
        // Cases that break fall through to DefWindowProcW; for WM_CLOSE that destroys the window,
        // which leads to WM_DESTROY.
        if (g_clientHandler)
            if (CefRefPtr<CefBrowser> browser = g_clientHandler->GetBrowser())
                browser->ParentWindowWillClose();
        break;
    case WM_DESTROY:
        // Quit code 0 ends whichever message loop LauncherMain runs.
        PostQuitMessage(0);
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDM_ABOUT:
            DialogBoxParamW(g_instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), window, AboutDialogProc, 0);
            break;
        case IDM_EXIT:
            DestroyWindow(window);
            break;
        }
        break;
    }
    // WM_CREATE, WM_SIZE, WM_CLOSE, WM_COMMAND and unhandled messages all get default processing
    // after their case.
    return DefWindowProcW(window, message, wParam, lParam);
}

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // TRUE lets the system put the focus on the dialog's first control.
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // The dialog's result is the id of the button that closed it.
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}
