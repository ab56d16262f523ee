// The window layer under the controls: taking windows over and giving them
// back, DDX_Control binding and GetDlgItem's wrappers, on real windows inside
// the shared host dialog.
#include "TreeTestSupport.h"

#include <gtest/gtest.h>

using namespace treetest;

namespace {

// CWnd whose counters show how often each hook fired: PreSubclassWindow when a window is attached,
// WM_SETTEXT through WindowProc, and PostNcDestroy after the window is gone.
class CountingWnd : public CWnd {
public:
    int preSubclassCalls = 0;
    int setTextMessages = 0;
    int postNcDestroyCalls = 0;

protected:
    void PreSubclassWindow() override { ++preSubclassCalls; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SETTEXT)
            ++setTextMessages;
        // Every message is passed on, so the static control's own procedure still stores the text.
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // The counter outlives the window, so tests can read it after DestroyWindow has cleared
    // m_hWnd.
    void PostNcDestroy() override { ++postNcDestroyCalls; }
};

// Parent for windows made with the raw API rather than through an object.
HWND Host()
{
    return TreeHostDialog::Shared().m_hWnd;
}

TEST(MfcWindow, CreatedWindowReachesItsObjectUntilItIsDestroyed)
{
    CountingWnd window;
    const RECT rect = {0, 0, 50, 20};
    ASSERT_TRUE(window.Create(L"STATIC", L"", WS_CHILD, rect, &TreeHostDialog::Shared(), 4101));
    HWND handle = window.m_hWnd;
    EXPECT_EQ(window.preSubclassCalls, 1);
    // The object sits in the permanent map, not behind a temporary wrapper.
    EXPECT_EQ(CWnd::FromHandlePermanent(handle), &window);
    EXPECT_EQ(window.GetDlgCtrlID(), 4101);

    window.SetWindowText(L"文字");
    EXPECT_EQ(window.setTextMessages, 1);
    EXPECT_EQ(window.GetWindowText(), L"文字") << "the window's own procedure still did its part";

    EXPECT_TRUE(window.DestroyWindow());
    EXPECT_EQ(window.m_hWnd, nullptr);
    EXPECT_EQ(window.postNcDestroyCalls, 1);
    EXPECT_FALSE(IsWindow(handle));

    // The object can hold a window again.
    ASSERT_TRUE(window.Create(L"STATIC", L"", WS_CHILD, rect, &TreeHostDialog::Shared(), 4102));
    handle = window.m_hWnd;
    {
        CountingWnd scoped;
        ASSERT_TRUE(scoped.Create(L"STATIC", L"", WS_CHILD, rect, &TreeHostDialog::Shared(), 4103));
        // From here handle names the scoped object's window, which its destructor destroys at the
        // closing brace.
        handle = scoped.m_hWnd;
    }
    EXPECT_FALSE(IsWindow(handle)) << "a window the object made goes with it";
}

TEST(MfcWindow, SubclassedWindowIsGivenBackWithItsOwnProcedure)
{
    HWND label = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 50, 20, Host(), nullptr, nullptr, nullptr);
    ASSERT_NE(label, nullptr);
    // Kept to prove that the procedure is put back once the object lets the window go.
    const LONG_PTR original = GetWindowLongPtrW(label, GWLP_WNDPROC);
    {
        CountingWnd window;
        ASSERT_TRUE(window.SubclassWindow(label));
        EXPECT_EQ(window.preSubclassCalls, 1);
        EXPECT_NE(GetWindowLongPtrW(label, GWLP_WNDPROC), original);
        CountingWnd second;
        EXPECT_FALSE(second.SubclassWindow(label)) << "one object per window";
        // Sent with the raw API, yet it still reaches the object's WindowProc, because the window
        // now runs through the object's procedure.
        SetWindowTextW(label, L"x");
        EXPECT_EQ(window.setTextMessages, 1);
    }
    EXPECT_TRUE(IsWindow(label)) << "a window taken over is not destroyed";
    EXPECT_EQ(GetWindowLongPtrW(label, GWLP_WNDPROC), original);
    EXPECT_EQ(CWnd::FromHandlePermanent(label), nullptr);
    // Nothing owns this window, so it is destroyed by hand.
    DestroyWindow(label);
}

TEST(MfcWindow, DdxControlBindsOnceAndReportsAMissingItem)
{
    TreeHostDialog& host = TreeHostDialog::Shared();
    HWND okButton = GetDlgItem(Host(), IDOK);
    // An unbound control yields a wrapper that repeat calls return again but that never enters the
    // permanent map.
    CWnd* wrapper = host.GetDlgItem(IDOK);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->m_hWnd, okButton);
    EXPECT_EQ(host.GetDlgItem(IDOK), wrapper) << "one wrapper per control";
    EXPECT_EQ(CWnd::FromHandlePermanent(okButton), nullptr) << "a wrapper does not take the window over";
    EXPECT_EQ(host.GetDlgItem(4242), nullptr);
    {
        CountingWnd ok;
        CDataExchange exchange(&host, FALSE);
        DDX_Control(&exchange, IDOK, ok);
        EXPECT_TRUE(exchange.m_ok);
        EXPECT_EQ(ok.m_hWnd, okButton);
        EXPECT_EQ(host.GetDlgItem(IDOK), &ok) << "a bound control is its object";
        // ok already holds a window, so the second call leaves it bound and PreSubclassWindow is
        // not called again.
        DDX_Control(&exchange, IDOK, ok);
        EXPECT_EQ(ok.preSubclassCalls, 1) << "bound once";

        CWnd missing;
        // An ID with no control fails the exchange and leaves the object without a window.
        DDX_Control(&exchange, 4242, missing);
        EXPECT_FALSE(exchange.m_ok);
        EXPECT_EQ(missing.m_hWnd, nullptr);
    }
    // ok was attached, not created, so destroying it gives the button back instead of destroying
    // it.
    EXPECT_TRUE(IsWindow(okButton));
    EXPECT_EQ(CWnd::FromHandlePermanent(okButton), nullptr);
}

} // namespace
