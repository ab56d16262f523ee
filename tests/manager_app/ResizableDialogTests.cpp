// The anchoring layer: controls follow the dialog's client area by their two
// anchors on every resize, on a real resizable dialog.
#include "TreeHostResource.h"
#include "TreeTestSupport.h"

#include "platform/mfc/ResizableDialog.h"

#include <gtest/gtest.h>

using namespace treetest;

// gtest compares rectangles through the global namespace, where RECT lives.
static bool operator==(const RECT& a, const RECT& b)
{
    return EqualRect(&a, &b) != FALSE;
}
// gtest prints failing RECT values through this.
static void PrintTo(const RECT& r, std::ostream* out)
{
    *out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

namespace {

// Shown once for the program; each test anchors afresh from the first size.
class AnchorHost : public CResizableDialog {
public:
    static AnchorHost& Shared()
    {
        static AnchorHost host;
        // Create runs only while there is no window, so a failed Create is tried again on the next
        // call. firstSize is the outer window size, frame included.
        if (host.m_hWnd == nullptr && host.Create(IDD_RESIZABLE_HOST)) {
            host.SetWindowPos(HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
            Pump();
            RECT window;
            host.GetWindowRect(&window);
            host.firstSize = SIZE{window.right - window.left, window.bottom - window.top};
        }
        return host;
    }
    SIZE firstSize = {0, 0};

    // Back to the first size, the buttons where the template put them, no anchors.
    void Reset()
    {
        // The anchors go first, so the size change that follows moves no control; the template
        // places are then restored by hand.
        RemoveAllAnchors();
        SetWindowPos(nullptr, 0, 0, firstSize.cx, firstSize.cy, SWP_NOMOVE | SWP_NOZORDER);
        for (int i = 0; i < 4; ++i)
            ::MoveWindow(Item(i), kPlaces[i].left, kPlaces[i].top, kPlaces[i].right - kPlaces[i].left,
                         kPlaces[i].bottom - kPlaces[i].top, TRUE);
        Pump();
    }
    HWND Item(int i) const { return ::GetDlgItem(m_hWnd, IDC_ANCHOR_FIRST + i); }
    RECT Rect(int i) const
    {
        RECT rect;
        ::GetWindowRect(Item(i), &rect);
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }
    SIZE Client() const
    {
        RECT client;
        GetClientRect(&client);
        return SIZE{client.right, client.bottom};
    }
    // Grows or shrinks the window by (dx, dy) pixels.
    void Resize(int dx, int dy)
    {
        // Always relative to firstSize, not to the current size: Resize(120, 80) followed by
        // Resize(333, 201) leaves the window 333 wider than at first.
        SetWindowPos(nullptr, 0, 0, firstSize.cx + dx, firstSize.cy + dy, SWP_NOMOVE | SWP_NOZORDER);
        Pump();
    }

    // Client rectangles of the four buttons in order, as Reset restores them.
    static constexpr RECT kPlaces[4] = {{10, 10, 60, 30}, {300, 200, 360, 230}, {10, 200, 70, 230}, {100, 60, 250, 160}};

private:
    AnchorHost() : CResizableDialog(IDD_RESIZABLE_HOST) {}
};

RECT Moved(RECT rect, int dLeft, int dTop, int dRight, int dBottom)
{
    return RECT{rect.left + dLeft, rect.top + dTop, rect.right + dRight, rect.bottom + dBottom};
}

class Anchoring : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.Reset();
        // Measured after Reset, so each test's dx and dy are client growth from the first size.
        first = host.Client();
    }
    AnchorHost& host = AnchorHost::Shared();
    SIZE first = {0, 0};
};

TEST_F(Anchoring, CornersKeepTheirDistanceFromTheirAnchorPointsAtTwoSizes)
{
    ASSERT_TRUE(host.AddAnchor(IDC_ANCHOR_FIRST, TOP_LEFT, TOP_LEFT));
    ASSERT_TRUE(host.AddAnchor(IDC_ANCHOR_FIRST + 1, BOTTOM_RIGHT, BOTTOM_RIGHT));
    ASSERT_TRUE(host.AddAnchor(IDC_ANCHOR_FIRST + 2, BOTTOM_LEFT, BOTTOM_RIGHT));
    ASSERT_TRUE(host.AddAnchor(IDC_ANCHOR_FIRST + 3, TOP_LEFT, BOTTOM_RIGHT));

    for (SIZE grow : {SIZE{120, 80}, SIZE{333, 201}}) {
        host.Resize(grow.cx, grow.cy);
        const SIZE now = host.Client();
        const int dx = now.cx - first.cx;
        const int dy = now.cy - first.cy;
        // The frame's width stays the same, so the client grows exactly as much as the window
        // does. Button 1, for example, goes from 300..360 to 420..480 after growing by 120.
        ASSERT_EQ(dx, grow.cx) << "the frame adds nothing to a width change";
        EXPECT_EQ(host.Rect(0), AnchorHost::kPlaces[0]) << "top-left stays";
        EXPECT_EQ(host.Rect(1), Moved(AnchorHost::kPlaces[1], dx, dy, dx, dy)) << "bottom-right keeps its corner";
        EXPECT_EQ(host.Rect(2), Moved(AnchorHost::kPlaces[2], 0, dy, dx, dy)) << "follows the bottom, stretches";
        EXPECT_EQ(host.Rect(3), Moved(AnchorHost::kPlaces[3], 0, 0, dx, dy)) << "stretches both ways";
    }
}

TEST_F(Anchoring, PercentagesBetweenTheEdgesMoveByThatShareOfTheChange)
{
    // The client size at anchoring time enters the margins, so the shares are
    // taken of the two sizes, not of the change.
    ASSERT_TRUE(host.AddAnchor(IDC_ANCHOR_FIRST + 3, TOP_CENTER, MIDDLE_RIGHT));
    ASSERT_TRUE(host.AddAnchor(IDC_ANCHOR_FIRST, MIDDLE_CENTER));
    host.Resize(200, 100);
    const SIZE now = host.Client();
    // Integer division makes this differ from taking half of the change. Widths of 401 and then
    // 600 give 300 - 200 = 100, while half of the 199 change would be 99.
    auto share = [](int size, int percent) { return size * percent / 100; };
    const RECT four = AnchorHost::kPlaces[3];
    EXPECT_EQ(host.Rect(3), (RECT{four.left + share(now.cx, 50) - share(first.cx, 50), four.top,
                                  four.right + now.cx - first.cx, four.bottom + share(now.cy, 50) - share(first.cy, 50)}));
    const RECT one = AnchorHost::kPlaces[0];
    const int mx = share(now.cx, 50) - share(first.cx, 50);
    const int my = share(now.cy, 50) - share(first.cy, 50);
    EXPECT_EQ(host.Rect(0), Moved(one, mx, my, mx, my)) << "without a second anchor the size is kept";
}

TEST_F(Anchoring, TheDialogCannotBeMadeSmallerThanItsFirstSize)
{
    ASSERT_TRUE(host.AddAnchor(IDC_ANCHOR_FIRST + 1, BOTTOM_RIGHT, BOTTOM_RIGHT));
    // Shrinking is refused, so the window keeps its first size and the bottom-right button stays
    // where it is.
    host.Resize(-80, -60);
    RECT window;
    host.GetWindowRect(&window);
    EXPECT_EQ(window.right - window.left, host.firstSize.cx);
    EXPECT_EQ(window.bottom - window.top, host.firstSize.cy);
    EXPECT_EQ(host.Rect(1), AnchorHost::kPlaces[1]);
}

TEST_F(Anchoring, OnlyChildrenOfTheDialogCanBeAnchoredAndAnchorsCanGo)
{
    // The unsigned overload takes a control id.
    EXPECT_FALSE(host.AddAnchor(4711u, TOP_LEFT)) << "no such control";
    EXPECT_FALSE(host.AddAnchor(host.m_hWnd, TOP_LEFT)) << "the dialog itself";
    ASSERT_TRUE(host.AddAnchor(IDC_ANCHOR_FIRST + 1, BOTTOM_RIGHT));
    // TOP_LEFT alone replaces the earlier anchor, so growing by 50 leaves the button where it was.
    ASSERT_TRUE(host.AddAnchor(IDC_ANCHOR_FIRST + 1, TOP_LEFT)) << "anchored again: the new anchors hold";
    host.Resize(50, 50);
    EXPECT_EQ(host.Rect(1), AnchorHost::kPlaces[1]);

    host.Reset();
    ASSERT_TRUE(host.AddAnchor(IDC_ANCHOR_FIRST + 1, BOTTOM_RIGHT));
    host.RemoveAllAnchors();
    host.Resize(50, 50);
    EXPECT_EQ(host.Rect(1), AnchorHost::kPlaces[1]) << "no anchor, no move";
}

TEST_F(Anchoring, MinimisingLeavesTheLayoutAlone)
{
    ASSERT_TRUE(host.AddAnchor(IDC_ANCHOR_FIRST + 2, BOTTOM_LEFT, BOTTOM_RIGHT));
    host.ShowWindow(SW_MINIMIZE);
    Pump(50);
    // Checked first, so the layout check below really runs while the window is minimised.
    ASSERT_TRUE(IsIconic(host.m_hWnd));
    EXPECT_EQ(host.Rect(2), AnchorHost::kPlaces[2]) << "an empty client area is no size to lay out for";
    host.ShowWindow(SW_RESTORE);
    Pump(50);
    EXPECT_EQ(host.Rect(2), AnchorHost::kPlaces[2]);
}

} // namespace
