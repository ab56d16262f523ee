// What the column tree paints, read back from the screen: grid lines at the
// header's dividers, the label highlight, the check boxes where the tree
// hit-tests them, the scroll bars and their corner, grey when disabled; and a
// screenshot with Chinese rows kept as a test artifact.
#include "TreeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

using namespace treetest;

namespace {

// The colour of the grid: the light side of a sunken inner edge.
COLORREF GridColour()
{
    return GetSysColor(COLOR_3DLIGHT);
}

int Brightness(COLORREF c)
{
    // Sum of the three channels, from 0 for black to 765 for white.
    return GetRValue(c) + GetGValue(c) + GetBValue(c);
}

RECT HeaderItemRect(HWND header, int index)
{
    // Starts zeroed, so a failed lookup returns an empty rectangle.
    RECT rect = {};
    Header_GetItemRect(header, index, &rect);
    return rect;
}

// A child's rectangle in its parent's client coordinates.
RECT RectInParent(HWND child)
{
    RECT rect;
    GetWindowRect(child, &rect);
    // A null source maps from screen coordinates; the RECT is read as its two corner POINTs.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

class ColumnTreePaint : public HostedTreeTest {
protected:
    // A root with `rows` rows of four cells, expanded.
    HTREEITEM Fill(int rows, const std::wstring& description = L"")
    {
        root = AddRow(tree, TVI_ROOT, L"工具");
        HTREEITEM last = nullptr;
        for (int i = 0; i < rows; ++i)
            last = AddRow(tree, root, L"工具" + std::to_wstring(i + 1) + L"\t1.0." + std::to_wstring(i) + L"\t未安装\t" +
                                          description + L"\t");
        tree.m_childTree.Expand(root, TVE_EXPAND);
        Repaint(HostWindow());
        return last;
    }
    HWND Tree() { return tree.m_childTree.m_hWnd; }
    // The first pixel row of the tree below its last row.
    int BelowRows(HTREEITEM lastRow) { return LineRect(tree.m_childTree, lastRow).bottom + 1; }

    HTREEITEM root = nullptr;
};

// In each package column, the divider's last pixel column (header right minus one) must be grid
// colour at every y of the tree, through rows and empty space alike. Three pixels to its left, the
// window colour must fill more than half the height.
TEST_F(ColumnTreePaint, VerticalGridLinesStandAtTheHeaderDividers)
{
    Host(700, 300);
    SetUpPackageColumns(tree);
    HTREEITEM last = Fill(3);
    Picture picture = Capture(Tree());
    const int below = BelowRows(last);
    // Leaves at least 40 pixels under the rows, so the empty area is part of what is checked.
    ASSERT_LT(below + 40, picture.height);

    for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE(column);
        const int x = HeaderItemRect(tree.Header(), column).right - 1;
        int background = 0;
        for (int y = 0; y < picture.height; ++y) {
            ASSERT_EQ(picture.At(x, y), GridColour()) << "at y " << y;
            background += picture.At(x - 3, y) == GetSysColor(COLOR_WINDOW) ? 1 : 0;
        }
        EXPECT_GT(background, picture.height / 2) << "beside the line the cells are empty";
    }
}

TEST_F(ColumnTreePaint, VerticalGridLinesFollowADividerDrag)
{
    Host(700, 300);
    SetUpPackageColumns(tree);
    HTREEITEM last = Fill(3);
    const RECT before = HeaderItemRect(tree.Header(), 1);
    const int y = tree.HeaderHeight() / 2;

    // Pressing on the divider's last pixel and releasing 40 pixels to the right widens column 1
    // from 80 to 120. The total becomes 1 + 210 + 120 + 120 + 230 = 681.
    Drag(tree.Header(), POINT{before.right - 1, y}, POINT{before.right + 39, y});
    const RECT after = HeaderItemRect(tree.Header(), 1);
    ASSERT_EQ(after.right - after.left, 120) << "the divider moved by 40 pixels";
    EXPECT_EQ(tree.ColumnWidth(1), 120);
    EXPECT_EQ(tree.TotalWidth(), 1 + 210 + 120 + 120 + 230);

    Picture picture = Capture(Tree());
    const int below = BelowRows(last) + 1;
    for (int column = 1; column < 4; ++column) {
        SCOPED_TRACE(column);
        const int x = HeaderItemRect(tree.Header(), column).right - 1;
        // Columns 1 to 3 all move by 40, so x - 40 is where each line stood before, and it must
        // now be background.
        EXPECT_EQ(picture.At(x, below), GridColour());
        EXPECT_EQ(picture.At(x - 40, below), GetSysColor(COLOR_WINDOW)) << "nothing is left where it was";
    }
}

TEST_F(ColumnTreePaint, RulingBelowTheLastRowEveryTwentyPixelsAndNoneThroughTheRows)
{
    Host(700, 300);
    SetUpPackageColumns(tree);
    HTREEITEM last = Fill(5);
    Picture picture = Capture(Tree());
    // An empty stretch of the description column.
    const int x = HeaderItemRect(tree.Header(), 3).left + 150;

    std::vector<int> lines;
    for (int y = 0; y < picture.height; ++y) {
        if (picture.At(x, y) == GridColour())
            lines.push_back(y);
    }
    std::vector<int> expected;
    // The expected lines are each visible row's bottom pixel, top to bottom, and then, below the
    // last row, one line every 20 pixels starting 19 below that row's top. A last row at top 80
    // gives 99, 119, 139 and so on to the picture's end.
    for (HTREEITEM row = tree.m_childTree.GetRootItem(); row; row = tree.m_childTree.GetNextVisibleItem(row))
        expected.push_back(LineRect(tree.m_childTree, row).bottom - 1);
    const RECT lastLine = LineRect(tree.m_childTree, last);
    for (int y = lastLine.top + 20 - 1; y < picture.height; y += 20)
        expected.push_back(y);
    EXPECT_EQ(lines, expected);
}

TEST_F(ColumnTreePaint, LabelHighlightStopsShortOfColumnZerosEdge)
{
    Host(700, 300);
    SetUpPackageColumns(tree);
    root = AddRow(tree, TVI_ROOT, L"工具");
    const std::wstring longName = L"名字很长很长很长很长很长很长很长很长很长的安装包";
    HTREEITEM longRow = AddRow(tree, root, longName + L"\t1.0\t未安装\t\t");
    HTREEITEM shortRow = AddRow(tree, root, L"短名\t1.0\t未安装\t\t");
    tree.m_childTree.Expand(root, TVE_EXPAND);
    ASSERT_GT(TextWidth(Tree(), longName), 210);
    const int edge = HeaderItemRect(tree.Header(), 0).right; // column 0 is 0 .. edge - 1
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);

    tree.m_childTree.SetFocus();
    tree.m_childTree.SelectItem(longRow);
    Picture picture = Capture(Tree());
    RECT label = LabelRect(tree.m_childTree, longRow);
    EXPECT_EQ(picture.At(label.left, label.top), highlight);
    // A name wider than column 0 is highlighted up to four pixels before the column's edge and no
    // further: edge - 4 is highlighted, edge - 3 and edge - 2 are not.
    EXPECT_EQ(picture.At(edge - 4, label.top), highlight);
    for (int x = edge - 3; x < edge - 1; ++x)
        EXPECT_NE(picture.At(x, label.top), highlight) << "x " << x;

    tree.m_childTree.SelectItem(shortRow);
    picture = Capture(Tree());
    label = LabelRect(tree.m_childTree, shortRow);
    const int textWidth = TextWidth(Tree(), L"短名");
    // A short name's highlight covers the text and four pixels more, ending at text width + 3 from
    // the label's left.
    EXPECT_EQ(picture.At(label.left + textWidth + 3, label.top), highlight);
    EXPECT_NE(picture.At(label.left + textWidth + 4, label.top), highlight);

    // Without the focus the selected row is not highlighted.
    SetFocus(GetDlgItem(HostWindow(), IDOK));
    picture = Capture(Tree());
    EXPECT_EQ(picture.At(label.left, label.top), GetSysColor(COLOR_WINDOW));
}

TEST_F(ColumnTreePaint, HorizontalScrollBarOnlyForWiderContentAndRoomEnough)
{
    const int cyH = GetSystemMetrics(SM_CYHSCROLL);
    struct Case {
        int width;
        int extraHeight; // above header height plus scroll bar height
        bool shown;
    };
    // The content is 641 wide. At 700 it fits and no bar shows. At 400 the bar shows when the
    // height leaves room for both header and bar, exactly so at extra 0, and hides at one pixel
    // short.
    for (Case c : {Case{700, 100, false}, Case{400, 100, true}, Case{400, 0, true}, Case{400, -1, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x (" + std::to_string(c.extraHeight) + ")");
        // Each case hosts its own control and releases it at the end, so layouts do not carry over
        // between cases.
        RecordingTree probe;
        // The header height is known once the children exist.
        ASSERT_TRUE(TreeHostDialog::Shared().Host(probe, c.width, 200));
        // The bar's height is added to the header's, so each case sits at a known distance from
        // the threshold.
        const int height = probe.HeaderHeight() + cyH + c.extraHeight;
        probe.MoveWindow(10, 10, c.width, height);
        SetUpPackageColumns(probe);
        EXPECT_EQ(IsWindowVisible(probe.ScrollBar()) != FALSE, c.shown);
        EXPECT_EQ(probe.ScrollPos(), 0);
        EXPECT_EQ(RectInParent(probe.Header()).left, 1);
        if (c.shown) {
            // The bar sits inside the one-pixel frame along the bottom, starting at x 1.
            RECT bar = RectInParent(probe.ScrollBar());
            EXPECT_EQ(bar.left, 1);
            EXPECT_EQ(bar.top, height - cyH - 1);
            EXPECT_EQ(bar.right, 1 + c.width);
            if (c.extraHeight > 0) {
                EXPECT_EQ(RectInParent(probe.m_childTree.m_hWnd).bottom, height - cyH - 1) << "the tree ends above it";
            }
        }
        TreeHostDialog::Shared().Release();
    }
}

TEST_F(ColumnTreePaint, ScrollingMovesHeaderTreeAndGridTogether)
{
    const int width = 400;
    Host(width, 300);
    SetUpPackageColumns(tree);
    HTREEITEM last = Fill(3);
    // Four columns of 210, 80, 120 and 230 plus one pixel give 641, so at width 400 the largest
    // position is 241.
    ASSERT_EQ(tree.TotalWidth(), 641);
    const int maximum = 641 - width;
    HWND bar = tree.ScrollBar();
    ASSERT_TRUE(IsWindowVisible(bar));

    struct Step {
        const char* name;
        WORD code;
        int position;
    };
    // A line is 15 pixels. A page left from 15 stops at 0, and a page right or a line past the end
    // stops at the maximum. A thumb track moves to the position carried in the high word.
    for (Step s : {Step{"line right", SB_LINERIGHT, 15}, Step{"line right", SB_LINERIGHT, 30},
                   Step{"line left", SB_LINELEFT, 15}, Step{"page left", SB_PAGELEFT, 0},
                   Step{"page right", SB_PAGERIGHT, maximum}, Step{"line right at the end", SB_LINERIGHT, maximum},
                   Step{"line left", SB_LINELEFT, maximum - 15}, Step{"left", SB_LEFT, 0},
                   Step{"line left at 0", SB_LINELEFT, 0}, Step{"right", SB_RIGHT, maximum},
                   Step{"thumb", SB_THUMBTRACK, 100}}) {
        SCOPED_TRACE(s.name);
        SendMessageW(tree.m_hWnd, WM_HSCROLL, MAKEWPARAM(s.code, s.code == SB_THUMBTRACK ? s.position : 0),
                     reinterpret_cast<LPARAM>(bar));
        EXPECT_EQ(tree.ScrollPos(), s.position);
        EXPECT_EQ(RectInParent(tree.Header()).left, 1 - s.position);
        RECT inner = RectInParent(Tree());
        EXPECT_EQ(inner.left, 1 - s.position);
        // The header and tree slide left by the position while the tree widens by it, so the
        // tree's right edge stays at width - 1 in the parent.
        EXPECT_EQ(inner.right - inner.left, width + s.position - 2) << "the right end stays in view";
    }

    // A real click on the bar's right arrow scrolls a line; the grid moves with it.
    SendMessageW(tree.m_hWnd, WM_HSCROLL, MAKEWPARAM(SB_LEFT, 0), reinterpret_cast<LPARAM>(bar));
    RECT barClient;
    GetClientRect(bar, &barClient);
    Click(bar, POINT{barClient.right - 3, barClient.bottom / 2});
    EXPECT_EQ(tree.ScrollPos(), 15);
    // The scroll bar control's own position agrees with the control's.
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 15);

    Picture picture = Capture(tree.m_hWnd);
    const int lineInTree = HeaderItemRect(tree.Header(), 0).right - 1;
    const int y = RectInParent(Tree()).top + BelowRows(last) + 1;
    // Unscrolled, the column 0 divider would be at 1 + lineInTree in the control. After 15 pixels
    // it shows 15 further left, and its old place is background.
    EXPECT_EQ(picture.At(1 - 15 + lineInTree, y), GridColour());
    EXPECT_EQ(picture.At(1 + lineInTree, y), GetSysColor(COLOR_WINDOW));
}

TEST_F(ColumnTreePaint, CornerHeaderStandsAboveTheVerticalScrollBar)
{
    const int cxV = GetSystemMetrics(SM_CXVSCROLL);
    const int cyH = GetSystemMetrics(SM_CYHSCROLL);
    const int width = 700;
    Host(width, 200);
    SetUpPackageColumns(tree);
    Fill(30);
    // Thirty rows overflow 200 pixels, so the inner tree has a vertical scroll bar.
    ASSERT_NE(GetWindowLongW(Tree(), GWL_STYLE) & WS_VSCROLL, 0) << "the rows do not fit";

    ASSERT_TRUE(IsWindowVisible(tree.CornerHeader()));
    RECT corner = RectInParent(tree.CornerHeader());
    // The corner header is the bar's width and sits at the top right, inside the frame and above
    // the bar, as tall as the header. The header ends exactly where the corner header begins.
    EXPECT_EQ(corner.left, width - cxV - 1);
    EXPECT_EQ(corner.top, 1);
    EXPECT_EQ(corner.right - corner.left, cxV);
    EXPECT_EQ(corner.bottom - corner.top, tree.HeaderHeight());
    EXPECT_EQ(RectInParent(tree.Header()).right, 1 + width - cxV - 2) << "the header ends left of the bar";
    EXPECT_FALSE(IsWindowVisible(tree.ScrollBar()));

    // Closed with its button, the rows fit again: no corner header, the header
    // full width.
    Click(Tree(), PartPoint(tree.m_childTree, root, TVHT_ONITEMBUTTON));
    ASSERT_EQ(tree.m_childTree.GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
    EXPECT_FALSE(IsWindowVisible(tree.CornerHeader()));
    EXPECT_EQ(RectInParent(tree.Header()).right, 1 + width - 2);

    // Both scroll bars: the square where they meet is painted in the face colour.
    Click(Tree(), PartPoint(tree.m_childTree, root, TVHT_ONITEMBUTTON));
    const int narrow = 400;
    // At 400 wide the content also needs the horizontal bar, which stops at the vertical bar's
    // left edge.
    tree.MoveWindow(10, 10, narrow, 200);
    Pump();
    ASSERT_TRUE(IsWindowVisible(tree.ScrollBar()));
    EXPECT_EQ(RectInParent(tree.ScrollBar()).right, 1 + narrow - cxV);
    Picture picture = Capture(tree.m_hWnd);
    EXPECT_EQ(picture.At(0, 0), RGB(171, 173, 179)) << "the frame";
    EXPECT_EQ(picture.At(narrow - 1, 199), RGB(171, 173, 179));
    // Three points inside the square where both bars meet must be the face colour.
    for (POINT p : {POINT{narrow - 3, 200 - 3}, POINT{narrow - cxV + 2, 200 - cyH}, POINT{narrow - 8, 200 - 8}})
        EXPECT_EQ(picture.At(p.x, p.y), GetSysColor(COLOR_BTNFACE)) << p.x << ", " << p.y;
}

TEST_F(ColumnTreePaint, DisabledControlDisablesItsChildrenAndPaintsGrey)
{
    Host(700, 300);
    SetUpPackageColumns(tree);
    HTREEITEM last = Fill(3, L"描述");
    const RECT label = LabelRect(tree.m_childTree, last);
    // The cells of columns 1 to 3 of the last row.
    const RECT cells = {HeaderItemRect(tree.Header(), 1).left + 2, label.top + 1,
                        HeaderItemRect(tree.Header(), 3).right - 3, label.bottom - 3};
    // Lowest brightness across the text area of the three cells, starting from white.
    auto darkest = [&](const Picture& picture) {
        int value = 3 * 255;
        for (int y = cells.top; y < cells.bottom; ++y)
            for (int x = cells.left; x < cells.right; ++x)
                value = std::min(value, Brightness(picture.At(x, y)));
        return value;
    };
    Picture enabled = Capture(Tree());
    EXPECT_LT(darkest(enabled), 100) << "enabled text is drawn in the menu text colour (black)";

    // Disabling the control also disables each of its four children.
    tree.EnableWindow(FALSE);
    for (HWND child : {tree.Header(), tree.CornerHeader(), Tree(), tree.ScrollBar()})
        EXPECT_FALSE(IsWindowEnabled(child));
    Picture disabled = Capture(Tree());
    // The darkest text pixel must lie between 6 darker and 30 lighter than COLOR_GRAYTEXT.
    EXPECT_GE(darkest(disabled), Brightness(GetSysColor(COLOR_GRAYTEXT)) - 6) << "all text is grey";
    EXPECT_LE(darkest(disabled), Brightness(GetSysColor(COLOR_GRAYTEXT)) + 30) << "and still there";
    const int belowY = BelowRows(last) + 4;
    // Below the rows, the background turns to the button face colour in columns 0 and 3 alike.
    EXPECT_EQ(disabled.At(100, belowY), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(disabled.At(500, belowY), GetSysColor(COLOR_BTNFACE));

    tree.EnableWindow(TRUE);
    for (HWND child : {tree.Header(), tree.CornerHeader(), Tree(), tree.ScrollBar()})
        EXPECT_TRUE(IsWindowEnabled(child));
    // Enabling again re-enables the children and brings back the window colour.
    EXPECT_EQ(Capture(Tree()).At(100, belowY), GetSysColor(COLOR_WINDOW));
}

// Where a row's check box is, seen two ways: its state image found in the
// picture of the tree, and the points where the tree's hit test names it.
struct CheckBoxPlace {
    RECT drawn = {};       // the image's cell where its pixels were found
    int matches = 0;       // how many places in the row show the image
    RECT hit = {};         // bounding box of the points hit-tested as this row's box
};

CheckBoxPlace FindCheckBox(CTreeCtrl& tree, const Picture& picture, HTREEITEM item, int col0Width)
{
    CheckBoxPlace place;
    HIMAGELIST states = TreeView_GetImageList(tree.m_hWnd, TVSIL_STATE);
    int width = 0;
    int height = 0;
    ImageList_GetIconSize(states, &width, &height);
    // The state image index is held in bits 12 to 15 of the item state.
    const int index = static_cast<int>((tree.GetItemState(item, TVIS_STATEIMAGEMASK) & TVIS_STATEIMAGEMASK) >> 12);
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    // The image is drawn on the window colour, so its background pixels can be told apart and
    // skipped.
    const Picture image = DrawImage(states, index, width, height, background);

    // Every pixel of the image that is not background must be on screen as it
    // is, with the whole cell inside the row and inside column 0.
    const RECT line = LineRect(tree, item);
    // Every placement with the whole image inside the row's line and inside column 0 is tried. A
    // placement matches when all its non-background pixels equal the screen, and any stops an
    // all-background image from matching everywhere. The count is kept along with the last match.
    for (int y0 = line.top; y0 + height <= line.bottom; ++y0) {
        for (int x0 = 0; x0 + width <= col0Width; ++x0) {
            bool all = true;
            bool any = false;
            for (int y = 0; y < height && all; ++y) {
                for (int x = 0; x < width && all; ++x) {
                    if (image.At(x, y) == background)
                        continue;
                    all = picture.At(x0 + x, y0 + y) == image.At(x, y);
                    any = true;
                }
            }
            if (all && any) {
                ++place.matches;
                place.drawn = RECT{x0, y0, x0 + width, y0 + height};
            }
        }
    }

    // Starts inverted so the first hit sets all four edges; with no hit it stays inverted.
    place.hit = RECT{LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    for (int y = line.top; y < line.bottom; ++y) {
        for (int x = 0; x < col0Width; ++x) {
            UINT flags = 0;
            if (tree.HitTest(POINT{x, y}, &flags) == item && (flags & TVHT_ONITEMSTATEICON) != 0) {
                place.hit.left = std::min<LONG>(place.hit.left, x);
                place.hit.top = std::min<LONG>(place.hit.top, y);
                // Right and bottom are exclusive, one past the last hit pixel.
                place.hit.right = std::max<LONG>(place.hit.right, x + 1);
                place.hit.bottom = std::max<LONG>(place.hit.bottom, y + 1);
            }
        }
    }
    return place;
}

TEST_F(ColumnTreePaint, CheckBoxIsDrawnWhereTheTreeHitTestsIt)
{
    Host(700, 300);
    SetUpPackageColumns(tree);
    HTREEITEM child = Fill(3);
    tree.m_childTree.SetCheckRecursive(child, true);   // one checked and one clear box
    Picture picture = Capture(Tree());
    for (HTREEITEM row : {root, child}) {
        SCOPED_TRACE(row == root ? "parent row" : "child row");
        const CheckBoxPlace place = FindCheckBox(tree.m_childTree, picture, row, tree.ColumnWidth(0));
        // The box must appear exactly once, and its drawn left and right edges must match the
        // hit-tested ones, while the hit area spans the row's full height.
        ASSERT_EQ(place.matches, 1) << "the row shows its box once, whole, in its row and column 0";
        EXPECT_EQ(place.drawn.left, place.hit.left);
        EXPECT_EQ(place.drawn.right, place.hit.right);
        const RECT line = LineRect(tree.m_childTree, row);
        EXPECT_EQ(place.hit.top, line.top) << "the whole height of the row counts";
        EXPECT_EQ(place.hit.bottom, line.bottom);
    }
}

TEST_F(ColumnTreePaint, ScreenshotOfChineseRows)
{
    Host(660, 300);
    SetUpPackageColumns(tree);
    HTREEITEM tools = AddRow(tree, TVI_ROOT, L"工具");
    AddRow(tree, tools, L"代码格式化工具\t1.2.0\t有更新\t整理源代码的缩进和空行\t");
    HTREEITEM selected = AddRow(tree, tools, L"调试助手\t2.0.1\t已安装\t断点和变量查看\t");
    HTREEITEM templates = AddRow(tree, TVI_ROOT, L"项目模板");
    AddRow(tree, templates, L"空白项目\t1.0.0\t未安装\t只有入口文件的项目\t");
    AddRow(tree, TVI_ROOT, L"Android插件");
    tree.m_childTree.Expand(tools, TVE_EXPAND);
    tree.m_childTree.Expand(templates, TVE_EXPAND);
    // The templates subtree is checked and a focused selection is shown, so the artifact holds
    // checked and clear boxes, a highlight, and a root with no rows.
    tree.m_childTree.SetCheckRecursive(templates, true);
    tree.m_childTree.SetFocus();
    tree.m_childTree.SelectItem(selected);
    Picture shot = Capture(HostWindow());
    ASSERT_GT(shot.width, 0);
    // Only a non-empty capture and a successful save are checked; the picture itself is not
    // compared.
    EXPECT_TRUE(shot.Save(ArtifactFolder() + L"column_tree.bmp"));
}

} // namespace
