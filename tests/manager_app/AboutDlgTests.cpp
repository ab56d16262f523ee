// The About box, run modally as the main dialog runs it, looked at from a timer
// inside its own modal loop, then closed the ways a user closes it.
#include "TreeTestSupport.h"
#include "manager_app/AboutDlg.h"
#include "platform/mfc/LinkCtrl.h"
#include "platform/mfc/ResourceHandle.h"

#include <gtest/gtest.h>

using namespace treetest;

namespace {

// DoModal is expected to return IDOK for the OK button and IDCANCEL for the other two ways of
// closing.
enum class CloseBy { OkButton, EscapeKey, CloseBox };

// What one opening of the box showed.
struct Opening {
    CloseBy closeBy = CloseBy::OkButton;
    bool seen = false;
    std::wstring caption;
    bool focusOnOk = false;
    bool okIsDefault = false;
    RECT client = {};
    RECT templateSize = {};
    RECT pictureRect = {};
    bool pictureVisible = false;
    DWORD pictureStyle = 0;
    Picture picture;
    Picture box;
    std::wstring linkClass;
    std::wstring linkText;
    std::wstring linkUrl;
    // The "unset" defaults tell a link that could not be attached apart from one whose prefix and
    // tooltip really are empty.
    std::wstring linkPrefix = L"unset";
    std::wstring linkTooltip = L"unset";
    std::wstring notice;
};

// A thread timer callback receives no user data, so RunAboutBox and OnTick share these globals.
// g_opening is non-null only while RunAboutBox is running.
Opening* g_opening = nullptr;
int g_ticks = 0;

// A match is a visible window of the dialog class that has the link control. Returning FALSE stops
// the enumeration at the first match, and the match is written through the LPARAM.
BOOL CALLBACK MatchAboutBox(HWND window, LPARAM result)
{
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (IsWindowVisible(window) && wcscmp(className, L"#32770") == 0 && GetDlgItem(window, IDC_ABOUT_LINK) != nullptr) {
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
    }
    return TRUE;
}

// The modal dialog runs on the calling thread, so only that thread's windows are searched.
HWND FindAboutBox()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &MatchAboutBox, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Text longer than 255 characters is cut off.
std::wstring TextOf(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

void LookAtTheBox(HWND box)
{
    Opening& o = *g_opening;
    o.seen = true;
    o.caption = TextOf(box);
    HWND ok = GetDlgItem(box, IDOK);
    o.focusOnOk = GetFocus() == ok;
    // The low four style bits hold the button type.
    o.okIsDefault = (GetWindowLongW(ok, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
    GetClientRect(box, &o.client);
    // The 147 by 92 dialog units are converted with the box's own font, so the expected size is in
    // the same pixels as the client rectangle.
    o.templateSize = RECT{0, 0, 147, 92};
    MapDialogRect(box, &o.templateSize);

    HWND picture = GetDlgItem(box, static_cast<int>(CAboutDlg::kPictureId));
    if (picture != nullptr) {
        GetWindowRect(picture, &o.pictureRect);
        // Converts both corners from screen coordinates to the box's client coordinates.
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&o.pictureRect), 2);
        o.pictureVisible = IsWindowVisible(picture) != FALSE;
        o.pictureStyle = static_cast<DWORD>(GetWindowLongW(picture, GWL_STYLE));
        o.picture = Capture(picture);
    }

    HWND link = GetDlgItem(box, IDC_ABOUT_LINK);
    wchar_t className[32] = {};
    GetClassNameW(link, className, 32);
    o.linkClass = className;
    o.linkText = TextOf(link);
    // The link is attached only for as long as its MFC properties are read. Detach comes before
    // linkCtrl is destroyed, because CWnd's destructor would otherwise destroy the box's window.
    CMFCLinkCtrl linkCtrl;
    if (linkCtrl.Attach(link)) {
        o.linkUrl = linkCtrl.GetURL();
        o.linkPrefix = linkCtrl.GetURLPrefix();
        o.linkTooltip = linkCtrl.GetTooltip();
        linkCtrl.Detach();
    }
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        GetClassNameW(child, className, 32);
        // The notice is a static control whose ID, taken as a WORD, is 0xFFFF. If several match,
        // the last one wins.
        if (_wcsicmp(className, L"Static") == 0 && static_cast<WORD>(GetDlgCtrlID(child)) == 0xFFFF)
            o.notice = TextOf(child);
    }

    // The capture is taken before any of the closing actions below run.
    o.box = Capture(box);

    switch (o.closeBy) {
    case CloseBy::OkButton: {
        RECT r;
        GetClientRect(ok, &r);
        Click(ok, POINT{r.right / 2, r.bottom / 2});
        break;
    }
    case CloseBy::EscapeKey:
        // The modal loop's dialog keys turn it into the cancel command.
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        break;
    case CloseBy::CloseBox:
        PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
}

// The timer fires every 25 ms inside the dialog's modal loop. The first tick that finds the box
// inspects and closes it. After 400 more ticks, about 10 seconds, the test gives up; EndDialog(-2)
// makes DoModal return a value that no case expects.
void CALLBACK OnTick(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND box = FindAboutBox();
    if (box != nullptr && !g_opening->seen) {
        KillTimer(nullptr, timer);
        LookAtTheBox(box);
    } else if (++g_ticks > 400) {
        // Never hang the test program: whatever is open ends.
        KillTimer(nullptr, timer);
        if (box != nullptr)
            EndDialog(box, -2);
    }
}

INT_PTR RunAboutBox(Opening* opening)
{
    g_opening = opening;
    g_ticks = 0;
    // The timer has to exist before DoModal, which blocks until the box closes.
    UINT_PTR timer = SetTimer(nullptr, 0, 25, &OnTick);
    CAboutDlg about;
    INT_PTR result = about.DoModal();
    KillTimer(nullptr, timer);
    g_opening = nullptr;
    return result;
}

// Bitmap 134 as the screen shows it.
Picture PictureResource()
{
    Picture picture;
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_ABOUT_PICTURE), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (bitmap == nullptr)
        return picture;
    BITMAP info = {};
    GetObjectW(bitmap, sizeof(info), &info);
    picture.width = info.bmWidth;
    picture.height = info.bmHeight;
    BITMAPINFO request = {};
    request.bmiHeader.biSize = sizeof(request.bmiHeader);
    request.bmiHeader.biWidth = info.bmWidth;
    // A negative height asks for rows from the top down. Pixel i is then at column i % width and
    // row i / width, and each pixel's four bytes are blue, green, red, unused, which RGB reorders.
    request.bmiHeader.biHeight = -info.bmHeight;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    std::vector<BYTE> bits(static_cast<size_t>(info.bmWidth) * info.bmHeight * 4);
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(info.bmHeight), bits.data(), &request, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    DeleteObject(bitmap);
    for (size_t i = 0; i < bits.size() / 4; ++i)
        picture.pixels.push_back(RGB(bits[i * 4 + 2], bits[i * 4 + 1], bits[i * 4]));
    return picture;
}

// Where the resource lies in what the control shows: the offset at which every
// shown pixel is the resource's, or (-999, -999).
POINT PlacementOf(const Picture& resource, const Picture& shown)
{
    // Tries every offset up to 20 pixels each way and returns the first one where all shown pixels
    // fall inside the resource and match it. An empty capture never matches.
    for (int dy = -20; dy <= 20; ++dy) {
        for (int dx = -20; dx <= 20; ++dx) {
            bool all = shown.width > 0;
            for (int y = 0; all && y < shown.height; ++y) {
                for (int x = 0; all && x < shown.width; ++x) {
                    int rx = x - dx;
                    int ry = y - dy;
                    all = rx >= 0 && ry >= 0 && rx < resource.width && ry < resource.height &&
                          resource.At(rx, ry) == shown.At(x, y);
                }
            }
            if (all)
                return POINT{dx, dy};
        }
    }
    return POINT{-999, -999};
}

TEST(AboutBox, OpensEachTimeWithThePictureAndTheFocusOnOk)
{
    const Picture resource = PictureResource();
    // A bitmap of a different size would make the placement and rectangle checks below
    // meaningless.
    ASSERT_EQ(resource.width, 244);
    ASSERT_EQ(resource.height, 78);

    struct Case {
        CloseBy closeBy;
        INT_PTR result;
        const char* name;
    };
    std::vector<POINT> placements;
    for (Case c : {Case{CloseBy::OkButton, IDOK, "OK button"}, Case{CloseBy::EscapeKey, IDCANCEL, "Escape key"},
                   Case{CloseBy::CloseBox, IDCANCEL, "close box"}}) {
        SCOPED_TRACE(c.name);
        Opening opening;
        opening.closeBy = c.closeBy;
        EXPECT_EQ(RunAboutBox(&opening), c.result);
        ASSERT_TRUE(opening.seen);
        EXPECT_EQ(opening.caption, L"关于");
        EXPECT_TRUE(opening.focusOnOk);
        EXPECT_TRUE(opening.okIsDefault);
        EXPECT_EQ(opening.client.right, opening.templateSize.right) << "147 dialog units wide";
        EXPECT_EQ(opening.client.bottom, opening.templateSize.bottom) << "92 dialog units high";

        EXPECT_TRUE(opening.pictureVisible);
        EXPECT_EQ(opening.pictureStyle & SS_TYPEMASK, static_cast<DWORD>(SS_BITMAP));
        EXPECT_NE(opening.pictureStyle & SS_CENTERIMAGE, 0u);
        // Client coordinates of the picture control, from left 13, top 13 to right 244, bottom 78.
        EXPECT_EQ(opening.pictureRect.left, 13);
        EXPECT_EQ(opening.pictureRect.top, 13);
        EXPECT_EQ(opening.pictureRect.right, 244);
        EXPECT_EQ(opening.pictureRect.bottom, 78);
        POINT placement = PlacementOf(resource, opening.picture);
        EXPECT_NE(placement.x, -999) << "the control shows bitmap 134";
        placements.push_back(placement);
        if (c.closeBy == CloseBy::OkButton) {
            EXPECT_TRUE(opening.box.Save(ArtifactFolder() + L"about_box.bmp"));
        }

        EXPECT_EQ(opening.linkClass, L"MfcLink");
        EXPECT_EQ(opening.linkText, L"http://www.tovrin.example/");
        EXPECT_EQ(opening.linkUrl, L"http://www.tovrin.example/");
        EXPECT_EQ(opening.linkPrefix, L"");
        EXPECT_EQ(opening.linkTooltip, L"");
        EXPECT_EQ(opening.notice, L"版权所有 (C) 2019-2024 Tovrin");
    }
    ASSERT_EQ(placements.size(), 3u);
    // All three openings must show the bitmap at the same offset.
    for (POINT p : placements) {
        EXPECT_EQ(p.x, placements[0].x) << "the same picture each time";
        EXPECT_EQ(p.y, placements[0].y);
    }
}

} // namespace
