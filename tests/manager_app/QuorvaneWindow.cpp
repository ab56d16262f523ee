/*
 * Drives another process's dialog from outside through window messages, so tests see it as a user
 * would. Attach must run first: it finds the dialog and opens the process handle that every later
 * tree call needs. The tree's messages take pointers, so Rows and ClickCheckBox write a query into
 * one reusable buffer allocated inside that process with Remote, send the message, then read the
 * answer back with Read. Clicks and keys are posted rather than sent, so they return before the
 * dialog has handled them. CaptureFromScreen copies a window's screen pixels into a Picture.
 */
#include "QuorvaneWindow.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <cstring>
#include <functional>

namespace quorvanetest {

std::wstring TreeRow::Cell(int column) const
{
    // Skips `column` tabs, then cuts up to the next tab. With text "a\tb\tc", column 1 gives "b"
    // and column 2 gives "c". A column past the last tab gives an empty string.
    size_t start = 0;
    for (int i = 0; i < column; ++i) {
        start = text.find(L'\t', start);
        if (start == std::wstring::npos)
            return std::wstring();
        ++start;
    }
    size_t end = text.find(L'\t', start);
    return text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

QuorvaneWindow::~QuorvaneWindow()
{
    // The buffer is freed before the handle closes, because VirtualFreeEx needs that handle.
    if (m_buffer != nullptr)
        VirtualFreeEx(m_process, m_buffer, 0, MEM_RELEASE);
    if (m_process != nullptr)
        CloseHandle(m_process);
}

bool QuorvaneWindow::Attach(DWORD processId, DWORD timeoutMs)
{
    // The check is repeated until a window matches or timeoutMs runs out. Longer captions are cut
    // to 63 characters, so they can never match.
    bool found = testsupport::WaitUntil([&] {
        for (HWND window : testsupport::TopLevelWindowsOf(processId)) {
            wchar_t caption[64] = {};
            GetWindowTextW(window, caption, 64);
            // The dialog is complete once its tree has its columns.
            HWND tree = GetDlgItem(window, 1002);
            if (std::wstring(caption) == L"Tovrin Quorvane" && tree != nullptr && GetDlgItem(tree, 2) != nullptr) {
                m_dialog = window;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    if (!found)
        return false;
    // A failed open leaves m_process null and returns false even though m_dialog is already set.
    m_process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                            FALSE, processId);
    return m_process != nullptr;
}

HWND QuorvaneWindow::Tree() const
{
    return GetDlgItem(Item(1002), 2);
}

std::wstring QuorvaneWindow::Text(int id) const
{
    wchar_t text[512] = {};
    GetWindowTextW(Item(id), text, 512);
    return text;
}

void* QuorvaneWindow::Remote(size_t size) const
{
    // The buffer only grows, and its old contents are not kept. If allocation fails, the size
    // drops to 0 and null is returned, so the next call tries again.
    if (size > m_bufferSize) {
        if (m_buffer != nullptr)
            VirtualFreeEx(m_process, m_buffer, 0, MEM_RELEASE);
        m_buffer = VirtualAllocEx(m_process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        m_bufferSize = m_buffer != nullptr ? size : 0;
    }
    return m_buffer;
}

bool QuorvaneWindow::Read(const void* remote, void* local, size_t size) const
{
    SIZE_T done = 0;
    // A partial transfer counts as a failure.
    return ReadProcessMemory(m_process, remote, local, size, &done) && done == size;
}

bool QuorvaneWindow::Write(void* remote, const void* local, size_t size) const
{
    SIZE_T done = 0;
    return WriteProcessMemory(m_process, remote, local, size, &done) && done == size;
}

std::vector<TreeRow> QuorvaneWindow::Rows() const
{
    std::vector<TreeRow> rows;
    HWND tree = Tree();
    constexpr int kTextChars = 1024;
    // The buffer holds the TVITEMW followed by room for kTextChars characters. pszText points at
    // that second part, so the tree writes the row text there inside its own process.
    BYTE* remote = static_cast<BYTE*>(Remote(sizeof(TVITEMW) + kTextChars * sizeof(wchar_t)));
    if (tree == nullptr || remote == nullptr)
        return rows;
    wchar_t* remoteText = reinterpret_cast<wchar_t*>(remote + sizeof(TVITEMW));

    // A std::function lets the lambda call itself for each item's children. Each row is pushed
    // before its subtree, so rows come out in depth-first pre-order.
    std::function<void(HTREEITEM, HTREEITEM)> walk = [&](HTREEITEM first, HTREEITEM parent) {
        for (HTREEITEM item = first; item != nullptr;
             item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                             reinterpret_cast<LPARAM>(item)))) {
            TVITEMW query = {};
            query.mask = TVIF_TEXT | TVIF_STATE | TVIF_PARAM | TVIF_HANDLE;
            query.hItem = item;
            query.stateMask = TVIS_STATEIMAGEMASK;
            query.pszText = remoteText;
            query.cchTextMax = kTextChars;
            TreeRow row;
            row.item = item;
            row.parent = parent;
            // If any step fails, the row is still added, with empty text, unchecked and not a
            // root.
            if (Write(remote, &query, sizeof(query)) &&
                SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote)) &&
                Read(remote, &query, sizeof(query))) {
                wchar_t text[kTextChars] = {};
                // One character short of the buffer, so the zeroed last character ends the string.
                Read(remoteText, text, sizeof(text) - sizeof(wchar_t));
                row.text = text;
                // Bits 12 to 15 hold the state image index, and only index 2 is reported as
                // checked.
                row.checked = ((query.state & TVIS_STATEIMAGEMASK) >> 12) == 2;
                row.isRoot = query.lParam == 0;
            }
            rows.push_back(row);
            walk(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))),
                 item);
        }
    };
    walk(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), nullptr);
    return rows;
}

HTREEITEM QuorvaneWindow::FindRow(const std::wstring& name) const
{
    // Rebuilds every row on each call; the first match in depth-first order wins.
    for (const TreeRow& row : Rows()) {
        if (!row.isRoot && row.Cell(0) == name)
            return row.item;
    }
    return nullptr;
}

std::vector<std::wstring> QuorvaneWindow::Outline() const
{
    std::vector<std::wstring> outline;
    // Indentation comes from isRoot only, not from depth, so deeper rows also get two blanks.
    for (const TreeRow& row : Rows())
        outline.push_back((row.isRoot ? L"" : L"  ") + row.Cell(0));
    return outline;
}

namespace {
LPARAM PointParam(POINT at)
{
    // Each coordinate is cut to 16 bits, x in the low word and y in the high word.
    return MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
}
} // namespace

void QuorvaneWindow::ClickControl(int id) const
{
    HWND control = Item(id);
    RECT client;
    GetClientRect(control, &client);
    // A 100 by 30 client area gives the point (50, 15).
    POINT middle = {client.right / 2, client.bottom / 2};
    PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(middle));
    PostMessageW(control, WM_LBUTTONUP, 0, PointParam(middle));
}

bool QuorvaneWindow::ClickCheckBox(HTREEITEM row) const
{
    HWND tree = Tree();
    RECT* remoteRect = static_cast<RECT*>(Remote(sizeof(TVHITTESTINFO) + sizeof(RECT)));
    if (tree == nullptr || remoteRect == nullptr)
        return false;
    RECT line = {};
    // FALSE asks for the whole line's rectangle, not only the text's.
    std::memcpy(&line, &row, sizeof row); // TVM_GETITEMRECT takes the item in the rectangle
    if (!Write(remoteRect, &line, sizeof(line)) ||
        !SendMessageW(tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(remoteRect)) ||
        !Read(remoteRect, &line, sizeof(line)))
        return false;
    // The tree's own hit test names the check box's pixels.
    const int y = (line.top + line.bottom) / 2;
    int first = -1;
    int last = -1;
    // Hit-tests each pixel along the row's middle line and keeps the first and last x that land on
    // this row's state icon. If the hits run from 18 to 30, the click goes to x 24.
    for (int x = line.left; x < line.right && x < 200; ++x) {
        TVHITTESTINFO hit = {};
        hit.pt = POINT{x, y};
        if (!Write(remoteRect, &hit, sizeof(hit)) ||
            !SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(remoteRect)) || !Read(remoteRect, &hit, sizeof(hit)))
            continue;
        if (hit.hItem == row && (hit.flags & TVHT_ONITEMSTATEICON) != 0) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    if (first < 0)
        return false;
    POINT at = {(first + last) / 2, y};
    PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(at));
    PostMessageW(tree, WM_LBUTTONUP, 0, PointParam(at));
    // True only means the click was posted, not that the box changed.
    return true;
}

void QuorvaneWindow::PressKey(UINT virtualKey) const
{
    // The window with the focus inside the dialog: the one its thread has.
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    HWND target = m_dialog;
    // Falls back to the dialog when its thread reports no focus window.
    if (GetGUIThreadInfo(GetWindowThreadProcessId(m_dialog, nullptr), &info) && info.hwndFocus != nullptr)
        target = info.hwndFocus;
    UINT scan = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    // lParam carries a repeat count of 1 in bits 0 to 15 and the scan code from bit 16. The key-up
    // message also sets bit 30 (key was down) and bit 31 (being released).
    PostMessageW(target, WM_KEYDOWN, virtualKey, 1 | (static_cast<LPARAM>(scan) << 16));
    PostMessageW(target, WM_KEYUP, virtualKey, 1 | (static_cast<LPARAM>(scan) << 16) | (1u << 30) | (1u << 31));
}

RECT QuorvaneWindow::RectOf(int id) const
{
    RECT rect = {};
    GetWindowRect(Item(id), &rect);
    // Maps the two corners from screen coordinates into the dialog's client coordinates.
    MapWindowPoints(nullptr, m_dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

treetest::Picture CaptureFromScreen(HWND window)
{
    treetest::Picture picture;
    RECT rect;
    if (!GetWindowRect(window, &rect))
        return picture;
    picture.width = rect.right - rect.left;
    picture.height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = picture.width;
    // A negative height makes the DIB top-down, so pixel i runs row by row from the top-left.
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, picture.width, picture.height, screen, rect.left, rect.top, SRCCOPY);
    // Makes sure the blit has finished before the bits are read.
    GdiFlush();
    const BYTE* bgra = static_cast<const BYTE*>(bits);
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    // The bytes are ordered B, G, R, A and are repacked as RGB. If no bits were created, the
    // pixels stay zero from the resize.
    for (size_t i = 0; bgra != nullptr && i < picture.pixels.size(); ++i)
        picture.pixels[i] = RGB(bgra[i * 4 + 2], bgra[i * 4 + 1], bgra[i * 4]);
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

} // namespace quorvanetest
