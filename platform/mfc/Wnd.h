#pragma once
// A window object in the manner of MFC's CWnd. The object holds one window: one it
// created (Create, CreateEx) or one it took over (SubclassWindow). Either way the
// window's procedure is replaced by ours, which finds the object again by the
// window's handle and hands every message to the virtual WindowProc. A derived
// class handles the messages it wants in its WindowProc override and passes the
// rest down to the base; what nobody handles reaches the window's original
// procedure (DefWindowProc). When the window is destroyed the object lets go of
// it (m_hWnd becomes null) and can be used again.
//
// Objects made by GetDlgItem for controls that no object holds are plain handle
// wrappers: they call the window's messages but see none of them.
#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Creating and attaching. Both call PreSubclassWindow once the handle is known
    // and before the first message reaches WindowProc.
    BOOL CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style,
                  const RECT& rect, CWnd* parent, UINT id);
    BOOL Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
                CWnd* parent, UINT id);
    BOOL SubclassWindow(HWND window);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    // Gives the window its original procedure back; returns the handle.
    HWND UnsubclassWindow();
    // A handle wrapper that sees no messages (GetDlgItem's objects).
    BOOL Attach(HWND window);
    HWND Detach();
    BOOL DestroyWindow();

    // The object that holds `window` through SubclassWindow or Create, or null.
    static CWnd* FromHandlePermanent(HWND window);

    // One-line sends of the window's messages and calls.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void GetClientRect(RECT* rect) const;
    void GetWindowRect(RECT* rect) const;
    void ScreenToClient(POINT* point) const;
    void ScreenToClient(RECT* rect) const;
    void ClientToScreen(POINT* point) const;
    void ClientToScreen(RECT* rect) const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT& rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    void UpdateWindow();
    BOOL RedrawWindow(const RECT* update = nullptr, HRGN region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    void SetRedraw(BOOL redraw = TRUE);
    void SetFont(HFONT font, BOOL redraw = TRUE);
    HFONT GetFont() const;
    void SetWindowText(const wchar_t* text);
    std::wstring GetWindowText() const;
    int GetDlgCtrlID() const;
    HWND SetFocus();
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    // Changes the style bits; with flags, SetWindowPos makes the change known.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    HICON SetIcon(HICON icon, BOOL bigIcon);
    BOOL SetMenu(HMENU menu);
    BOOL GetScrollInfo(int bar, SCROLLINFO* info, UINT mask = SIF_ALL) const;
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // Dialog items.
    CWnd* GetDlgItem(int id) const;
    void SetDlgItemText(int id, const wchar_t* text);
    UINT IsDlgButtonChecked(int id) const;
    void CheckDlgButton(int id, UINT check);

protected:
    // Every message of the window arrives here. The base routes WM_NOTIFY to
    // OnNotify and WM_COMMAND to OnCommand, and everything else (and what those
    // do not take) to DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The window's own procedure: the one it had before we took it over.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void PreSubclassWindow();
    // True when the notification was handled; *result is the message's result.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // True when the command was handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // After the window's last message (WM_NCDESTROY); the handle is already null.
    virtual void PostNcDestroy();

    // What the destructor does, for derived classes whose members are windows that
    // send to this one while they go: destroys a window this object created, gives
    // a subclassed one its own procedure back.
    void ReleaseWindow();

private:
    static LRESULT CALLBACK StdWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    WNDPROC m_oldWndProc = nullptr;
    bool m_createdHere = false;
    // GetDlgItem may be called from worker threads (their window operations).
    mutable std::mutex m_itemWrappersLock;
    mutable std::map<HWND, std::unique_ptr<CWnd>> m_itemWrappers;
};
