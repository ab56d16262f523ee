#pragma once
// The standard and common controls in the manner of MFC's control classes: each
// call is one send of the control's own message, so it works from any thread (a
// call from a worker waits until the window's thread has carried it out).
#include "platform/mfc/Wnd.h"

#include <commctrl.h>

#include <string>

// Registers the common control classes and the layer's own ones ("MfcLink") once
// per process. Creating a control or a dialog does it first.
void AfxInitControlClasses();

class CStatic : public CWnd {
public:
    BOOL Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
    HBITMAP SetBitmap(HBITMAP bitmap);
    HBITMAP GetBitmap() const;
};

class CButton : public CWnd {
public:
    BOOL Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetCheck() const;
    void SetCheck(int check);
};

class CProgressCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange(short lower, short upper);
    int SetPos(int position);
    int GetPos() const;
};

class CScrollBar : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL GetScrollInfo(SCROLLINFO* info, UINT mask = SIF_ALL) const;
    BOOL SetScrollInfo(SCROLLINFO* info, BOOL redraw = TRUE);
    int GetScrollPos() const;
    int SetScrollPos(int position, BOOL redraw = TRUE);
    void ShowScrollBar(BOOL show = TRUE);
};

class CHeaderCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetItemCount() const;
    int InsertItem(int position, HDITEMW* item);
    BOOL GetItem(int position, HDITEMW* item) const;
    BOOL SetItem(int position, HDITEMW* item);
    BOOL GetItemRect(int position, RECT* rect) const;
    BOOL Layout(HDLAYOUT* layout);
};

class CTreeCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    HTREEITEM InsertItem(const TVINSERTSTRUCTW* insert);
    HTREEITEM InsertItem(const wchar_t* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    BOOL Expand(HTREEITEM item, UINT code);
    BOOL EnsureVisible(HTREEITEM item);
    BOOL SelectItem(HTREEITEM item);
    BOOL SelectSetFirstVisible(HTREEITEM item);

    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetFirstVisibleItem() const;
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const;
    HTREEITEM GetSelectedItem() const;
    BOOL ItemHasChildren(HTREEITEM item) const;
    UINT GetCount() const;

    BOOL GetItem(TVITEMW* item) const;
    BOOL SetItem(TVITEMW* item);
    std::wstring GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, const wchar_t* text);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
    BOOL GetItemImage(HTREEITEM item, int* image, int* selectedImage) const;
    // The check box is the state image: 1 unchecked, 2 checked. Reading gives the
    // state image index minus 1, so any non-zero result counts as checked.
    BOOL GetCheck(HTREEITEM item) const;
    BOOL SetCheck(HTREEITEM item, BOOL check = TRUE);

    // textOnly: the label's rectangle; otherwise the row's full line.
    BOOL GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const;
    HTREEITEM HitTest(POINT point, UINT* flags = nullptr) const;
    HIMAGELIST GetImageList(int kind) const;
    HIMAGELIST SetImageList(HIMAGELIST list, int kind);
    UINT GetIndent() const;
    int GetItemHeight() const;
};
