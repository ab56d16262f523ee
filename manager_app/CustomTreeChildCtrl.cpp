/*
 * The inner tree's own painting and input. WindowProc sends painting, clicks, double clicks and
 * keys to the handlers here, and lets mouse moves through only over a row's active part. OnPaint
 * has PaintRows draw into an off-screen bitmap: for each row on screen it sends NM_CUSTOMDRAW
 * requests to the parent window and draws the row's column 0 graphics, clipped to m_col0Width.
 * Clicks, double clicks and the space key change checks through SetCheckRecursive, which sets the
 * item, then its descendants, then its ancestors, and reports each one to m_owner. Hit tests and
 * drawing both read m_col0Width, so the owner must keep it current.
 */
#include "manager_app/CustomTreeChildCtrl.h"

#include "manager_app/ColumnTreeCtrl.h"
#include "manager_app/RowText.h"
#include "manager_app/resource.h"

#include <windowsx.h>

namespace {

// The mask colour of the button bitmap: pixels of this colour become transparent when it is added.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
// The dotted lines are single pixels of this colour, set at every second pixel.
constexpr COLORREF kLineColour = RGB(128, 128, 128);

// Left and top edges belong to a rectangle, right and bottom edges do not.
bool Inside(POINT p, LONG left, LONG top, LONG right, LONG bottom)
{
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
}

POINT PointOf(LPARAM lParam)
{
    // GET_X_LPARAM and GET_Y_LPARAM keep the sign, so a point left of or above the client area
    // stays negative.
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

SIZE FirstImageSize(HIMAGELIST list)
{
    // The size of image 0 stands for every image in the list; with no list or an empty one it is
    // 0×0, and the fallback offsets then shrink to match.
    IMAGEINFO info = {};
    if (list == nullptr || !ImageList_GetImageInfo(list, 0, &info))
        return SIZE{0, 0};
    return SIZE{info.rcImage.right - info.rcImage.left, info.rcImage.bottom - info.rcImage.top};
}

} // namespace

CCustomTreeChildCtrl::CCustomTreeChildCtrl()
{
    // Nine by nine pixels, room for 2 images, growing by 1. If the bitmap does not load, the list
    // stays empty.
    m_buttonImages.Create(9, 9, ILC_COLOR32 | ILC_MASK, 2, 1);
    CBitmap buttons;
    if (buttons.LoadBitmap(IDB_TREE_BUTTONS))
        m_buttonImages.Add(buttons, kMagenta);
}

CCustomTreeChildCtrl::~CCustomTreeChildCtrl() = default;

LRESULT CCustomTreeChildCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        // Every pixel comes from the off-screen picture: nothing to erase.
        return TRUE;
    case WM_LBUTTONDOWN:
        return OnLButtonDown(wParam, lParam);
    case WM_LBUTTONDBLCLK:
        return OnLButtonDblClk(wParam, lParam);
    case WM_MOUSEMOVE:
        // The standard handling sees only mouse moves over an active part.
        if (!HitsActivePart(PointOf(lParam)))
            return 0;
        break;
    case WM_KEYDOWN:
        return OnKeyDown(wParam, lParam);
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
        // Scrolling repaints every row instead of moving pixels.
        Invalidate(FALSE);
        break;
    // The standard tree's timers get no handling.
    case WM_TIMER:
        return 0;
    default:
        break;
    }
    return CTreeCtrl::WindowProc(message, wParam, lParam);
}

// --- checks ------------------------------------------------------------------

void CCustomTreeChildCtrl::ReportCheck(HTREEITEM item)
{
    // Without an owner the checks are still set, just not reported.
    if (m_owner != nullptr)
        m_owner->OnItemCheckChanged(item);
}

void CCustomTreeChildCtrl::SetCheckRecursive(HTREEITEM item, bool check)
{
    if (item == nullptr)
        return;
    // The descendants are set before the ancestors are tested, so the ancestors' all-checked test
    // sees the children's new values.
    SetCheck(item, check);
    ReportCheck(item);
    SetChildChecks(item, check);
    UpdateAncestorChecks(item, check);
}

void CCustomTreeChildCtrl::SetChildChecks(HTREEITEM item, bool check)
{
    // Depth first: each child is set and reported before its own children.
    for (HTREEITEM child = GetChildItem(item); child != nullptr; child = GetNextSiblingItem(child)) {
        SetCheck(child, check);
        ReportCheck(child);
        SetChildChecks(child, check);
    }
}

void CCustomTreeChildCtrl::UpdateAncestorChecks(HTREEITEM item, bool check)
{
    // Unchecking clears every ancestor. Checking sets a parent only when all its children are
    // checked. Example: checking a leaf whose sibling is unchecked leaves the parent unchecked,
    // check becomes false, and every ancestor above is then set unchecked and reported.
    for (HTREEITEM parent = GetParentItem(item); parent != nullptr; parent = GetParentItem(parent)) {
        if (!check) {
            SetCheck(parent, FALSE);
            ReportCheck(parent);
        } else {
            bool allChecked = true;
            for (HTREEITEM child = GetChildItem(parent); child != nullptr; child = GetNextSiblingItem(child)) {
                if (!GetCheck(child)) {
                    allChecked = false;
                    break;
                }
            }
            if (allChecked) {
                SetCheck(parent, TRUE);
                ReportCheck(parent);
            }
        }
        check = GetCheck(parent) != 0;
    }
}

// --- mouse and keys ----------------------------------------------------------

int CCustomTreeChildCtrl::Column0TextWidth(HTREEITEM item)
{
    // Only column 0's part of the row text is measured, in the tree's font.
    std::wstring label = RowTextPart(GetItemText(item), 0);
    CClientDC dc(this);
    CGdiSelection font(dc, GetFont());
    return dc.GetTextExtent(label.c_str(), static_cast<int>(label.size())).cx;
}

bool CCustomTreeChildCtrl::HitsActivePart(POINT point)
{
    UINT flags = 0;
    HTREEITEM item = HitTest(point, &flags);
    // The icon, button and check box count wherever they lie.
    if ((flags & (TVHT_ONITEMICON | TVHT_ONITEMBUTTON | TVHT_ONITEMSTATEICON)) != 0)
        return true;
    RECT label = {};
    // With no item the rectangle stays all zero, and no point lies inside it.
    if (item != nullptr)
        GetItemRect(item, &label, TRUE);
    if ((GetStyle() & TVS_FULLROWSELECT) != 0) {
        RECT client;
        GetClientRect(&client);
        // With full-row select, anything from the label's left edge to the client's right edge
        // counts, so the other columns do too.
        return Inside(point, label.left, label.top, client.right, label.bottom);
    }
    if ((flags & TVHT_ONITEMLABEL) == 0 || item == nullptr)
        return false;
    if (!Inside(point, label.left, label.top, m_col0Width, label.bottom))
        return false;
    // Example: label.left 40 and a text 50 wide give active x from 40 up to 96, as long as that is
    // left of m_col0Width.
    return Inside(point, label.left, label.top, label.left + Column0TextWidth(item) + 6, label.bottom);
}

bool CCustomTreeChildCtrl::EndsBelowClientArea(HTREEITEM item) const
{
    RECT line = {};
    RECT client = {};
    GetItemRect(item, &line, FALSE);
    GetClientRect(&client);
    return line.bottom > client.bottom;
}

LRESULT CCustomTreeChildCtrl::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    POINT point = PointOf(lParam);
    // A click off the active parts only takes the focus; the selection stays.
    if (!HitsActivePart(point)) {
        SetFocus();
        return 0;
    }
    UINT flags = 0;
    HTREEITEM item = HitTest(point, &flags);
    if (item == nullptr)
        return 0;
    if (EndsBelowClientArea(item)) {
        // A row cut off by the bottom edge first comes into view; the click
        // changes nothing else.
        Invalidate(FALSE);
        EnsureVisible(item);
        SelectItem(item);
        return 0;
    }
    if ((flags & TVHT_ONITEMSTATEICON) != 0) {
        // The standard handling never gets this click, so the box changes only once.
        SetCheckRecursive(item, !GetCheck(item));
        return 0;
    }
    if ((flags & (TVHT_ONITEMLABEL | TVHT_ONITEMBUTTON)) != 0) {
        // The row is selected first, then the standard handling runs (for example, opening or
        // closing on the button).
        SelectItem(item);
        return CTreeCtrl::WindowProc(WM_LBUTTONDOWN, wParam, lParam);
    }
    // A click on the icon alone changes nothing.
    return 0;
}

LRESULT CCustomTreeChildCtrl::OnLButtonDblClk(WPARAM wParam, LPARAM lParam)
{
    POINT point = PointOf(lParam);
    if (!HitsActivePart(point)) {
        SetFocus();
        return 0;
    }
    UINT flags = 0;
    HTREEITEM item = HitTest(point, &flags);
    if (item == nullptr)
        return 0;
    if (EndsBelowClientArea(item)) {
        Invalidate(FALSE);
        // A cut-off row's double click changes no check; the standard handling still gets it.
        return CTreeCtrl::WindowProc(WM_LBUTTONDBLCLK, wParam, lParam);
    }
    if ((flags & TVHT_ONITEMLABEL) != 0) {
        // A leaf's text toggles its box; a parent's text only opens or closes it
        // (the standard handling).
        if (GetChildItem(item) == nullptr)
            SetCheckRecursive(item, !GetCheck(item));
        return CTreeCtrl::WindowProc(WM_LBUTTONDBLCLK, wParam, lParam);
    }
    if ((flags & TVHT_ONITEMSTATEICON) != 0) {
        SetCheckRecursive(item, !GetCheck(item));
        return 0;
    }
    if ((flags & TVHT_ONITEMBUTTON) != 0)
        return CTreeCtrl::WindowProc(WM_LBUTTONDBLCLK, wParam, lParam);
    return 0;
}

LRESULT CCustomTreeChildCtrl::OnKeyDown(WPARAM wParam, LPARAM lParam)
{
    // Every key repaints the whole picture, whatever it changes.
    Invalidate(FALSE);
    if (wParam != VK_SPACE)
        return CTreeCtrl::WindowProc(WM_KEYDOWN, wParam, lParam);
    // The space key works like a click on the caret row's box; the standard
    // handling never sees it, so the box is not toggled a second time.
    if (HTREEITEM caret = GetSelectedItem())
        SetCheckRecursive(caret, !GetCheck(caret));
    return 0;
}

// --- painting ----------------------------------------------------------------

void CCustomTreeChildCtrl::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    CDC surface;
    if (!surface.CreateCompatibleDC(dc))
        return;
    CBitmap picture;
    if (!picture.CreateCompatibleBitmap(dc, client.right - client.left, client.bottom - client.top))
        return;
    CGdiSelection selectPicture(surface, picture);
    PaintRows(&surface);
    // The finished picture is copied in one block, so the screen never shows a half-drawn state.
    dc.BitBlt(0, 0, client.right, client.bottom, surface, 0, 0, SRCCOPY);
}

LRESULT CCustomTreeChildCtrl::SendDrawRequest(DWORD stage, HDC surface, const RECT& rect, HTREEITEM item,
                                              COLORREF text, COLORREF textBackground, UINT itemState)
{
    // The request is built here by hand because the tree's own painting never runs. It goes to the
    // parent window as WM_NOTIFY with the tree's id and the item's data.
    NMTVCUSTOMDRAW request = {};
    request.nmcd.hdr.hwndFrom = m_hWnd;
    request.nmcd.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    request.nmcd.hdr.code = NM_CUSTOMDRAW;
    request.nmcd.dwDrawStage = stage;
    request.nmcd.hdc = surface;
    request.nmcd.rc = rect;
    request.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(item);
    request.nmcd.uItemState = itemState;
    request.nmcd.lItemlParam = item != nullptr ? static_cast<LPARAM>(GetItemData(item)) : 0;
    request.clrText = text;
    request.clrTextBk = textBackground;
    // iLevel counts ancestors: 0 for a root, 2 for a grandchild.
    for (HTREEITEM parent = item != nullptr ? GetParentItem(item) : nullptr; parent != nullptr;
         parent = GetParentItem(parent))
        ++request.iLevel;
    return ::SendMessageW(::GetParent(m_hWnd), WM_NOTIFY, request.nmcd.hdr.idFrom, reinterpret_cast<LPARAM>(&request));
}

void CCustomTreeChildCtrl::PaintRows(CDC* surface)
{
    RECT client;
    GetClientRect(&client);
    // The answer to this request decides whether any per-row requests follow.
    LRESULT answer = SendDrawRequest(CDDS_PREPAINT, *surface, client, nullptr, 0, 0, 0);

    const bool enabled = IsWindowEnabled() != FALSE;
    // A disabled tree is filled with the button face colour.
    const COLORREF background = enabled ? surface->GetBkColor() : GetSysColor(COLOR_BTNFACE);
    surface->FillSolidRect(client, background);
    CGdiSelection selectFont(*surface, GetFont());

    const SIZE image = FirstImageSize(GetImageList(TVSIL_NORMAL));
    const SIZE stateImage = FirstImageSize(GetImageList(TVSIL_STATE));
    const DWORD style = GetStyle();
    const bool focus = ::GetFocus() == m_hWnd;

    for (HTREEITEM item = GetFirstVisibleItem(); item != nullptr; item = GetNextVisibleItem(item)) {
        // The rows come top to bottom, every expanded one however far below the
        // client area: from the first that starts below it on, nothing shows.
        RECT line = {};
        if (GetItemRect(item, &line, FALSE) && line.top >= client.bottom)
            break;
        // Transparent mode leaves the filled background under any text the owner draws.
        int oldMode = surface->SetBkMode(TRANSPARENT);
        const bool selected = (GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) != 0;
        COLORREF text;
        COLORREF textBackground = background;
        if (!enabled) {
            text = GetSysColor(COLOR_GRAYTEXT);
            if (selected)
                textBackground = GetSysColor(COLOR_BTNSHADOW);
        } else if (focus) {
            text = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
            if (selected)
                textBackground = GetSysColor(COLOR_HIGHLIGHT);
        } else {
            text = GetSysColor(COLOR_MENUTEXT);
            if (selected && (style & TVS_SHOWSELALWAYS) != 0)
                textBackground = GetSysColor(COLOR_INACTIVEBORDER);
        }
        // CDIS_FOCUS is set only for the selected row of a focused tree.
        UINT itemState = (selected ? CDIS_SELECTED : 0) | (selected && focus ? CDIS_FOCUS : 0);

        // The tree's own graphics stay inside column 0.
        surface->IntersectClipRect(line.left, line.top, line.left + m_col0Width, line.bottom);
        LRESULT rowAnswer = 0;
        if ((answer & CDRF_NOTIFYITEMDRAW) != 0)
            rowAnswer = SendDrawRequest(CDDS_ITEMPREPAINT, *surface, line, item, text, textBackground, itemState);
        DrawRowGraphics(surface, item, image, stateImage);
        surface->SelectClipRgn(nullptr);
        // A postpaint request is sent only when the prepaint answer asked for per-row requests and
        // the row's answer asked for postpaint.
        if ((answer & CDRF_NOTIFYITEMDRAW) != 0 && (rowAnswer & CDRF_NOTIFYPOSTPAINT) != 0)
            SendDrawRequest(CDDS_ITEMPOSTPAINT, *surface, line, item, text, textBackground, itemState);
        surface->SetBkMode(oldMode);
    }
}

// Where the parts left of the label lie is the tree view's own layout, which is
// not the same in every implementation (Wine's puts the icon right against the
// text). A click counts where the tree's hit test finds a part, so the icon and
// the check box are drawn there; the fixed offsets serve only where it finds
// none. Any y of the row gives the same parts, and the top one is inside the
// client area even for a row cut off by the bottom edge.
CCustomTreeChildCtrl::RowPartLefts CCustomTreeChildCtrl::FindRowPartLefts(HTREEITEM item, const RECT& label) const
{
    RowPartLefts parts;
    // The walk goes left one pixel at a time while the hit test still finds this row. Each part's
    // value is overwritten until the part's leftmost pixel remains, and it stops at the button or
    // the indent.
    for (int x = label.left - 1; x >= 0; --x) {
        UINT flags = 0;
        if (HitTest(POINT{x, label.top}, &flags) != item)
            break;
        if ((flags & TVHT_ONITEMICON) != 0)
            parts.icon = x;
        else if ((flags & TVHT_ONITEMSTATEICON) != 0)
            parts.checkBox = x;
        else if ((flags & (TVHT_ONITEMBUTTON | TVHT_ONITEMINDENT)) != 0)
            break;
    }
    return parts;
}

void CCustomTreeChildCtrl::DrawRowGraphics(CDC* surface, HTREEITEM item, SIZE image, SIZE stateImage)
{
    const DWORD style = GetStyle();
    RECT label;
    GetItemRect(item, &label, TRUE);
    const int yMid = label.top + (label.bottom - label.top) / 2;
    // The fallback start: 3 pixels left of the label.
    int x = label.left - 3;
    const UINT state = GetItemState(item, TVIS_STATEIMAGEMASK | TVIS_EXPANDED | TVIS_SELECTED);
    const RowPartLefts parts = FindRowPartLefts(item, label);

    if (HIMAGELIST images = GetImageList(TVSIL_NORMAL)) {
        // Fallback example: label.left 60 and an image 16 wide put the icon at 57 − 17 = 40.
        x = parts.icon >= 0 ? parts.icon : x - (image.cx + 1);
        int normal = 0;
        int selectedImage = 0;
        GetItemImage(item, &normal, &selectedImage);
        ImageList_Draw(images, (state & TVIS_SELECTED) != 0 ? selectedImage : normal, *surface, x,
                       yMid - image.cy / 2, ILD_TRANSPARENT);
    }
    if ((style & TVS_CHECKBOXES) != 0) {
        if (HIMAGELIST states = GetImageList(TVSIL_STATE)) {
            x = parts.checkBox >= 0 ? parts.checkBox : x - stateImage.cx;
            // The state image index sits in bits 12 to 15 of the item state.
            ImageList_Draw(states, static_cast<int>((state & TVIS_STATEIMAGEMASK) >> 12), *surface, x,
                           yMid - stateImage.cy / 2, ILD_TRANSPARENT);
        }
    }

    const HTREEITEM parent = GetParentItem(item);
    // xv is the x of the row's vertical line. Example: x 40 and an image 16 wide give 30.
    const int xv = x - image.cx / 2 - 2;
    if ((style & TVS_HASLINES) != 0) {
        const bool linesAtRoot = (style & TVS_LINESATROOT) != 0;
        if (parent != nullptr || linesAtRoot) {
            // Example: an image 16 wide gives ((8 + 1) >> 1) + 1 = 5 dots, at xv, xv+2 … xv+8.
            const int count = ((image.cx / 2 + 1) >> 1) + 1;
            for (int i = 0; i < count; ++i)
                surface->SetPixel(xv + 2 * i, yMid, kLineColour);
        }
        // The upper half joins a parent, or a previous root sibling when lines go to the root.
        if (parent != nullptr || (linesAtRoot && GetPrevSiblingItem(item) != nullptr)) {
            for (int y = label.top; y < yMid; y += 2)
                surface->SetPixel(xv, y, kLineColour);
        }
        // The lower half runs on only when a later sibling follows.
        if (GetNextSiblingItem(item) != nullptr) {
            for (int y = yMid; y < label.bottom; y += 2)
                surface->SetPixel(xv, y, kLineColour);
        }
        int xa = xv;
        for (HTREEITEM ancestor = parent; ancestor != nullptr; ancestor = GetParentItem(ancestor)) {
            // Each level is image.cx + 3 pixels further left (19 for 16-pixel images). A
            // full-height dotted line continues an ancestor's branch wherever that ancestor has a
            // later sibling.
            xa -= image.cx + 3;
            if (GetNextSiblingItem(ancestor) != nullptr) {
                for (int y = label.top; y < label.bottom; y += 2)
                    surface->SetPixel(xa, y, kLineColour);
            }
        }
    }
    if ((style & TVS_HASBUTTONS) != 0 && GetChildItem(item) != nullptr) {
        // x − image.cx/2 − 6 equals xv − 4, and yMid − 4 is its top, so the 9×9 button is centred
        // on the line's crossing.
        m_buttonImages.Draw(*surface, (state & TVIS_EXPANDED) != 0 ? 1 : 0, POINT{x - image.cx / 2 - 6, yMid - 4},
                            ILD_TRANSPARENT);
    }
}
