/*
 * Registers the browser window class and routes its messages to the BrowserImpl given as the
 * creation parameter. WM_NCCREATE stores the browser in the window's user data and takes a
 * reference that WM_NCDESTROY gives back, so the browser outlives its window. WM_DESTROY runs the
 * browser's teardown first. Paint messages draw through the browser, and WM_COPYDATA carries
 * test-channel commands.
 */
#include "platform/cef/Browser.h"
#include "platform/cef/CefTestPageChannel.h"
#include "platform/cef/RuntimeInternal.h"

namespace cefimpl {
namespace {

// Null for messages before WM_NCCREATE stores the browser and after WM_NCDESTROY clears it, which
// is why each handler checks.
BrowserImpl* BrowserOf(HWND window)
{
    return reinterpret_cast<BrowserImpl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK BrowserWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE: {
        auto* browser = static_cast<BrowserImpl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        browser->AddRef();   // the window's own reference, dropped at WM_NCDESTROY
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(browser));
        browser->OnWindowCreated(window);
        break;
    }
    case WM_ERASEBKGND:
        return 1;   // WM_PAINT covers the whole area
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT area;
        GetClientRect(window, &area);
        if (BrowserImpl* browser = BrowserOf(window))
            browser->Paint(dc, area);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_COPYDATA: {
        auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        BrowserImpl* browser = BrowserOf(window);
        // Returns 0 unless the channel is enabled, a browser is attached, the identifier matches
        // and data is present.
        if (!TestChannelEnabled() || !browser || data->dwData != kTestPageChannelId || !data->lpData)
            return 0;
        // cbData counts bytes, so dividing by the wide character size drops an odd trailing byte
        // and needs no terminator.
        std::wstring command(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
        // hold keeps the browser alive if the command destroys its window.
        CefRefPtr<BrowserImpl> hold(browser);
        return RunTestChannelCommand(browser, command) ? 1 : 0;
    }
    case WM_DESTROY:
        if (BrowserImpl* browser = BrowserOf(window))
            browser->OnWindowDestroyed();
        return 0;
    case WM_NCDESTROY:
        if (BrowserImpl* browser = BrowserOf(window)) {
            // The user data is cleared before Release, so no later message finds a browser that
            // may be deleted.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            browser->OnWindowCreated(nullptr);
            browser->Release();
        }
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

bool RegisterBrowserWindowClass()
{
    WNDCLASSEXW wc = {sizeof(wc)};
    // An already registered class in this module is left as it is.
    if (GetClassInfoExW(Module(), kBrowserWindowClass, &wc))
        return true;
    wc = {sizeof(wc)};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = BrowserWindowProc;
    wc.hInstance = Module();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kBrowserWindowClass;
    return RegisterClassExW(&wc) != 0;
}

} // namespace cefimpl
