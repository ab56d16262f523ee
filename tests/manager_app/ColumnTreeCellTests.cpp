// The column tree's cells (row texts, columns, where a cell's text is drawn)
// and the notifications it passes on to its parent.
#include "TreeTestSupport.h"
#include "manager_app/RowText.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace treetest;

namespace {

// SplitRowText treats each tab as the end of a part, so a final tab adds no empty part: "a\t\tc\t"
// gives "a", "", "c", a lone "\t" gives one empty part, and empty text gives none. RowTextPart
// picks one part by index.
TEST(RowText, SplitsAtTabsWithAFinalTabEndingTheLastPart)
{
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> parts;
    };
    for (const Case& c : {Case{L"", {}}, Case{L"名称", {L"名称"}}, Case{L"a\t", {L"a"}}, Case{L"a\t\t", {L"a", L""}},
                          Case{L"a\tb", {L"a", L"b"}}, Case{L"\t", {L""}}, Case{L"a\t\tc\t", {L"a", L"", L"c"}}}) {
        EXPECT_EQ(SplitRowText(c.text), c.parts) << "text \"" << testing::PrintToString(std::wstring(c.text)) << "\"";
    }
    EXPECT_EQ(RowTextPart(L"a\tb\t", 1), L"b");
    EXPECT_EQ(RowTextPart(L"a\tb\t", 2), L"") << "a part that the text does not have reads as empty";
    EXPECT_EQ(RowTextPart(L"a\tb\t", -1), L"");
}

// Tree() is the inner tree view's window; Notifications() is the record the shared host dialog
// keeps of what reaches it.
class ColumnTreeCells : public HostedTreeTest {
protected:
    HWND Tree() { return tree.m_childTree.m_hWnd; }
    std::vector<Notification>& Notifications() { return TreeHostDialog::Shared().notifications; }
};

TEST_F(ColumnTreeCells, SetColumnTextKeepsTheOtherCellsAndFillsMissingOnes)
{
    Host(700, 300);
    SetUpPackageColumns(tree);
    struct Case {
        const wchar_t* before;
        int column;
        const wchar_t* text;
        const wchar_t* after;
    };
    // SetUpPackageColumns gives four columns, and the row is rebuilt to those four tab-ended parts
    // before the new text goes in. Missing parts are added empty ("" with column 2 becomes
    // "\t\t未安装\t\t") and a fifth part is dropped. The text itself goes in as given, so "x\ty"
    // leaves five parts.
    for (const Case& c : {Case{L"名称", 3, L"描述", L"名称\t\t\t描述\t"},
                          Case{L"a\tb\tc\td\t", 1, L"x", L"a\tx\tc\td\t"},
                          Case{L"a\tb\tc\td\t", 0, L"n", L"n\tb\tc\td\t"},
                          Case{L"", 2, L"未安装", L"\t\t未安装\t\t"},
                          Case{L"a\tb\tc\td\te\t", 1, L"x", L"a\tx\tc\td\t"},
                          Case{L"a\tb\tc\td\t", 1, L"x\ty", L"a\tx\ty\tc\td\t"}}) {
        HTREEITEM row = AddRow(tree, TVI_ROOT, c.before);
        tree.SetColumnText(row, c.column, c.text);
        EXPECT_EQ(tree.m_childTree.GetItemText(row), c.after) << testing::PrintToString(std::wstring(c.before));
    }
    // A tab inside a cell text splits it: what follows moves one column right.
    HTREEITEM row = AddRow(tree, TVI_ROOT, L"a\tb\tc\td\t");
    tree.SetColumnText(row, 1, L"x\ty");
    EXPECT_EQ(RowTextPart(tree.m_childTree.GetItemText(row), 2), L"y");
    EXPECT_EQ(RowTextPart(tree.m_childTree.GetItemText(row), 3), L"c");
}

// Columns can only be appended: InsertColumn accepts just the index equal to the current count.
// For any other index, or past kMaxColumns, it answers -1 and leaves the count unchanged.
TEST_F(ColumnTreeCells, ColumnsAreOnlyAppendedAndAtMostSixteen)
{
    Host(700, 300);
    EXPECT_EQ(tree.InsertColumn(1, L"一", HDF_LEFT, 50), -1) << "not the next column";
    EXPECT_EQ(tree.GetColumnCount(), 0);
    // With no columns, the total width is the one extra pixel alone.
    EXPECT_EQ(tree.TotalWidth(), 1);
    for (int i = 0; i < CColumnTreeCtrl::kMaxColumns; ++i)
        ASSERT_EQ(tree.InsertColumn(i, L"列", HDF_LEFT, 10 + i), i);
    EXPECT_EQ(tree.InsertColumn(16, L"多", HDF_LEFT, 50), -1);
    EXPECT_EQ(tree.InsertColumn(3, L"插", HDF_LEFT, 50), -1);
    EXPECT_EQ(tree.GetColumnCount(), 16);
    // Widths 10 to 25 sum to 280, so the total is 281. Column 0 reads 11, while the inner tree's
    // m_col0Width keeps the 10 it was given.
    int sum = 0;
    for (int i = 0; i < 16; ++i)
        sum += 10 + i;
    EXPECT_EQ(tree.TotalWidth(), 1 + sum);
    EXPECT_EQ(tree.ColumnWidth(0), 11) << "column 0 one pixel wider";
    EXPECT_EQ(tree.ColumnWidth(15), 25);
    EXPECT_EQ(tree.m_childTree.m_col0Width, 10);
    // The corner header holds as many items as the main header.
    EXPECT_EQ(Header_GetItemCount(tree.CornerHeader()), 16);
}

TEST_F(ColumnTreeCells, SettingChangeGivesBothHeadersTheGuiFontAndLaysOutAgain)
{
    Host(700, 300);
    SetUpPackageColumns(tree);
    const HFONT treeFont = reinterpret_cast<HFONT>(SendMessageW(Tree(), WM_GETFONT, 0, 0));
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(tree.Header(), WM_GETFONT, 0, 0)), treeFont)
        << "the headers start with the tree's font";
    EXPECT_EQ(treeFont, reinterpret_cast<HFONT>(SendMessageW(HostWindow(), WM_GETFONT, 0, 0)))
        << "the tree has the dialog's font";

    // WM_SETTINGCHANGE puts the stock GUI font on both headers and lays the control out again, so
    // the header's height and the tree's top follow HeaderHeight for the new font.
    SendMessageW(tree.m_hWnd, WM_SETTINGCHANGE, 0, 0);
    const HFONT guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(tree.Header(), WM_GETFONT, 0, 0)), guiFont);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(tree.CornerHeader(), WM_GETFONT, 0, 0)), guiFont);
    RECT header;
    GetWindowRect(tree.Header(), &header);
    EXPECT_EQ(header.bottom - header.top, tree.HeaderHeight());
    RECT inner;
    GetWindowRect(Tree(), &inner);
    EXPECT_EQ(inner.top - header.top, tree.HeaderHeight()) << "the tree starts below the header";
}

// The darkest pixels' horizontal extent in a band of a picture, or {-1, -1}.
std::pair<int, int> InkExtent(const Picture& picture, int left, int right, int top, int bottom)
{
    // Column by column, the first pixel darker than R+G+B 300 marks that x as inked, and the break
    // ends the search in that column because only the horizontal extent is reported. x is clipped
    // to the picture but y is not, so the band must lie inside it.
    int first = -1;
    int last = -1;
    for (int x = std::max(left, 0); x < std::min(right, picture.width); ++x) {
        for (int y = top; y < bottom; ++y) {
            COLORREF c = picture.At(x, y);
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 300) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

TEST_F(ColumnTreeCells, CellTextsFollowTheirColumnsFormatAndMissingOrNarrowCellsStayEmpty)
{
    Host(700, 300);
    tree.InsertColumn(0, L"名称", HDF_LEFT, 150);
    tree.InsertColumn(1, L"左", HDF_LEFT, 90);
    tree.InsertColumn(2, L"中", HDF_CENTER, 90);
    tree.InsertColumn(3, L"右", HDF_RIGHT, 90);
    tree.InsertColumn(4, L"窄", HDF_LEFT, 8);
    HTREEITEM full = AddRow(tree, TVI_ROOT, L"名字\tab\tab\tab\tab\t");
    HTREEITEM nameOnly = AddRow(tree, TVI_ROOT, L"只有名字");
    Picture picture = Capture(Tree());

    // Either of the two cell indents the control may report is accepted.
    const int indent = tree.CellIndent();
    ASSERT_TRUE(indent == 6 || indent == 9);
    RECT label = LabelRect(tree.m_childTree, full);
    int x = tree.ColumnWidth(0);
    std::vector<RECT> cells;
    for (int i = 1; i < 5; ++i) {
        // Each cell runs from one pixel past its left edge plus the indent to three pixels short
        // of its right edge. With column 0 reading 151, the first cell starts at 152 plus the
        // indent.
        cells.push_back(RECT{x + 1 + indent, label.top + 1, x + tree.ColumnWidth(i) - 3, label.bottom - 1});
        x += tree.ColumnWidth(i);
    }
    auto ink = [&](int cell) { return InkExtent(picture, cells[cell].left, cells[cell].right, label.top + 1, label.bottom - 2); };

    std::pair<int, int> left = ink(0);
    ASSERT_GE(left.first, 0);
    EXPECT_LE(left.first - cells[0].left, 2) << "left aligned";
    std::pair<int, int> centre = ink(1);
    ASSERT_GE(centre.first, 0);
    // Both sides are doubled centres, (first + last + 1) against (left + right), so a tolerance of
    // 4 allows two pixels of offset.
    EXPECT_LE(std::abs((centre.first + centre.second + 1) - (cells[1].left + cells[1].right)), 4) << "centred";
    std::pair<int, int> right = ink(2);
    ASSERT_GE(right.first, 0);
    EXPECT_LE(cells[2].right - 1 - right.second, 2) << "right aligned";
    EXPECT_EQ(ink(3).first, -1) << "a cell too narrow for its margins shows nothing";

    // The short row has only its name, so the bands of cells 1 to 3 on its line must hold no dark
    // pixel.
    RECT shortLabel = LabelRect(tree.m_childTree, nameOnly);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(InkExtent(picture, cells[i].left, cells[i].right, shortLabel.top + 1, shortLabel.bottom - 2).first, -1)
            << "missing part " << i + 1 << " is an empty cell";
}

// After a click, each notification the parent sees names the control's window and its dialog id
// 1002 and keeps the child's id in wParam. None of them is one of the inner tree's custom-draw
// requests.
TEST_F(ColumnTreeCells, NotificationsArePassedOnAsTheControlsOwn)
{
    Host(700, 300);
    SetUpPackageColumns(tree);
    HTREEITEM root = AddRow(tree, TVI_ROOT, L"工具");
    HTREEITEM row = AddRow(tree, root, L"调试助手\t2.0.1\t已安装\t\t");
    tree.m_childTree.Expand(root, TVE_EXPAND);
    Repaint(HostWindow());
    Notifications().clear();

    Click(Tree(), LabelPoint(tree.m_childTree, row));
    Repaint(HostWindow());
    bool selectionChanged = false;
    for (const Notification& n : Notifications()) {
        EXPECT_EQ(n.from, tree.m_hWnd) << "code " << static_cast<int>(n.code);
        EXPECT_EQ(n.id, 1002u);
        EXPECT_FALSE(n.wParam == CColumnTreeCtrl::kTreeId && n.code == NM_CUSTOMDRAW) << "the tree's draw requests stay";
        if (n.code == TVN_SELCHANGEDW || n.code == TVN_SELCHANGEDA) {
            selectionChanged = true;
            EXPECT_EQ(n.wParam, CColumnTreeCtrl::kTreeId) << "the first parameter is the sender's";
        }
    }
    EXPECT_TRUE(selectionChanged);

    // Width changes of the header are the control's own business.
    Notifications().clear();
    RECT divider;
    Header_GetItemRect(tree.Header(), 0, &divider);
    Drag(tree.Header(), POINT{divider.right - 1, 5}, POINT{divider.right + 20, 5});
    // Column 0 was set to 210. The drag from right - 1 to right + 20 widens it by 21, and
    // ColumnWidth adds its extra pixel, giving 232.
    ASSERT_EQ(tree.ColumnWidth(0), 210 + 21 + 1) << "the divider moved; column 0 counts one pixel more";
    bool headerSpoke = false;
    for (const Notification& n : Notifications()) {
        // Header width changes are not passed on, in either character set.
        EXPECT_NE(n.code, static_cast<UINT>(HDN_ITEMCHANGEDW));
        EXPECT_NE(n.code, static_cast<UINT>(HDN_ITEMCHANGEDA));
        headerSpoke = headerSpoke || (n.wParam == CColumnTreeCtrl::kHeaderId && n.from == tree.m_hWnd);
    }
    EXPECT_TRUE(headerSpoke) << "its other notifications go on";

    // The parent's answer goes back to the tree: a refused expansion does not happen.
    Click(Tree(), PartPoint(tree.m_childTree, root, TVHT_ONITEMBUTTON));
    // Setup expanded the root, so this first click closes it. The second click would open it, but
    // the host dialog now refuses the expansion and that answer reaches the tree.
    ASSERT_EQ(tree.m_childTree.GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
    TreeHostDialog::Shared().forbidExpanding = true;
    Click(Tree(), PartPoint(tree.m_childTree, root, TVHT_ONITEMBUTTON));
    EXPECT_EQ(tree.m_childTree.GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED, 0u) << "expanding was refused";
}

} // namespace
