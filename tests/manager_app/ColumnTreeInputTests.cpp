// Mouse and keys on the column tree, through real messages at points taken from
// the tree's own rectangles, and the check hook's calls that they cause.
#include "TreeTestSupport.h"

#include <gtest/gtest.h>

using namespace treetest;

namespace {

class ColumnTreeInput : public HostedTreeTest {
protected:
    // Hosts the control at 700 by 400 with two roots. One holds three leaves; the other holds a
    // group of two leaves, then a leaf. All are expanded and painted, so each row has screen
    // rectangles to click.
    void SetUp() override
    {
        Host(700, 400);
        SetUpPackageColumns(tree);
        // 工具: three rows. 项目模板: a group of two rows, then a row.
        tools = AddRow(tree, TVI_ROOT, L"工具");
        t1 = AddRow(tree, tools, L"格式化工具\t1.0.0\t未安装\t整理缩进\t");
        t2 = AddRow(tree, tools, L"调试助手\t2.0.1\t已安装\t断点\t");
        t3 = AddRow(tree, tools, L"打包工具\t0.9.0\t有更新\t生成安装包\t");
        templates = AddRow(tree, TVI_ROOT, L"项目模板");
        group = AddRow(tree, templates, L"分组");
        p1 = AddRow(tree, group, L"空白项目\t1.0.0\t未安装\t\t");
        p2 = AddRow(tree, group, L"示例项目\t1.0.0\t未安装\t\t");
        p3 = AddRow(tree, templates, L"演示项目\t1.1.0\t有更新\t\t");
        for (HTREEITEM parent : {tools, templates, group})
            tree.m_childTree.Expand(parent, TVE_EXPAND);
        Repaint(HostWindow());
    }

    HWND Tree() { return tree.m_childTree.m_hWnd; }
    bool Checked(HTREEITEM item) { return tree.m_childTree.GetCheck(item) != 0; }
    POINT Box(HTREEITEM item) { return PartPoint(tree.m_childTree, item, TVHT_ONITEMSTATEICON); }
    // Swaps out the calls the check hook recorded, so each call returns only those made since the
    // last one, and a bare call discards them.
    std::vector<HookCall> Calls()
    {
        std::vector<HookCall> calls;
        calls.swap(tree.calls);
        return calls;
    }

    HTREEITEM tools = nullptr, t1 = nullptr, t2 = nullptr, t3 = nullptr;
    HTREEITEM templates = nullptr, group = nullptr, p1 = nullptr, p2 = nullptr, p3 = nullptr;
};

TEST_F(ColumnTreeInput, NewRowsStartUnchecked)
{
    for (HTREEITEM item : {tools, t1, t2, t3, templates, group, p1, p2, p3})
        EXPECT_FALSE(Checked(item));
}

TEST_F(ColumnTreeInput, RootCheckBoxReachesItsRowsRootFirst)
{
    // Checking a root sets the root and then each descendant, and each one is reported to the hook
    // with its new state, parent before children.
    Click(Tree(), Box(tools));
    EXPECT_EQ(Calls(), (std::vector<HookCall>{{tools, true}, {t1, true}, {t2, true}, {t3, true}}));
    for (HTREEITEM item : {tools, t1, t2, t3})
        EXPECT_TRUE(Checked(item));
    for (HTREEITEM item : {templates, group, p1, p2, p3})
        EXPECT_FALSE(Checked(item)) << "another root's rows stay as they were";

    // Depth first: a child's whole subtree before its next sibling.
    Click(Tree(), Box(templates));
    EXPECT_EQ(Calls(), (std::vector<HookCall>{{templates, true}, {group, true}, {p1, true}, {p2, true}, {p3, true}}));

    Click(Tree(), Box(tools));
    EXPECT_EQ(Calls(), (std::vector<HookCall>{{tools, false}, {t1, false}, {t2, false}, {t3, false}}));
    EXPECT_FALSE(Checked(t2));
}

TEST_F(ColumnTreeInput, LastUncheckedRowChecksItsRoot)
{
    // A row's check reaches its parent only once no sibling is left clear. t1 and t3 are reported
    // alone; t2 completes the three, and tools is checked after it.
    Click(Tree(), Box(t1));
    EXPECT_EQ(Calls(), (std::vector<HookCall>{{t1, true}})) << "a sibling is still unchecked: no call for the root";
    EXPECT_FALSE(Checked(tools));
    Click(Tree(), Box(t3));
    EXPECT_EQ(Calls(), (std::vector<HookCall>{{t3, true}}));
    Click(Tree(), Box(t2));
    EXPECT_EQ(Calls(), (std::vector<HookCall>{{t2, true}, {tools, true}}));
    EXPECT_TRUE(Checked(tools));

    // Two levels: the group fills first, the root only with its last row. While
    // the group is unchecked, its own parent is set (unchecked) and reported.
    Click(Tree(), Box(p1));
    EXPECT_EQ(Calls(), (std::vector<HookCall>{{p1, true}, {templates, false}}));
    Click(Tree(), Box(p2));
    EXPECT_EQ(Calls(), (std::vector<HookCall>{{p2, true}, {group, true}}));
    EXPECT_FALSE(Checked(templates));
    Click(Tree(), Box(p3));
    // p3 is the last clear row under templates and group is already full, so templates is checked.
    EXPECT_EQ(Calls(), (std::vector<HookCall>{{p3, true}, {templates, true}}));
}

TEST_F(ColumnTreeInput, ClearingARowClearsEveryAncestor)
{
    // Checks the whole second root and discards the calls that made, so only the click's calls are
    // compared.
    tree.m_childTree.SetCheckRecursive(templates, true);
    Calls();
    Click(Tree(), Box(p1));
    // Clearing p1 reports group and then templates, nearest ancestor first, while p1's siblings
    // keep their checks.
    EXPECT_EQ(Calls(), (std::vector<HookCall>{{p1, false}, {group, false}, {templates, false}}));
    EXPECT_TRUE(Checked(p2));
    EXPECT_TRUE(Checked(p3));

    // The ancestors are clear already; they are set and reported again.
    Click(Tree(), Box(p2));
    EXPECT_EQ(Calls(), (std::vector<HookCall>{{p2, false}, {group, false}, {templates, false}}));
}

TEST_F(ColumnTreeInput, DoubleClickOnLeafTextTogglesItsCheck)
{
    // On a leaf's label, the first press of a double click selects it, and the double click itself
    // toggles the check once.
    DoubleClick(Tree(), LabelPoint(tree.m_childTree, t2));
    EXPECT_EQ(Calls(), (std::vector<HookCall>{{t2, true}}));
    EXPECT_EQ(tree.m_childTree.GetSelectedItem(), t2) << "the first press selects the row";
    DoubleClick(Tree(), LabelPoint(tree.m_childTree, t2));
    // Clearing t2 reports tools as clear, although tools was never checked, because t1 and t3
    // stayed clear.
    EXPECT_EQ(Calls(), (std::vector<HookCall>{{t2, false}, {tools, false}}));
}

TEST_F(ColumnTreeInput, DoubleClickOnParentTextOpensOrClosesIt)
{
    // group starts expanded, so the first double click closes it and the second opens it again,
    // with no check change.
    DoubleClick(Tree(), LabelPoint(tree.m_childTree, group));
    EXPECT_EQ(tree.m_childTree.GetItemState(group, TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
    DoubleClick(Tree(), LabelPoint(tree.m_childTree, group));
    EXPECT_NE(tree.m_childTree.GetItemState(group, TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
    EXPECT_TRUE(Calls().empty());
    for (HTREEITEM item : {templates, group, p1, p2})
        EXPECT_FALSE(Checked(item));
}

TEST_F(ColumnTreeInput, DoubleClickOnCheckBoxTogglesTwice)
{
    DoubleClick(Tree(), Box(t1));
    // Each press on the box toggles it: the first checks t1 alone, and the second clears it and
    // reports its parent.
    EXPECT_EQ(Calls(), (std::vector<HookCall>{{t1, true}, {t1, false}, {tools, false}}));
    EXPECT_FALSE(Checked(t1));
}

TEST_F(ColumnTreeInput, ButtonClickOpensAndClosesWithoutChecks)
{
    POINT button = PartPoint(tree.m_childTree, tools, TVHT_ONITEMBUTTON);
    ASSERT_GE(button.x, 0);
    // The button closes the root and selects it, with no hook call.
    Click(Tree(), button);
    EXPECT_EQ(tree.m_childTree.GetItemState(tools, TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
    EXPECT_EQ(tree.m_childTree.GetSelectedItem(), tools);
    Click(Tree(), button);
    EXPECT_NE(tree.m_childTree.GetItemState(tools, TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ColumnTreeInput, ClicksBesideTheTextOnlyFocus)
{
    CCustomTreeChildCtrl& inner = tree.m_childTree;
    inner.SelectItem(t1);
    RECT label = LabelRect(inner, t2);
    const int y = (label.top + label.bottom) / 2;
    const int textRight = label.left + TextWidth(Tree(), L"调试助手");
    // The points are measured from the text's width, and this assert keeps the farthest one on the
    // tree's own label, so the cases differ only in distance from the text.
    ASSERT_LT(textRight + 6, label.right) << "the point must lie on the tree's own label";
    const int inOtherColumn = tree.ColumnWidth(0) + 30;

    struct Case {
        const char* where;
        int x;
        bool selects;
    };
    // Up to five pixels past the text, a click selects the row. Six pixels past, or in another
    // column, it only focuses the tree. None of these clicks touches a check.
    for (Case c : {Case{"text plus 6", textRight + 6, false}, Case{"another column", inOtherColumn, false},
                   Case{"text plus 5", textRight + 5, true}}) {
        SCOPED_TRACE(c.where);
        inner.SelectItem(t1);
        // Focus goes to the dialog's OK button before each click, so the tree taking it back can
        // be seen.
        SetFocus(GetDlgItem(HostWindow(), IDOK));
        Click(Tree(), POINT{c.x, y});
        EXPECT_EQ(GetFocus(), Tree());
        EXPECT_EQ(inner.GetSelectedItem(), c.selects ? t2 : t1);
        EXPECT_FALSE(Checked(t2));
        EXPECT_TRUE(Calls().empty());
    }
}

TEST_F(ColumnTreeInput, RowStickingOutBelowIsScrolledIntoViewWithoutCheckChange)
{
    // Three and two thirds rows fit: the fourth row (t3) is cut by the bottom.
    const int rowHeight = tree.m_childTree.GetItemHeight();
    // The height leaves room for the header, two pixels, three full rows and two thirds of a
    // fourth. tools, t1 and t2 fill the three, so t3's line crosses the client bottom.
    tree.MoveWindow(10, 10, 700, tree.HeaderHeight() + 2 + 3 * rowHeight + 2 * rowHeight / 3);
    Repaint(HostWindow());
    RECT client;
    tree.m_childTree.GetClientRect(&client);
    RECT line = LineRect(tree.m_childTree, t3);
    ASSERT_LT(line.top, client.bottom);
    ASSERT_GT(line.bottom, client.bottom);

    POINT box = Box(t3);
    ASSERT_GE(box.x, 0);
    // The click is at the box's x but two pixels below the row's top, inside the part that shows.
    // It selects t3 and scrolls it into view without toggling it.
    Click(Tree(), POINT{box.x, line.top + 2});
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(Checked(t3));
    EXPECT_EQ(tree.m_childTree.GetSelectedItem(), t3);
    line = LineRect(tree.m_childTree, t3);
    EXPECT_LE(line.bottom, client.bottom) << "the row is fully in view";
    EXPECT_GE(line.top, 0);

    // Now it is in view, the same click on its box works.
    Click(Tree(), Box(t3));
    EXPECT_EQ(Calls(), (std::vector<HookCall>{{t3, true}}));
}

TEST_F(ColumnTreeInput, SpaceKeyTogglesCaretRowLikeItsBox)
{
    tree.m_childTree.SelectItem(tools);
    tree.m_childTree.SetFocus();
    PressKey(Tree(), VK_SPACE);
    EXPECT_EQ(Calls(), (std::vector<HookCall>{{tools, true}, {t1, true}, {t2, true}, {t3, true}}));
    EXPECT_TRUE(Checked(tools));

    // The caret moves to t2, which is checked through its root. Space clears it and reports the
    // root, leaving t1 checked.
    tree.m_childTree.SelectItem(t2);
    PressKey(Tree(), VK_SPACE);
    EXPECT_EQ(Calls(), (std::vector<HookCall>{{t2, false}, {tools, false}}));
    EXPECT_FALSE(Checked(t2));
    EXPECT_TRUE(Checked(t1));
}

TEST_F(ColumnTreeInput, OtherKeysKeepTheirMeaning)
{
    tree.m_childTree.SelectItem(tools);
    tree.m_childTree.SetFocus();
    // The down arrow still moves the selection to the next row and causes no hook call.
    PressKey(Tree(), VK_DOWN);
    EXPECT_EQ(tree.m_childTree.GetSelectedItem(), t1);
    EXPECT_TRUE(Calls().empty());
}

} // namespace
