/*
 * Keeps each registered child control at fixed pixel offsets from two points that scale with the
 * client area. AddAnchor records those offsets once, from where the control stands when it is
 * called. ArrangeLayout applies them again on every WM_SIZE that is not a minimise. OnInitDialog
 * takes the window's size after the base initialisation as the smallest that WM_GETMINMAXINFO
 * allows, and WM_DESTROY empties the anchor list. AddAnchor returns FALSE until the dialog has a
 * window, so anchors are added from OnInitDialog on.
 */
#include "platform/mfc/ResizableDialog.h"

CResizableDialog::CResizableDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent)
{
}

CResizableDialog::~CResizableDialog() = default;

POINT CResizableDialog::AnchorPoint(ANCHOR anchor, const RECT& client)
{
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    // The coordinates are integer percent, truncated toward zero: in a client 300 pixels wide
    // starting at 0, cx 50 gives x 150 and cx 33 gives 99.
    return POINT{client.left + width * anchor.cx / 100, client.top + height * anchor.cy / 100};
}

BOOL CResizableDialog::AddAnchor(UINT id, ANCHOR topLeft, ANCHOR bottomRight)
{
    return AddAnchor(::GetDlgItem(m_hWnd, static_cast<int>(id)), topLeft, bottomRight);
}

BOOL CResizableDialog::AddAnchor(HWND control, ANCHOR topLeft, ANCHOR bottomRight)
{
    // Handles of other windows' children are refused, so only the dialog's own controls are moved.
    if (control == nullptr || m_hWnd == nullptr || ::GetParent(control) != m_hWnd)
        return FALSE;
    // Any negative coordinate, NOANCHOR included, makes both corners follow topLeft, so the
    // control keeps its size.
    if (bottomRight.cx < 0 || bottomRight.cy < 0)
        bottomRight = topLeft;

    RECT client;
    GetClientRect(&client);
    RECT rect;
    ::GetWindowRect(control, &rect);
    ScreenToClient(&rect);
    const POINT tl = AnchorPoint(topLeft, client);
    const POINT br = AnchorPoint(bottomRight, client);
    // The margins are each corner's offset from its anchor point as things stand now. A right edge
    // at 280 in a client 300 wide, anchored at cx 100, gives bottomRightMargin.x -20, so the
    // control stays 20 pixels from the right edge.
    Anchored anchored = {control, topLeft, bottomRight, POINT{rect.left - tl.x, rect.top - tl.y},
                         POINT{rect.right - br.x, rect.bottom - br.y}};

    // Anchoring a control again replaces its entry in place, so no control is listed twice.
    for (Anchored& existing : m_anchored) {
        if (existing.control == control) {
            existing = anchored;
            return TRUE;
        }
    }
    m_anchored.push_back(anchored);
    return TRUE;
}

void CResizableDialog::RemoveAllAnchors()
{
    m_anchored.clear();
}

void CResizableDialog::ArrangeLayout()
{
    if (m_hWnd == nullptr || m_anchored.empty())
        return;
    RECT client;
    GetClientRect(&client);
    for (const Anchored& anchored : m_anchored) {
        // Controls destroyed since they were anchored are skipped; their entries stay until
        // RemoveAllAnchors.
        if (!::IsWindow(anchored.control))
            continue;
        const POINT tl = AnchorPoint(anchored.topLeft, client);
        const POINT br = AnchorPoint(anchored.bottomRight, client);
        // Below the recorded layout, right can come before left. Width and height are then clamped
        // to zero instead of going negative.
        const int left = tl.x + anchored.topLeftMargin.x;
        const int top = tl.y + anchored.topLeftMargin.y;
        const int right = br.x + anchored.bottomRightMargin.x;
        const int bottom = br.y + anchored.bottomRightMargin.y;
        ::SetWindowPos(anchored.control, nullptr, left, top, right > left ? right - left : 0,
                       bottom > top ? bottom - top : 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    }
    // The dialog's own background where the controls stood before.
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

BOOL CResizableDialog::OnInitDialog()
{
    BOOL result = CDialog::OnInitDialog();
    RECT window;
    GetWindowRect(&window);
    // The size is in window pixels, not client pixels, as MINMAXINFO expects.
    m_minTrackSize = SIZE{window.right - window.left, window.bottom - window.top};
    return result;
}

LRESULT CResizableDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        // A minimised window has no client area to lay out in.
        if (wParam != SIZE_MINIMIZED)
            ArrangeLayout();
        break;
    case WM_GETMINMAXINFO:
        // The value is zero until OnInitDialog runs, so earlier messages keep the system's
        // minimum.
        if (m_minTrackSize.cx > 0) {
            MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = m_minTrackSize.cx;
            info->ptMinTrackSize.y = m_minTrackSize.cy;
            // Returning here skips the base class for this message, so nothing after it can change
            // the minimum.
            return 0;
        }
        break;
    case WM_DESTROY:
        // The list is emptied before its handles go stale; the base class still receives
        // WM_DESTROY below.
        RemoveAllAnchors();
        break;
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
