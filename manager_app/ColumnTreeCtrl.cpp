/*
 * Builds a multi-column tree on top of a static placeholder. It creates a tree view for the rows,
 * a header for the column headings, a corner header above the tree's vertical scroll bar and a
 * horizontal scroll bar, and places them itself. Each row keeps all its cells in one item text,
 * which ReplaceRowCells builds and SplitRowText takes apart. The tree's custom-draw notifications
 * are answered here to paint the grid lines and the cells. Column widths read from the header by
 * RecalcColumns feed both RecalcLayout and the drawing, and m_scrollPos shifts the header and tree
 * left together.
 */
#include "manager_app/ColumnTreeCtrl.h"

#include "manager_app/RowText.h"

#include <shlwapi.h>

#include <algorithm>
#include <vector>

namespace {

constexpr COLORREF kFrameColour = RGB(171, 173, 179);
// Spacing of the ruling that DrawRowCells draws below the last visible row.
constexpr int kRulingStep = 20;
// Pixels that one arrow click on the horizontal scroll bar moves the columns.
constexpr int kLineStep = 15;

// Asks the control to lay its children out again once the message that is
// being handled has ended.
UINT DeferredLayoutMessage()
{
    // Registered on the first call and kept in a static; the same name yields the same message
    // number within a session, so WindowProc can compare incoming messages against it.
    static const UINT message = RegisterWindowMessageW(L"TovrinColumnTreeDeferredLayout");
    return message;
}

// The common controls' major version, 0 when it cannot be told.
DWORD CommonControlsMajorVersion()
{
    // Only the version number is wanted, so the library is released again before returning.
    HMODULE library = LoadLibraryW(L"comctl32.dll");
    if (library == nullptr)
        return 0;
    DWORD major = 0;
    auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void*>(GetProcAddress(library, "DllGetVersion")));
    if (getVersion != nullptr) {
        DLLVERSIONINFO info = {};
        // DllGetVersion uses cbSize to know which structure it was given.
        info.cbSize = sizeof(info); // 20 bytes
        if (SUCCEEDED(getVersion(&info)))
            major = info.dwMajorVersion;
    }
    FreeLibrary(library);
    return major;
}

} // namespace

CColumnTreeCtrl::CColumnTreeCtrl() = default;

CColumnTreeCtrl::~CColumnTreeCtrl()
{
    // The children go after this body; they must not reach a half destroyed
    // control with their last notifications.
    ReleaseWindow();
}

void CColumnTreeCtrl::OnItemCheckChanged(HTREEITEM)
{
}

void CColumnTreeCtrl::PreSubclassWindow()
{
    CStatic::PreSubclassWindow();
    // Children are created when the placeholder is subclassed, so the template's client rectangle
    // and dialog font are already available.
    CreateChildren();
}

void CColumnTreeCtrl::CreateChildren()
{
    // Keeps a second call from creating a second set of children.
    if (m_childTree.m_hWnd != nullptr)
        return;
    RECT client;
    GetClientRect(&client);
    const RECT empty = {0, 0, 0, 0};
    // The tree starts with an empty rectangle; RecalcLayout, reached through RecalcColumns at the
    // end, gives every child its real place.
    m_childTree.Create(WS_CHILD | WS_VISIBLE | TVS_NOHSCROLL | TVS_NOTOOLTIPS, empty, this, kTreeId);
    m_header.Create(WS_CHILD | WS_VISIBLE | HDS_BUTTONS | HDS_FULLDRAG, client, this, kHeaderId);
    m_cornerHeader.Create(WS_CHILD, client, this, kCornerHeaderId);
    m_childTree.m_owner = this;
    m_hScrollBar.Create(WS_CHILD | SBS_HORZ | SBS_BOTTOMALIGN, client, this, kScrollBarId);

    // The tree's own default font cannot show every script; the placeholder has
    // the dialog's font, which the rows then share.
    if (HFONT dialogFont = GetFont())
        m_childTree.SetFont(dialogFont, FALSE);
    HFONT treeFont = m_childTree.GetFont();
    m_header.SetFont(treeFont, FALSE);
    m_cornerHeader.SetFont(treeFont, FALSE);

    // Gap before each cell's text after column 0: 9 pixels with common controls version 6 or
    // later, and 6 with older versions or when the version cannot be told (0).
    m_cellIndent = CommonControlsMajorVersion() >= 6 ? 9 : 6;
    // Measured after the header's font is set, because the height the header asks for follows its
    // font.
    m_headerHeight = MeasureHeaderHeight();
    m_scrollPos = 0;
    RecalcColumns();
}

int CColumnTreeCtrl::MeasureHeaderHeight()
{
    RECT client;
    GetClientRect(&client);
    // HDM_LAYOUT writes the header's preferred height into position; a failed layout gives a
    // height of 0.
    WINDOWPOS position = {};
    HDLAYOUT layout = {&client, &position};
    if (!m_header.Layout(&layout))
        return 0;
    return position.cy;
}

int CColumnTreeCtrl::InsertColumn(int column, const wchar_t* heading, int format, int width)
{
    // Formats are kept by position, so columns can only be appended.
    if (column < 0 || column >= kMaxColumns || column != m_header.GetItemCount())
        return -1;
    m_columnFormats[column] = format;

    HDITEMW item = {};
    item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
    item.cxy = width;
    // A null heading is shown as an empty one.
    item.pszText = const_cast<wchar_t*>(heading != nullptr ? heading : L"");
    item.fmt = format | HDF_STRING;
    int index = m_header.InsertItem(column, &item);

    // This holds after any successful insert, so the corner header gains one item for each column
    // added. Each such item is as wide as a vertical scroll bar plus 5 pixels.
    if (m_header.GetItemCount() >= 1) {
        HDITEMW corner = {};
        corner.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
        corner.cxy = GetSystemMetrics(SM_CXVSCROLL) + 5;
        corner.pszText = const_cast<wchar_t*>(L"");
        corner.fmt = format | HDF_STRING;
        m_cornerHeader.InsertItem(0, &corner);
    }
    // The widths have changed, so the totals and the layout are recomputed.
    RecalcColumns();
    return index;
}

void CColumnTreeCtrl::SetColumnText(HTREEITEM item, int column, const wchar_t* text)
{
    SetColumnTexts(item, {RowCell{column, text}});
}

void CColumnTreeCtrl::SetColumnTexts(HTREEITEM item, const std::vector<RowCell>& cells)
{
    // Two sends to the tree (read, write): callers on other threads must not set
    // cells of the same row at once.
    const std::wstring current = m_childTree.GetItemText(item);
    const std::wstring row = ReplaceRowCells(current, cells, m_header.GetItemCount());
    // The row text is rewritten only when a cell actually changed, so an unchanged row is not sent
    // to the tree again.
    if (row != current)
        m_childTree.SetItemText(item, row.c_str());
}

HTREEITEM CColumnTreeCtrl::InsertRow(HTREEITEM parent, const wchar_t* label, const std::vector<RowCell>& cells,
                                     DWORD_PTR data)
{
    // The label becomes cell 0 and the given cells are filled in before insertion, so the row
    // appears with all its texts at once.
    const std::wstring row = ReplaceRowCells(label != nullptr ? label : L"", cells, m_header.GetItemCount());
    TVINSERTSTRUCTW insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = const_cast<wchar_t*>(row.c_str());
    // data becomes the item's lParam, for the caller to read back later.
    insert.item.lParam = static_cast<LPARAM>(data);
    return m_childTree.InsertItem(&insert);
}

// Records whether the vertical bar was shown, so the destructor can tell whether the row changes
// made during the pause brought the bar in or took it away.
CColumnTreeCtrl::RedrawPause::RedrawPause(CColumnTreeCtrl& control)
    : m_control(control), m_scrollBarShown(control.TreeShowsVerticalScrollBar())
{
    m_control.m_childTree.SendMessage(WM_SETREDRAW, FALSE, 0);
}

CColumnTreeCtrl::RedrawPause::~RedrawPause()
{
    m_control.m_childTree.SendMessage(WM_SETREDRAW, TRUE, 0);
    // Turning redraw back on does not by itself repaint, so the tree is invalidated; FALSE skips
    // erasing the background.
    m_control.m_childTree.Invalidate(FALSE);
    // Layout is redone only when the bar's presence changed, because the header width and the
    // corner header depend on it.
    if (m_control.TreeShowsVerticalScrollBar() != m_scrollBarShown)
        m_control.RecalcLayout();
}

void CColumnTreeCtrl::RecalcColumns()
{
    // Starts at 1 for the frame line; columns 100 and 50 wide give a total of 151.
    m_totalWidth = 1;
    int count = std::min(m_header.GetItemCount(), kMaxColumns);
    for (int i = 0; i < count; ++i) {
        HDITEMW item = {};
        item.mask = HDI_WIDTH;
        // A column the header cannot report keeps its previous width entry and adds nothing to the
        // total.
        if (!m_header.GetItem(i, &item))
            continue;
        m_columnWidths[i] = item.cxy;
        m_totalWidth += item.cxy;
        if (i == 0) {
            m_childTree.m_col0Width = item.cxy;
            // The tree is told the exact column-0 width, while m_columnWidths[0] gets one pixel
            // more. With 100 reported, the stored width is 101, and the painting adds up the
            // stored widths for grid lines and cell positions.
            m_columnWidths[0] = item.cxy + 1;
        }
    }
    RecalcLayout();
}

bool CColumnTreeCtrl::TreeShowsVerticalScrollBar() const
{
    // A tree view that hides its bar keeps the bar's range, so the range alone
    // does not tell; the style bit goes with the bar.
    if ((m_childTree.GetStyle() & WS_VSCROLL) == 0)
        return false;
    int minimum = 0;
    int maximum = 0;
    if (!::GetScrollRange(m_childTree.m_hWnd, SB_VERT, &minimum, &maximum))
        return false;
    // Equal ends leave nothing to scroll, so the bar counts as not shown.
    return minimum != maximum;
}

void CColumnTreeCtrl::RecalcLayout()
{
    if (m_childTree.m_hWnd == nullptr)
        return;
    RECT client;
    GetClientRect(&client);
    const int cx = client.right - client.left;
    const int cy = client.bottom - client.top;
    const int cyH = GetSystemMetrics(SM_CYHSCROLL);
    const int cxV = GetSystemMetrics(SM_CXVSCROLL);

    const bool vs = TreeShowsVerticalScrollBar();
    const int vw = vs ? cxV : 0;

    const int total = m_totalWidth + vw;
    // Clamps the position so no gap opens past the last column. A total of 151 plus a 17-pixel bar
    // in a 120-wide control allows at most 48; when everything fits, the position falls to 0.
    if (m_scrollPos > total - cx)
        m_scrollPos = total - cx;
    if (m_scrollPos < 0)
        m_scrollPos = 0;

    SCROLLINFO info = {};
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = total;
    info.nPage = static_cast<UINT>(std::max(cx, 0));
    info.nPos = m_scrollPos;
    m_hScrollBar.SetScrollInfo(&info, TRUE);

    int offset = 0;
    int width = cx;
    if (cx < total) {
        // Read back from the bar, so the header and tree follow the position the bar actually
        // shows.
        offset = m_hScrollBar.GetScrollPos();
        // The header and tree grow by the offset and move left by it, so their right ends stay at
        // the control's right edge: 1 - offset + (cx + offset - 2) = cx - 1.
        width = cx + offset;
    }
    // The bar appears only when the content is wider than the control and the height has room for
    // both the header and the bar.
    const bool showH = cx < total && cy >= m_headerHeight + cyH;
    m_hScrollBar.ShowWindow(showH ? SW_SHOW : SW_HIDE);

    // The header stops at cx - vw - 1, which is exactly where the corner header begins above the
    // vertical bar.
    m_header.MoveWindow(1 - offset, 1, std::max(width - vw - 2, 0), m_headerHeight, TRUE);
    m_cornerHeader.MoveWindow(cx - cxV - 1, 1, cxV, m_headerHeight, TRUE);
    // The tree's height is what remains after the header, the horizontal bar when it is shown, and
    // the two frame pixels.
    m_childTree.MoveWindow(1 - offset, m_headerHeight + 1, std::max(width - 2, 0),
                           std::max(cy - (showH ? cyH : 0) - m_headerHeight - 2, 0), TRUE);
    m_hScrollBar.MoveWindow(1, cy - cyH - 1, std::max(cx - vw, 0), cyH, TRUE);
    m_cornerHeader.ShowWindow(vs ? SW_SHOW : SW_HIDE);

    // Repaints at once so the frame and the corner match the new layout.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

LRESULT CColumnTreeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        // Erasing is left undone; OnPaint draws the frame and the corner, and the children cover
        // the inside.
        return FALSE;
    case WM_SIZE: {
        // The base handles the size change first, so the layout uses the new client size.
        LRESULT result = CStatic::WindowProc(message, wParam, lParam);
        RecalcLayout();
        return result;
    }
    case WM_HSCROLL:
        // Only the control's own horizontal bar is handled here; other WM_HSCROLL messages go to
        // the base.
        if (reinterpret_cast<HWND>(lParam) == m_hScrollBar.m_hWnd) {
            OnHScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
            return 0;
        }
        break;
    case WM_SETTINGCHANGE:
        OnSettingChange();
        return 0;
    case WM_ENABLE:
        OnEnable(static_cast<BOOL>(wParam));
        return 0;
    case WM_SETFOCUS:
        // The control is a frame around its children: the focus it is given
        // (by the dialog manager, as the first tab stop) belongs to the rows.
        if (m_childTree.m_hWnd != nullptr) {
            m_childTree.SetFocus();
            return 0;
        }
        break;
    default:
        if (message == DeferredLayoutMessage()) {
            RecalcLayout();
            return 0;
        }
        break;
    }
    return CStatic::WindowProc(message, wParam, lParam);
}

void CColumnTreeCtrl::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    dc.FrameRect(client, kFrameColour);
    if (TreeShowsVerticalScrollBar()) {
        // The corner where the two scroll bars meet.
        RECT corner = {client.right - GetSystemMetrics(SM_CXVSCROLL) - 1,
                       client.bottom - GetSystemMetrics(SM_CYHSCROLL) - 1, client.right - 2, client.bottom - 2};
        dc.FillSolidRect(corner, GetSysColor(COLOR_BTNFACE));
    }
}

void CColumnTreeCtrl::OnHScroll(UINT code, int trackPosition)
{
    RECT client;
    GetClientRect(&client);
    const int cx = client.right - client.left;
    const int vw = TreeShowsVerticalScrollBar() ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    // Right-most position: how far the columns plus any vertical bar reach past the client width,
    // or 0 when everything fits.
    const int maximum = std::max(m_totalWidth + vw - cx, 0);

    int position = m_scrollPos;
    switch (code) {
    case SB_LINELEFT:
        position -= kLineStep;
        break;
    case SB_LINERIGHT:
        position += kLineStep;
        break;
    case SB_PAGELEFT:
        // A page step is one client width.
        position -= cx;
        break;
    case SB_PAGERIGHT:
        position += cx;
        break;
    case SB_THUMBTRACK:
        // Only SB_THUMBTRACK follows the thumb; SB_THUMBPOSITION, SB_ENDSCROLL and other codes
        // fall to the default case and leave the position unchanged.
        position = trackPosition;
        break;
    case SB_LEFT:
        position = 0;
        break;
    case SB_RIGHT:
        position = maximum;
        break;
    default:
        break;
    }
    // Line and page steps can overshoot: with a maximum of 48 and a position of 40, a line right
    // gives 55, which is kept as 48.
    position = std::max(0, std::min(position, maximum));
    if (position != m_scrollPos) {
        m_scrollPos = position;
        RecalcLayout();
    }
}

void CColumnTreeCtrl::OnSettingChange()
{
    // Children are not top-level windows and do not receive setting changes themselves, so each
    // one is told here.
    m_childTree.SendMessage(WM_SETTINGCHANGE, 0, 0);
    m_hScrollBar.SendMessage(WM_SETTINGCHANGE, 0, 0);
    m_header.SendMessage(WM_SETTINGCHANGE, 0, 0);
    m_cornerHeader.SendMessage(WM_SETTINGCHANGE, 0, 0);
    // From now on the headers use the stock GUI font instead of the tree's font given in
    // CreateChildren, so their height is measured again before the layout.
    HFONT guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    m_header.SetFont(guiFont);
    m_cornerHeader.SetFont(guiFont);
    m_headerHeight = MeasureHeaderHeight();
    RecalcLayout();
}

void CColumnTreeCtrl::OnEnable(BOOL enable)
{
    m_header.EnableWindow(enable);
    m_cornerHeader.EnableWindow(enable);
    m_childTree.EnableWindow(enable);
    m_hScrollBar.EnableWindow(enable);
}

LRESULT CColumnTreeCtrl::PassOn(WPARAM wParam, NMHDR* header)
{
    // The sender is saved so the notification header can be put back as the child sent it once the
    // parent has answered.
    const HWND sender = header->hwndFrom;
    const UINT_PTR senderId = header->idFrom;
    // The parent sees the notification as coming from this control and its own id, as if it came
    // from any control on its template.
    header->hwndFrom = m_hWnd;
    header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    LRESULT result = ::SendMessageW(::GetParent(m_hWnd), WM_NOTIFY, wParam, reinterpret_cast<LPARAM>(header));
    header->hwndFrom = sender;
    header->idFrom = senderId;
    return result;
}

BOOL CColumnTreeCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    if (header == nullptr)
        return FALSE;
    const bool fromTree = m_childTree.m_hWnd != nullptr && header->hwndFrom == m_childTree.m_hWnd;
    const bool fromHeader = m_header.m_hWnd != nullptr && header->hwndFrom == m_header.m_hWnd;

    // Custom draw is answered here and never passed on, so the parent does not see NM_CUSTOMDRAW
    // from the tree.
    if (fromTree && header->code == NM_CUSTOMDRAW) {
        *result = DrawRowCells(reinterpret_cast<NMTVCUSTOMDRAW*>(lParam));
        return TRUE;
    }
    // A header item change, such as dragging a divider, is handled here and not passed on.
    if (fromHeader && (header->code == HDN_ITEMCHANGEDW || header->code == HDN_ITEMCHANGEDA)) {
        RecalcColumns();
        m_childTree.Invalidate();
        *result = 0;
        return TRUE;
    }
    if (fromTree && (header->code == TVN_ITEMEXPANDINGW || header->code == TVN_ITEMEXPANDINGA))
        Invalidate();
    else if (fromTree && (header->code == TVN_ITEMEXPANDEDW || header->code == TVN_ITEMEXPANDEDA)) {
        // The vertical scroll bar may have come or gone. A tree view may tell of
        // a collapse before it updates its bar, so look again afterwards too.
        RecalcLayout();
        PostMessage(DeferredLayoutMessage());
    }
    *result = PassOn(wParam, header);
    return TRUE;
}

LRESULT CColumnTreeCtrl::DrawRowCells(NMTVCUSTOMDRAW* request)
{
    switch (request->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        // Asks for per-item notices and then post-paint notices, so the tree draws each item as
        // usual and the cells are drawn over it at CDDS_ITEMPOSTPAINT.
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPOSTPAINT:
        break;
    default:
        return 0;
    }

    const RECT line = request->nmcd.rc;
    if (IsRectEmpty(&line))
        return CDRF_DODEFAULT;
    HDC dc = request->nmcd.hdc;
    HTREEITEM item = reinterpret_cast<HTREEITEM>(request->nmcd.dwItemSpec);
    RECT label;
    m_childTree.GetItemRect(item, &label, TRUE);
    const COLORREF textBackground = request->clrTextBk;
    const COLORREF text = request->clrText;
    const bool enabled = IsWindowEnabled() != FALSE;
    // The label highlight below is filled only when the text background differs from this colour:
    // the window colour when enabled, the button face when disabled.
    const COLORREF windowColour = GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE);
    const int count = std::min(m_header.GetItemCount(), kMaxColumns);
    const bool fullRowSelect = (m_childTree.GetStyle() & TVS_FULLROWSELECT) != 0;
    RECT client;
    GetClientRect(&client);

    // 1. Horizontal grid lines: each row's bottom edge, and below the last row a
    // ruling every 20 pixels down to the bottom. Only the last row rules on: from
    // every row, rows of any height but 20 would draw lines through the rows
    // below them and pack the space under the last one with lines.
    RECT edge = line;
    DrawEdge(dc, &edge, BDR_SUNKENINNER, BF_BOTTOM);
    if (m_childTree.GetNextVisibleItem(item) == nullptr) {
        // For a last row with its top at 40 in a 100-high client, the rulings are rectangles with
        // bottoms at 60 and 80, stopping before 100.
        for (int y = line.top + kRulingStep; y < client.bottom; y += kRulingStep) {
            RECT ruling = {line.left, line.top, line.right, y};
            DrawEdge(dc, &ruling, BDR_SUNKENINNER, BF_BOTTOM);
        }
    }

    // 2. Vertical grid lines at the columns' right ends.
    int s = 0;
    for (int i = 0; i < count; ++i) {
        s += m_columnWidths[i];
        // s adds up the stored widths: widths 101 and 50 give rectangles ending at 100 and 150,
        // and the line is drawn at each rectangle's right edge.
        RECT column = {line.left, line.top, s - 1, client.bottom};
        DrawEdge(dc, &column, BDR_SUNKENINNER, BF_RIGHT);
    }

    // 3. Column 0's label highlight, always short of the column's edge.
    const std::wstring rowText = m_childTree.GetItemText(item);
    // The one item text is split into cells; parts[0] is the label of column 0.
    const std::vector<std::wstring> parts = SplitRowText(rowText);
    const std::wstring label0 = parts.empty() ? std::wstring() : parts[0];
    RECT measured = {0, 0, 0, 0};
    DrawTextW(dc, label0.c_str(), static_cast<int>(label0.size()), &measured, DT_CALCRECT | DT_NOPREFIX);
    const int textWidth = measured.right - measured.left;
    // A label starting at 20 with text 60 wide ends at 84; with column 0 stored as 101, it can
    // never end past 97.
    label.right = std::min<LONG>(label.left + textWidth + 4, m_columnWidths[0] - 4);
    if (label.right - label.left >= 0 && textBackground != windowColour) {
        // With full-row select, the fill reaches the last column's grid line instead of the
        // label's end.
        RECT fill = {label.left, label.top, fullRowSelect ? s - 1 : label.right, label.bottom};
        HBRUSH brush = CreateSolidBrush(textBackground);
        if (brush != nullptr) {
            FillRect(dc, &fill, brush);
            DeleteObject(brush);
        }
    }

    // 4. Column 0's text.
    const UINT cellFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    SetTextColor(dc, text);
    RECT textRect = {label.left + 2, label.top + 1, label.right - 2, label.bottom - 1};
    DrawTextW(dc, label0.c_str(), static_cast<int>(label0.size()), &textRect, cellFormat | DT_LEFT);

    // 5. The other columns.
    SetBkMode(dc, TRANSPARENT);
    // The other columns use the menu text colour, except when the control is disabled or uses
    // full-row select, where the item's text colour stays.
    if (enabled && !fullRowSelect)
        SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    int x = m_columnWidths[0];
    for (int i = 1; i < count; ++i) {
        // A row with fewer parts than columns leaves the remaining cells blank.
        if (static_cast<size_t>(i) < parts.size()) {
            // A cell starts after the previous columns, indented by m_cellIndent, and stops 3
            // pixels before its column's end. With x at 101, an indent of 9 and a width of 50, it
            // spans 111 to 148.
            RECT cell = {x + 1 + m_cellIndent, label.top + 1, x + m_columnWidths[i] - 3, label.bottom - 1};
            // A cell with a negative edge or no width is not drawn.
            if (cell.left >= 0 && cell.right >= 0 && cell.left < cell.right) {
                UINT align = (m_columnFormats[i] & HDF_RIGHT) != 0    ? DT_RIGHT
                             : (m_columnFormats[i] & HDF_CENTER) != 0 ? DT_CENTER
                                                                      : DT_LEFT;
                const std::wstring& cellText = parts[static_cast<size_t>(i)];
                DrawTextW(dc, cellText.c_str(), static_cast<int>(cellText.size()), &cell, cellFormat | align);
            }
        }
        x += m_columnWidths[i];
    }
    return CDRF_DODEFAULT;
}
