/*
 * Implements the "MfcLink" window class with a plain window procedure. Each window keeps a heap
 * LinkState in its extra bytes, made on WM_NCCREATE and deleted on WM_NCDESTROY. The CMFCLinkCtrl
 * accessors reach that state only through the private kSetField and kGetField messages, so they
 * also work on a window the dialog manager made from a template. Settings come from template
 * initialisation data, from set messages or from the window text. Painting draws the text in an
 * underlined copy of the current font. A click released inside the client area, or the space key,
 * opens the target through ShellExecuteW.
 */
#include "platform/mfc/LinkCtrl.h"

#include "platform/mfc/Gdi.h"

#include <shellapi.h>

#include <memory>

namespace {

// Text colour of an enabled link; a disabled one uses COLOR_GRAYTEXT.
constexpr COLORREF kLinkColour = RGB(0, 102, 204);

// The control's own messages: wParam names the field, lParam carries the text
// (set) or a std::wstring of the caller's (get; same process only).
constexpr UINT kSetField = WM_USER + 0x200;
constexpr UINT kGetField = WM_USER + 0x201;
// kTarget is only read by kGetField; kSetField ignores it.
enum Field : WPARAM { kUrl = 0, kPrefix = 1, kTooltip = 2, kTarget = 3 };

struct LinkState {
    std::wstring url;
    std::wstring prefix;
    std::wstring tooltip;
    // font is the handle given by WM_SETFONT and is not deleted here. underlined is an owned copy,
    // rebuilt lazily in Paint.
    HFONT font = nullptr;
    CFont underlined;
    // Set on button down; a button-up counts as a click only while this is still set.
    bool pressed = false;
};

LinkState* StateOf(HWND window)
{
    // This is null before WM_NCCREATE and after WM_NCDESTROY.
    return reinterpret_cast<LinkState*>(GetWindowLongPtrW(window, 0));
}

std::wstring Utf8ToWide(const char* text, int length)
{
    if (length <= 0)
        return std::wstring();
    // The first call measures the converted length and the second converts into a buffer of that
    // size.
    int wide = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
    std::wstring result(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, length, &result[0], wide);
    return result;
}

void ApplyInitData(LinkState* state, const char* data, size_t length)
{
    // The whole block is converted at once and then split at each '\n'.
    std::wstring text = Utf8ToWide(data, static_cast<int>(length));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        start = end + 1;
        // Removes the '\r' of a CRLF line end and any NUL that ends the data.
        while (!line.empty() && (line.back() == L'\r' || line.back() == L'\0'))
            line.pop_back();
        // Only the first '=' splits, so "Url=a?b=c" gives the key "Url" and the value "a?b=c".
        // Lines without '=' and unknown keys are skipped, and a repeated key overrides the earlier
        // one.
        size_t equals = line.find(L'=');
        if (equals == std::wstring::npos)
            continue;
        std::wstring key = line.substr(0, equals);
        std::wstring value = line.substr(equals + 1);
        if (key == L"Url")
            state->url = value;
        else if (key == L"UrlPrefix")
            state->prefix = value;
        else if (key == L"Tooltip")
            state->tooltip = value;
    }
}

std::wstring WindowText(HWND window)
{
    int length = GetWindowTextLengthW(window);
    // One extra character for the terminator; the resize keeps only what was actually copied.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int got = GetWindowTextW(window, &text[0], length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

std::wstring TargetOf(HWND window, const LinkState* state)
{
    return state->prefix + (state->url.empty() ? WindowText(window) : state->url);
}

void Open(HWND window, const LinkState* state)
{
    std::wstring target = TargetOf(window, state);
    if (!target.empty())
        ShellExecuteW(GetParent(window), L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void Paint(HWND window, LinkState* state)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    // The parent is asked for a brush as a static control would ask. Any text colour it sets is
    // overridden below.
    HBRUSH background = reinterpret_cast<HBRUSH>(
        SendMessageW(GetParent(window), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
    FillRect(dc, &client, background != nullptr ? background : GetSysColorBrush(COLOR_BTNFACE));

    // The font is built on the first paint after each WM_SETFONT, from the set font or
    // DEFAULT_GUI_FONT. If GetObjectW fails it stays null, the selection does nothing and the
    // context's own font is used.
    if (state->underlined.m_hObject == nullptr) {
        LOGFONTW font = {};
        HGDIOBJ base = state->font != nullptr ? static_cast<HGDIOBJ>(state->font) : GetStockObject(DEFAULT_GUI_FONT);
        if (GetObjectW(base, sizeof(font), &font) != 0) {
            font.lfUnderline = TRUE;
            state->underlined.CreateFontIndirect(&font);
        }
    }
    CGdiSelection selectFont(dc, state->underlined.m_hObject);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, IsWindowEnabled(window) ? kLinkColour : GetSysColor(COLOR_GRAYTEXT));
    std::wstring text = WindowText(window);
    RECT textRect = client;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (GetFocus() == window) {
        RECT measured = client;
        // DT_CALCRECT only measures. The focus rectangle is the text's width, clamped to the
        // client area, and full height.
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
        measured.right = measured.right < client.right ? measured.right : client.right;
        measured.top = client.top;
        measured.bottom = client.bottom;
        DrawFocusRect(dc, &measured);
    }
    EndPaint(window, &ps);
}

LRESULT CALLBACK LinkWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LinkState* state = StateOf(window);
    switch (message) {
    case WM_NCCREATE:
        // The state exists before any later message reads it; the break lets DefWindowProcW
        // continue the creation.
        SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(new LinkState));
        break;
    case WM_NCDESTROY:
        delete state;
        // Clearing the slot sends any later message straight to DefWindowProcW.
        SetWindowLongPtrW(window, 0, 0);
        break;
    default:
        if (state == nullptr)
            break;
        switch (message) {
        case WM_MFC_INITCTRL:
            if (lParam != 0)
                ApplyInitData(state, reinterpret_cast<const char*>(lParam), static_cast<size_t>(wParam));
            // TRUE is what ExecuteDlgInit counts as sent; wParam holds the record's length.
            return TRUE;
        case kSetField: {
            // A null lParam clears the field; an unknown field changes nothing but still returns
            // TRUE.
            std::wstring value = lParam != 0 ? reinterpret_cast<const wchar_t*>(lParam) : L"";
            if (wParam == kUrl)
                state->url = value;
            else if (wParam == kPrefix)
                state->prefix = value;
            else if (wParam == kTooltip)
                state->tooltip = value;
            return TRUE;
        }
        case kGetField: {
            std::wstring* out = reinterpret_cast<std::wstring*>(lParam);
            if (out == nullptr)
                return FALSE;
            *out = wParam == kUrl ? state->url
                 : wParam == kPrefix ? state->prefix
                 : wParam == kTooltip ? state->tooltip
                                      : TargetOf(window, state);
            return TRUE;
        }
        case WM_SETFONT:
            state->font = reinterpret_cast<HFONT>(wParam);
            // Dropping the underlined copy makes the next paint rebuild it from the new font.
            state->underlined.DeleteObject();
            if (LOWORD(lParam))
                InvalidateRect(window, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(state->font);
        case WM_PAINT:
            Paint(window, state);
            return 0;
        case WM_ERASEBKGND:
            // Erasing is skipped because Paint fills the whole client area itself.
            return TRUE;
        case WM_SETTEXT:
        case WM_ENABLE: {
            // DefWindowProcW stores the new text or state before the repaint is queued.
            LRESULT result = DefWindowProcW(window, message, wParam, lParam);
            InvalidateRect(window, nullptr, TRUE);
            return result;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        case WM_SETCURSOR:
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        case WM_GETDLGCODE:
            // Makes the dialog manager treat the link as a push button that is not the default
            // one.
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case WM_LBUTTONDOWN:
            SetFocus(window);
            // Capture makes the button-up arrive even when the mouse is released outside the
            // window.
            SetCapture(window);
            state->pressed = true;
            return 0;
        case WM_LBUTTONUP:
            if (state->pressed) {
                state->pressed = false;
                ReleaseCapture();
                RECT client;
                GetClientRect(window, &client);
                // The short casts keep positions left of or above the window negative, so PtInRect
                // rejects them.
                POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                if (PtInRect(&client, at))
                    Open(window, state);
            }
            return 0;
        case WM_CAPTURECHANGED:
            // Losing capture elsewhere cancels the press.
            state->pressed = false;
            return 0;
        case WM_KEYUP:
            if (wParam == VK_SPACE) {
                Open(window, state);
                return 0;
            }
            break;
        default:
            break;
        }
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

BOOL CMFCLinkCtrl::RegisterWindowClass()
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    // A class registered by an earlier call is reused, so this may be called more than once.
    if (GetClassInfoExW(GetModuleHandleW(nullptr), kWindowClass, &wc))
        return TRUE;
    // Redrawing the whole window on resize keeps the ellipsis and vertical centring right.
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &LinkWndProc;
    // One pointer-sized slot at index 0, which StateOf reads.
    wc.cbWndExtra = sizeof(LinkState*);
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_HAND);
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0;
}

std::wstring CMFCLinkCtrl::GetURL() const
{
    std::wstring value;
    // The getters pass a local string for the control to fill; it stays empty if the control does
    // not answer.
    SendMessage(kGetField, kUrl, reinterpret_cast<LPARAM>(&value));
    return value;
}

void CMFCLinkCtrl::SetURL(const wchar_t* url)
{
    SendMessage(kSetField, kUrl, reinterpret_cast<LPARAM>(url));
}

std::wstring CMFCLinkCtrl::GetURLPrefix() const
{
    std::wstring value;
    SendMessage(kGetField, kPrefix, reinterpret_cast<LPARAM>(&value));
    return value;
}

void CMFCLinkCtrl::SetURLPrefix(const wchar_t* prefix)
{
    SendMessage(kSetField, kPrefix, reinterpret_cast<LPARAM>(prefix));
}

std::wstring CMFCLinkCtrl::GetTooltip() const
{
    std::wstring value;
    SendMessage(kGetField, kTooltip, reinterpret_cast<LPARAM>(&value));
    return value;
}

void CMFCLinkCtrl::SetTooltip(const wchar_t* tooltip)
{
    SendMessage(kSetField, kTooltip, reinterpret_cast<LPARAM>(tooltip));
}

std::wstring CMFCLinkCtrl::GetTarget() const
{
    std::wstring value;
    SendMessage(kGetField, kTarget, reinterpret_cast<LPARAM>(&value));
    return value;
}
