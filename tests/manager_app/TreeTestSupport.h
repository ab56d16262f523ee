#pragma once
// What the tree tests share: a real dialog that hosts a column tree the way
// Quorvane's main dialog does (a placeholder bound with DDX_Control), a tree
// whose check hook records its calls, real mouse and key messages at points
// taken from the tree's own rectangles, and pictures of what a window shows.
#include "manager_app/ColumnTreeCtrl.h"
#include "platform/mfc/Dialog.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace treetest {

struct HookCall {
    HTREEITEM item;
    bool checked;
    bool operator==(const HookCall& other) const { return item == other.item && checked == other.checked; }
};
void PrintTo(const HookCall& call, std::ostream* out);

// A column tree whose check hook writes down what it was told, and which lets
// the tests read the layout numbers.
class RecordingTree : public CColumnTreeCtrl {
public:
    void OnItemCheckChanged(HTREEITEM item) override;
    std::vector<HookCall> calls;

    int ScrollPos() const { return m_scrollPos; }
    int HeaderHeight() const { return m_headerHeight; }
    int TotalWidth() const { return m_totalWidth; }
    int ColumnWidth(int i) const { return m_columnWidths[i]; }
    int CellIndent() const { return m_cellIndent; }
    HWND ScrollBar() const { return m_hScrollBar.m_hWnd; }
    HWND Header() const { return m_header.m_hWnd; }
    HWND CornerHeader() const { return m_cornerHeader.m_hWnd; }
};

// The host: a modeless dialog, shown once for the whole test program (closing a
// shown top-level window costs Wine two seconds). Each test hosts its own tree in
// a fresh static placeholder 1002, made as the dialog manager makes one (with the
// dialog's font), and bound through DoDataExchange as the main dialog binds it.
// A notification as the host dialog received it.
struct Notification {
    WPARAM wParam;
    HWND from;
    UINT_PTR id;
    UINT code;
};

class TreeHostDialog : public CDialog {
public:
    static TreeHostDialog& Shared();
    // What arrived through WM_NOTIFY since the tree was hosted.
    std::vector<Notification> notifications;
    // The host's answer to TVN_ITEMEXPANDING (true forbids the expansion).
    bool forbidExpanding = false;
    // Binds `tree` to a new placeholder of width x height pixels at (10, 10).
    bool Host(CColumnTreeCtrl& tree, int width, int height);
    // Destroys the placeholder and with it the tree's windows.
    void Release();

protected:
    TreeHostDialog();
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    CColumnTreeCtrl* m_tree = nullptr;
};

// A test with a fresh tree in the shared host.
class HostedTreeTest : public ::testing::Test {
protected:
    void Host(int width, int height);
    void TearDown() override;
    HWND HostWindow() const { return TreeHostDialog::Shared().m_hWnd; }
    RecordingTree tree;
};

// Handles every message waiting for this thread, then keeps doing so for ms.
void Pump(DWORD ms = 0);
// Repaints a window and its children now.
void Repaint(HWND window);

// Real messages, posted to the window and dispatched by the message loop.
void Click(HWND window, POINT at);
void DoubleClick(HWND window, POINT at);
void PressKey(HWND window, UINT virtualKey);
// Drags with the left button from one point to another (header dividers).
void Drag(HWND window, POINT from, POINT to);

// Row rectangles and parts of a row, from the tree itself.
RECT LabelRect(CTreeCtrl& tree, HTREEITEM item);
RECT LineRect(CTreeCtrl& tree, HTREEITEM item);
POINT LabelPoint(CTreeCtrl& tree, HTREEITEM item);
// The middle of the row's part that the tree's hit test names with `flag`
// (TVHT_ONITEMSTATEICON, TVHT_ONITEMBUTTON, ...); (-1, -1) when it has none.
POINT PartPoint(CTreeCtrl& tree, HTREEITEM item, UINT flag);
// Width of a text in a window's font.
int TextWidth(HWND window, const std::wstring& text);

// What a window shows on the screen, read back from its window DC.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool Save(const std::wstring& path) const;
};
Picture Capture(HWND window, bool wholeWindow = false);
// Image `index` of an image list as ImageList_Draw draws it, transparent, on a
// width x height surface of the background colour.
Picture DrawImage(HIMAGELIST images, int index, int width, int height, COLORREF background);
// build/main/artifacts\ (made when missing).
std::wstring ArtifactFolder();

// The package tree's columns and check-box styles, as the main dialog sets them.
void SetUpPackageColumns(CColumnTreeCtrl& tree);
constexpr DWORD kPackageTreeStyles = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_CHECKBOXES;
HTREEITEM AddRow(CColumnTreeCtrl& tree, HTREEITEM parent, const std::wstring& text);

} // namespace treetest
