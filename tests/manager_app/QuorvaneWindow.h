#pragma once
// Quorvane's main window as another process sees it: its controls read and
// clicked through real window messages, and its package tree read through the
// tree's own messages with buffers inside Quorvane's process (a tree view's
// messages carry pointers, which only mean something in the window's process).
#include <windows.h>
#include <commctrl.h>

#include "TreeTestSupport.h"

#include <string>
#include <vector>

namespace quorvanetest {

struct TreeRow {
    HTREEITEM item = nullptr;
    HTREEITEM parent = nullptr;
    std::wstring text;        // the row text, tab-separated cells
    bool checked = false;
    bool isRoot = false;
    std::wstring Cell(int column) const;
};

class QuorvaneWindow {
public:
    QuorvaneWindow() = default;
    ~QuorvaneWindow();
    QuorvaneWindow(const QuorvaneWindow&) = delete;
    QuorvaneWindow& operator=(const QuorvaneWindow&) = delete;

    // Waits until the process shows its dialog "Tovrin Quorvane".
    bool Attach(DWORD processId, DWORD timeoutMs);
    HWND Dialog() const { return m_dialog; }
    HWND Item(int id) const { return GetDlgItem(m_dialog, id); }
    // The package tree's inner tree (child 2 of control 1002).
    HWND Tree() const;

    std::wstring Text(int id) const;
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    bool Checked(int id) const { return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    int Progress() const { return static_cast<int>(SendMessageW(Item(1012), PBM_GETPOS, 0, 0)); }
    // A menu item's state flags in the dialog's menu bar.
    UINT MenuState(UINT command) const { return GetMenuState(GetMenu(m_dialog), command, MF_BYCOMMAND); }

    // Every item of the tree, depth first.
    std::vector<TreeRow> Rows() const;
    // The first row (not a root) whose name cell is `name`; null when none.
    HTREEITEM FindRow(const std::wstring& name) const;
    // The names of the roots and, after each, its rows' names indented by two blanks.
    std::vector<std::wstring> Outline() const;

    // Real clicks: button down and up posted at the middle of a control, or of
    // a row's check box found by the tree's own hit test.
    void ClickControl(int id) const;
    bool ClickCheckBox(HTREEITEM row) const;
    // A key pressed on the window that has the focus inside the dialog.
    void PressKey(UINT virtualKey) const;
    // The command that choosing a menu item sends.
    void ChooseMenu(UINT command) const { PostMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(command, 0), 0); }

    // A control's rectangle in the dialog's client coordinates.
    RECT RectOf(int id) const;

private:
    // A buffer inside Quorvane's process.
    void* Remote(size_t size) const;
    bool Read(const void* remote, void* local, size_t size) const;
    bool Write(void* remote, const void* local, size_t size) const;

    HWND m_dialog = nullptr;
    HANDLE m_process = nullptr;
    mutable void* m_buffer = nullptr;
    mutable size_t m_bufferSize = 0;
};

// What a window of any process shows, frame included, read from the screen.
treetest::Picture CaptureFromScreen(HWND window);

} // namespace quorvanetest
