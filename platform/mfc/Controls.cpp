/*
 * Implements the control wrappers as thin sends of each control's own message through SendMessage,
 * casting handles and results to and from WPARAM, LPARAM and LRESULT. Every Create runs
 * AfxInitControlClasses first, so the common control classes and CMFCLinkCtrl's class are
 * registered before CWnd::Create asks for them by name. CTreeCtrl builds its item accessors on
 * GetItem and SetItem, using a TVITEMW whose mask names the wanted field plus TVIF_HANDLE. Its
 * navigation helpers all go through GetNextItem with a TVGN code.
 */
#include "platform/mfc/Controls.h"

#include "platform/mfc/LinkCtrl.h"

#include <mutex>
#include <vector>

void AfxInitControlClasses()
{
    // call_once limits registration to the first caller across threads. A concurrent caller waits
    // until it has finished, so no class is registered twice.
    static std::once_flag once;
    std::call_once(once, [] {
        INITCOMMONCONTROLSEX controls = {};
        controls.dwSize = sizeof(controls);
        // ICC_WIN95_CLASSES covers the progress, header and tree-view classes created below.
        controls.dwICC = ICC_WIN95_CLASSES;
        InitCommonControlsEx(&controls);
        CMFCLinkCtrl::RegisterWindowClass();
    });
}

// --- CStatic -----------------------------------------------------------------

BOOL CStatic::Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    AfxInitControlClasses();
    return CWnd::Create(L"STATIC", text, style, rect, parent, id);
}

HBITMAP CStatic::SetBitmap(HBITMAP bitmap)
{
    // STM_SETIMAGE returns the previously set bitmap, or null. The control shows a bitmap only
    // with the SS_BITMAP style.
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}

HBITMAP CStatic::GetBitmap() const
{
    return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP, 0));
}

// --- CButton -----------------------------------------------------------------

BOOL CButton::Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    AfxInitControlClasses();
    return CWnd::Create(L"BUTTON", text, style, rect, parent, id);
}

int CButton::GetCheck() const
{
    // BM_GETCHECK gives BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE, that is 0, 1 or 2.
    return static_cast<int>(SendMessage(BM_GETCHECK));
}

void CButton::SetCheck(int check)
{
    SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
}

// --- CProgressCtrl -----------------------------------------------------------

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    AfxInitControlClasses();
    return CWnd::Create(PROGRESS_CLASSW, nullptr, style, rect, parent, id);
}

void CProgressCtrl::SetRange(short lower, short upper)
{
    // MAKELPARAM packs lower into the low word and upper into the high word, so both bounds must
    // fit 16 bits. For example, 0 to 100 gives an lParam of 0x00640000.
    SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper));
}

int CProgressCtrl::SetPos(int position)
{
    // PBM_SETPOS returns the previous position.
    return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(position)));
}

int CProgressCtrl::GetPos() const
{
    return static_cast<int>(SendMessage(PBM_GETPOS));
}

// --- CScrollBar --------------------------------------------------------------

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    AfxInitControlClasses();
    return CWnd::Create(L"SCROLLBAR", nullptr, style, rect, parent, id);
}

BOOL CScrollBar::GetScrollInfo(SCROLLINFO* info, UINT mask) const
{
    // SB_CTL makes the scroll bar control itself the subject, rather than a bar attached to some
    // window.
    return CWnd::GetScrollInfo(SB_CTL, info, mask);
}

BOOL CScrollBar::SetScrollInfo(SCROLLINFO* info, BOOL redraw)
{
    // cbSize is filled here, so callers set only fMask and the fields. ::SetScrollInfo returns the
    // current position rather than success, hence the fixed TRUE.
    info->cbSize = sizeof(SCROLLINFO);
    ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw);
    return TRUE;
}

int CScrollBar::GetScrollPos() const
{
    return ::GetScrollPos(m_hWnd, SB_CTL);
}

int CScrollBar::SetScrollPos(int position, BOOL redraw)
{
    // Returns the previous position.
    return ::SetScrollPos(m_hWnd, SB_CTL, position, redraw);
}

// With SB_CTL the whole control window is shown or hidden.
void CScrollBar::ShowScrollBar(BOOL show)
{
    ::ShowScrollBar(m_hWnd, SB_CTL, show);
}

// --- CHeaderCtrl -------------------------------------------------------------

BOOL CHeaderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    AfxInitControlClasses();
    return CWnd::Create(WC_HEADERW, nullptr, style, rect, parent, id);
}

int CHeaderCtrl::GetItemCount() const
{
    // HDM_GETITEMCOUNT returns -1 on failure.
    return static_cast<int>(SendMessage(HDM_GETITEMCOUNT));
}

int CHeaderCtrl::InsertItem(int position, HDITEMW* item)
{
    // Returns the new item's index, or -1. A position past the end appends.
    return static_cast<int>(SendMessage(HDM_INSERTITEMW, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(item)));
}

BOOL CHeaderCtrl::GetItem(int position, HDITEMW* item) const
{
    return static_cast<BOOL>(SendMessage(HDM_GETITEMW, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(item)));
}

BOOL CHeaderCtrl::SetItem(int position, HDITEMW* item)
{
    return static_cast<BOOL>(SendMessage(HDM_SETITEMW, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(item)));
}

BOOL CHeaderCtrl::GetItemRect(int position, RECT* rect) const
{
    return static_cast<BOOL>(SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(rect)));
}

BOOL CHeaderCtrl::Layout(HDLAYOUT* layout)
{
    // HDM_LAYOUT fills the layout's WINDOWPOS with the size and place the header should take
    // inside the rectangle it points to.
    return static_cast<BOOL>(SendMessage(HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(layout)));
}

// --- CTreeCtrl ---------------------------------------------------------------

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    AfxInitControlClasses();
    return CWnd::Create(WC_TREEVIEWW, nullptr, style, rect, parent, id);
}

HTREEITEM CTreeCtrl::InsertItem(const TVINSERTSTRUCTW* insert)
{
    // Returns null on failure.
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(insert)));
}

HTREEITEM CTreeCtrl::InsertItem(const wchar_t* text, HTREEITEM parent, HTREEITEM after)
{
    TVINSERTSTRUCTW insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT;
    // A null text becomes an empty label, because the control reads through pszText.
    insert.item.pszText = const_cast<wchar_t*>(text != nullptr ? text : L"");
    return InsertItem(&insert);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item)
{
    return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)));
}

BOOL CTreeCtrl::DeleteAllItems()
{
    // Deleting TVI_ROOT removes every item.
    return DeleteItem(TVI_ROOT);
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code)
{
    // code is TVE_EXPAND, TVE_COLLAPSE, TVE_TOGGLE or similar. It goes in wParam and the item in
    // lParam, the reverse of GetItemState's order.
    return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM item)
{
    return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item)));
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item)
{
    // TVGN_CARET makes item the selection. A null item clears it.
    return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)));
}

BOOL CTreeCtrl::SelectSetFirstVisible(HTREEITEM item)
{
    // Scrolls the view so that item becomes the top row where possible.
    return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(item)));
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const
{
    // Returns null when no item fits the code, for example past the last sibling.
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

HTREEITEM CTreeCtrl::GetRootItem() const
{
    // TVGN_ROOT, TVGN_FIRSTVISIBLE and TVGN_CARET ignore the item, so null is passed.
    return GetNextItem(nullptr, TVGN_ROOT);
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const
{
    return GetNextItem(item, TVGN_CHILD);
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const
{
    return GetNextItem(item, TVGN_NEXT);
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const
{
    return GetNextItem(item, TVGN_PREVIOUS);
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const
{
    return GetNextItem(item, TVGN_PARENT);
}

HTREEITEM CTreeCtrl::GetFirstVisibleItem() const
{
    return GetNextItem(nullptr, TVGN_FIRSTVISIBLE);
}

HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM item) const
{
    return GetNextItem(item, TVGN_NEXTVISIBLE);
}

HTREEITEM CTreeCtrl::GetSelectedItem() const
{
    return GetNextItem(nullptr, TVGN_CARET);
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const
{
    TVITEMW tvi = {};
    tvi.mask = TVIF_CHILDREN | TVIF_HANDLE;
    tvi.hItem = item;
    if (!GetItem(&tvi))
        return FALSE;
    // cChildren is I_CHILDRENCALLBACK (-1) when the parent supplies it on demand, and that counts
    // as having children.
    return tvi.cChildren != 0;
}

UINT CTreeCtrl::GetCount() const
{
    return static_cast<UINT>(SendMessage(TVM_GETCOUNT));
}

BOOL CTreeCtrl::GetItem(TVITEMW* item) const
{
    return static_cast<BOOL>(SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)));
}

BOOL CTreeCtrl::SetItem(TVITEMW* item)
{
    return static_cast<BOOL>(SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item)));
}

std::wstring CTreeCtrl::GetItemText(HTREEITEM item) const
{
    // The control does not tell the length: grow the buffer until the text fits.
    for (size_t size = 256; size <= (1u << 20); size *= 4) {
        std::vector<wchar_t> buffer(size, L'\0');
        TVITEMW tvi = {};
        tvi.mask = TVIF_TEXT | TVIF_HANDLE;
        tvi.hItem = item;
        tvi.pszText = buffer.data();
        tvi.cchTextMax = static_cast<int>(size);
        if (!GetItem(&tvi))
            return std::wstring();
        // The control may point pszText at its own copy instead of filling the buffer, so the text
        // is read through tvi.pszText.
        std::wstring text(tvi.pszText != nullptr ? tvi.pszText : L"");
        // A label that reaches the last slot may have been cut. With size 256, only 254 characters
        // or fewer are accepted, and 255 triggers a retry with 1024.
        if (text.size() + 1 < size)
            return text;
    }
    // Text longer than the largest buffer comes back empty.
    return std::wstring();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, const wchar_t* text)
{
    TVITEMW tvi = {};
    tvi.mask = TVIF_TEXT | TVIF_HANDLE;
    tvi.hItem = item;
    tvi.pszText = const_cast<wchar_t*>(text != nullptr ? text : L"");
    return SetItem(&tvi);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const
{
    TVITEMW tvi = {};
    tvi.mask = TVIF_PARAM | TVIF_HANDLE;
    tvi.hItem = item;
    if (!GetItem(&tvi))
        return 0;
    // A failed read also returns 0, so it cannot be told apart from data that is 0.
    return static_cast<DWORD_PTR>(tvi.lParam);
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data)
{
    TVITEMW tvi = {};
    tvi.mask = TVIF_PARAM | TVIF_HANDLE;
    tvi.hItem = item;
    tvi.lParam = static_cast<LPARAM>(data);
    return SetItem(&tvi);
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const
{
    // The item goes in wParam and the mask in lParam. Only the bits in mask are meaningful in the
    // result.
    return static_cast<UINT>(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), mask));
}

BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask)
{
    TVITEMW tvi = {};
    tvi.mask = TVIF_STATE | TVIF_HANDLE;
    tvi.hItem = item;
    tvi.state = state;
    tvi.stateMask = mask;
    return SetItem(&tvi);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int* image, int* selectedImage) const
{
    TVITEMW tvi = {};
    tvi.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    tvi.hItem = item;
    if (!GetItem(&tvi))
        return FALSE;
    *image = tvi.iImage;
    *selectedImage = tvi.iSelectedImage;
    return TRUE;
}

BOOL CTreeCtrl::GetCheck(HTREEITEM item) const
{
    UINT state = GetItemState(item, TVIS_STATEIMAGEMASK);
    // Bits 12 to 15 hold the state image index. Checked (2) gives 1, unchecked (1) gives 0, and no
    // state image (0) gives -1, which is non-zero.
    return static_cast<BOOL>(static_cast<int>((state & TVIS_STATEIMAGEMASK) >> 12) - 1);
}

BOOL CTreeCtrl::SetCheck(HTREEITEM item, BOOL check)
{
    // INDEXTOSTATEIMAGEMASK(2) is 2 << 12 = 0x2000. The mask limits the change to the state image
    // bits.
    return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), TVIS_STATEIMAGEMASK);
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const
{
    // The message takes the item in the rectangle's place.
    *reinterpret_cast<HTREEITEM*>(rect) = item;
    // The message fails for an item that is not visible, for example under a collapsed parent. The
    // rectangle is then emptied so it never carries the handle bits back.
    if (!SendMessage(TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(rect))) {
        SetRectEmpty(rect);
        return FALSE;
    }
    return TRUE;
}

HTREEITEM CTreeCtrl::HitTest(POINT point, UINT* flags) const
{
    TVHITTESTINFO info = {};
    info.pt = point;
    // point is in client coordinates. With a null result, flags such as TVHT_NOWHERE tell where
    // the point fell.
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    if (flags != nullptr)
        *flags = info.flags;
    return item;
}

HIMAGELIST CTreeCtrl::GetImageList(int kind) const
{
    // kind is TVSIL_NORMAL or TVSIL_STATE.
    return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(kind)));
}

HIMAGELIST CTreeCtrl::SetImageList(HIMAGELIST list, int kind)
{
    // Returns the list previously set for kind.
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(list)));
}

UINT CTreeCtrl::GetIndent() const
{
    // The indent is in pixels, per level of the tree.
    return static_cast<UINT>(SendMessage(TVM_GETINDENT));
}

int CTreeCtrl::GetItemHeight() const
{
    return static_cast<int>(SendMessage(TVM_GETITEMHEIGHT));
}
