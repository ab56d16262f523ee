/*
 * Maps each window handle to the CWnd that subclassed it in a process-wide table. Every message
 * goes through StdWndProc, which looks the object up and calls its virtual WindowProc.
 * SubclassWindow makes the table entry and swaps in StdWndProc. UnsubclassWindow and the
 * WM_NCDESTROY branch of StdWndProc undo both, clear m_hWnd and drop the item wrappers, so the
 * object can take another window. Create and CreateEx build a window, subclass it and mark it as
 * created here so that the destructor destroys it. Most remaining methods pass straight to the
 * matching Win32 call on m_hWnd.
 */
#include "platform/mfc/Wnd.h"

#include <unordered_map>
#include <vector>

namespace {

// Which object holds each window that our procedure serves. Looked up for every
// message of every such window, so it lives in the process: under Wine a window
// property is kept by the server, and each read of one is a round trip to it
// that costs more than most of the messages it would serve.
class WindowObjects {
public:
    void Set(HWND window, CWnd* object)
    {
        AcquireSRWLockExclusive(&m_lock);
        // Overwrites any earlier entry for the same handle.
        m_objects[window] = object;
        ReleaseSRWLockExclusive(&m_lock);
    }
    // Only while the window is still `object`'s.
    void Remove(HWND window, const CWnd* object)
    {
        AcquireSRWLockExclusive(&m_lock);
        auto found = m_objects.find(window);
        // The owner is compared, so an object that lets go late cannot remove an entry that
        // another object has since made for the same handle.
        if (found != m_objects.end() && found->second == object)
            m_objects.erase(found);
        ReleaseSRWLockExclusive(&m_lock);
    }
    CWnd* Find(HWND window)
    {
        // A shared lock lets lookups on different threads run together; they wait only for Set and
        // Remove.
        AcquireSRWLockShared(&m_lock);
        auto found = m_objects.find(window);
        CWnd* object = found != m_objects.end() ? found->second : nullptr;
        ReleaseSRWLockShared(&m_lock);
        return object;
    }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
    std::unordered_map<HWND, CWnd*> m_objects;
};

// Never destroyed: objects with static lifetime let go of their windows at exit,
// after function-local statics may already be gone.
WindowObjects& Objects()
{
    // Built on first use; C++ makes the initialisation of a function-local static thread-safe.
    static WindowObjects* objects = new WindowObjects;
    return *objects;
}

} // namespace

CWnd::~CWnd()
{
    ReleaseWindow();
}

void CWnd::ReleaseWindow()
{
    {
        // The wrappers are cleared under the lock GetDlgItem takes, whether or not a window is
        // still held.
        std::lock_guard<std::mutex> lock(m_itemWrappersLock);
        m_itemWrappers.clear();
    }
    if (m_hWnd == nullptr)
        return;
    // There are three cases, by how the window was taken: one created here is destroyed, a
    // subclassed one gets its procedure back, and a merely attached handle is forgotten.
    if (m_createdHere) {
        // Gone from here on: no message of the destruction reaches a half
        // destroyed object.
        HWND window = UnsubclassWindow();
        ::DestroyWindow(window);
    } else if (m_oldWndProc != nullptr) {
        // A window taken over by SubclassWindow stays alive; only our procedure leaves it.
        UnsubclassWindow();
    } else {
        // Attach made no table entry and swapped no procedure, so dropping the handle is enough.
        Detach();
    }
}

BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id)
{
    // An object holds one window: a second create fails instead of losing the first.
    if (m_hWnd != nullptr)
        return FALSE;
    HWND parentWindow = parent != nullptr ? parent->m_hWnd : nullptr;
    // A child window's menu handle is its control id.
    HMENU menuOrId = (style & WS_CHILD) != 0 ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)) : nullptr;
    // A null title becomes an empty one, and the executable's module is passed as the instance.
    HWND window = CreateWindowExW(exStyle, className, windowName != nullptr ? windowName : L"", style, rect.left,
                                  rect.top, rect.right - rect.left, rect.bottom - rect.top, parentWindow, menuOrId,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        return FALSE;
    // Messages sent during CreateWindowExW, WM_CREATE among them, reach the class procedure before
    // this subclass is in place, so WindowProc sees only later messages.
    if (!SubclassWindow(window)) {
        ::DestroyWindow(window);
        return FALSE;
    }
    // This is set after SubclassWindow, which clears it, so the destructor knows to destroy the
    // window.
    m_createdHere = true;
    return TRUE;
}

BOOL CWnd::Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id)
{
    return CreateEx(0, className, windowName, style, rect, parent, id);
}

BOOL CWnd::SubclassWindow(HWND window)
{
    // Refuses a window that another object already holds, and refuses when this object already
    // holds one.
    if (m_hWnd != nullptr || window == nullptr || !IsWindow(window) || FromHandlePermanent(window) != nullptr)
        return FALSE;
    m_hWnd = window;
    m_createdHere = false;
    // The entry is made before the procedure swap, so the first message StdWndProc receives finds
    // the object.
    Objects().Set(window, this);
    // Runs once the handle is known but before any message has gone through WindowProc.
    PreSubclassWindow();
    // SetWindowLongPtrW returns the previous procedure, and DefWindowProc chains to it.
    m_oldWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::StdWndProc)));
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (parent == nullptr || parent->m_hWnd == nullptr)
        return FALSE;
    // A missing item gives a null handle, which SubclassWindow refuses.
    return SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow()
{
    HWND window = m_hWnd;
    if (window == nullptr)
        return nullptr;
    // Put the old procedure back only while ours is the one in place, so that a
    // later subclasser's chain is not cut.
    if (m_oldWndProc != nullptr &&
        reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == &CWnd::StdWndProc)
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_oldWndProc));
    // After this, any message for the window that still reaches StdWndProc finds no object and
    // goes to DefWindowProcW.
    Objects().Remove(window, this);
    m_oldWndProc = nullptr;
    m_createdHere = false;
    m_hWnd = nullptr;
    return window;
}

BOOL CWnd::Attach(HWND window)
{
    // Attach makes no table entry and swaps no procedure, so the window's messages do not reach
    // this object.
    if (m_hWnd != nullptr || window == nullptr)
        return FALSE;
    m_hWnd = window;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND window = m_hWnd;
    m_hWnd = nullptr;
    return window;
}

BOOL CWnd::DestroyWindow()
{
    if (m_hWnd == nullptr)
        return FALSE;
    // For subclassed windows, StdWndProc's WM_NCDESTROY branch clears the handle; a merely
    // attached handle stays set after this.
    return ::DestroyWindow(m_hWnd);
}

CWnd* CWnd::FromHandlePermanent(HWND window)
{
    if (window == nullptr)
        return nullptr;
    return Objects().Find(window);
}

LRESULT CALLBACK CWnd::StdWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* object = FromHandlePermanent(window);
    // The handle check catches a table entry whose object no longer holds that window.
    if (object == nullptr || object->m_hWnd != window)
        return ::DefWindowProcW(window, message, wParam, lParam);
    if (message != WM_NCDESTROY)
        return object->WindowProc(message, wParam, lParam);

    // The window's last message: the window's own procedure sees it, then the
    // object lets go.
    WNDPROC oldWndProc = object->m_oldWndProc;
    LRESULT result = object->WindowProc(message, wParam, lParam);
    // The old procedure is restored only while ours is still on top, as UnsubclassWindow does.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == &CWnd::StdWndProc && oldWndProc)
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldWndProc));
    Objects().Remove(window, object);
    // All state is reset before PostNcDestroy, so an override may reuse or delete the object;
    // nothing reads the object after that call.
    object->m_hWnd = nullptr;
    object->m_oldWndProc = nullptr;
    object->m_createdHere = false;
    {
        std::lock_guard<std::mutex> lock(object->m_itemWrappersLock);
        object->m_itemWrappers.clear();
    }
    object->PostNcDestroy();
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY: {
        // Zero is the result when OnNotify handles the message without setting one.
        LRESULT result = 0;
        if (OnNotify(wParam, lParam, &result))
            return result;
        break;
    }
    case WM_COMMAND:
        if (OnCommand(wParam, lParam))
            return 0;
        break;
    default:
        break;
    }
    // WM_NOTIFY and WM_COMMAND messages that were not handled also fall through to the window's
    // own procedure.
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // CallWindowProcW is used instead of a direct call, because a stored window procedure value
    // may be a handle rather than an address.
    if (m_oldWndProc != nullptr)
        return CallWindowProcW(m_oldWndProc, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

void CWnd::PreSubclassWindow()
{
}

BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM, LPARAM)
{
    return FALSE;
}

void CWnd::PostNcDestroy()
{
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

void CWnd::GetClientRect(RECT* rect) const
{
    // A failed call leaves an empty rectangle instead of whatever the caller's RECT held.
    if (!::GetClientRect(m_hWnd, rect))
        SetRectEmpty(rect);
}

void CWnd::GetWindowRect(RECT* rect) const
{
    if (!::GetWindowRect(m_hWnd, rect))
        SetRectEmpty(rect);
}

void CWnd::ScreenToClient(POINT* point) const
{
    ::ScreenToClient(m_hWnd, point);
}

void CWnd::ScreenToClient(RECT* rect) const
{
    // A RECT is two POINTs in a row, so both corners map in one call.
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(rect), 2);
}

void CWnd::ClientToScreen(POINT* point) const
{
    ::ClientToScreen(m_hWnd, point);
}

void CWnd::ClientToScreen(RECT* rect) const
{
    MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(rect), 2);
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

void CWnd::MoveWindow(const RECT& rect, BOOL repaint)
{
    ::MoveWindow(m_hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}

BOOL CWnd::SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    return ::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
}

BOOL CWnd::ShowWindow(int command)
{
    return ::ShowWindow(m_hWnd, command);
}

BOOL CWnd::IsWindowVisible() const
{
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    return ::EnableWindow(m_hWnd, enable);
}

BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}

void CWnd::Invalidate(BOOL erase)
{
    ::InvalidateRect(m_hWnd, nullptr, erase);
}

void CWnd::InvalidateRect(const RECT* rect, BOOL erase)
{
    ::InvalidateRect(m_hWnd, rect, erase);
}

void CWnd::UpdateWindow()
{
    ::UpdateWindow(m_hWnd);
}

BOOL CWnd::RedrawWindow(const RECT* update, HRGN region, UINT flags)
{
    return ::RedrawWindow(m_hWnd, update, region, flags);
}

void CWnd::SetRedraw(BOOL redraw)
{
    SendMessage(WM_SETREDRAW, redraw, 0);
}

void CWnd::SetFont(HFONT font, BOOL redraw)
{
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
}

HFONT CWnd::GetFont() const
{
    return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
}

void CWnd::SetWindowText(const wchar_t* text)
{
    ::SetWindowTextW(m_hWnd, text != nullptr ? text : L"");
}

std::wstring CWnd::GetWindowText() const
{
    int length = ::GetWindowTextLengthW(m_hWnd);
    if (length <= 0)
        return std::wstring();
    // One extra element holds the terminator that GetWindowTextW writes.
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
    int got = ::GetWindowTextW(m_hWnd, buffer.data(), length + 1);
    // The string's length is what GetWindowTextW copied, not the earlier count, because the text
    // can change between the two calls; an error gives an empty string.
    return std::wstring(buffer.data(), got > 0 ? static_cast<size_t>(got) : 0);
}

int CWnd::GetDlgCtrlID() const
{
    return ::GetDlgCtrlID(m_hWnd);
}

HWND CWnd::SetFocus()
{
    return ::SetFocus(m_hWnd);
}

DWORD CWnd::GetStyle() const
{
    return static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_STYLE));
}

DWORD CWnd::GetExStyle() const
{
    return static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE));
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags)
{
    DWORD style = GetStyle();
    // For example, style 0x30 with remove 0x10 and add 0x01 gives 0x21.
    DWORD changed = (style & ~remove) | add;
    // When nothing changes there is no SetWindowLongPtrW and no SetWindowPos, and the result is
    // FALSE.
    if (changed == style)
        return FALSE;
    SetWindowLongPtrW(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(changed));
    // The given flags are added to ones that keep position, size, z-order and activation.
    if (flags != 0)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

BOOL CWnd::SetMenu(HMENU menu)
{
    return ::SetMenu(m_hWnd, menu);
}

BOOL CWnd::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) const
{
    // cbSize and fMask are filled in here, so callers need not set them.
    info->cbSize = sizeof(SCROLLINFO);
    info->fMask = mask;
    return ::GetScrollInfo(m_hWnd, bar, info);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    return ::SetTimer(m_hWnd, id, elapse, proc);
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    return ::KillTimer(m_hWnd, id);
}

CWnd* CWnd::GetDlgItem(int id) const
{
    HWND item = ::GetDlgItem(m_hWnd, id);
    if (item == nullptr)
        return nullptr;
    // A subclassed control is returned as its own object, which does see its messages.
    if (CWnd* object = FromHandlePermanent(item))
        return object;
    std::lock_guard<std::mutex> lock(m_itemWrappersLock);
    // operator[] inserts an empty pointer for a new handle, which is filled just below. Later
    // calls for the same handle return the same wrapper until the map is cleared.
    std::unique_ptr<CWnd>& wrapper = m_itemWrappers[item];
    if (!wrapper) {
        wrapper.reset(new CWnd);
        wrapper->Attach(item);
    }
    return wrapper.get();
}

void CWnd::SetDlgItemText(int id, const wchar_t* text)
{
    ::SetDlgItemTextW(m_hWnd, id, text != nullptr ? text : L"");
}

UINT CWnd::IsDlgButtonChecked(int id) const
{
    return ::IsDlgButtonChecked(m_hWnd, id);
}

void CWnd::CheckDlgButton(int id, UINT check)
{
    ::CheckDlgButton(m_hWnd, id, check);
}
