#pragma once
// A tree with columns: a header with resizable columns on top, the owner-drawn
// check tree below it, and a horizontal scroll bar at the bottom that shifts
// header and tree together. The control takes over an existing window (a static
// placeholder of a dialog, bound with DDX_Control) and makes its four children
// inside it. Each row's cells are the parts of its item text, one per column,
// each followed by a tab (see RowText.h); the control draws them when the inner
// tree asks, passes the children's notifications on to its own parent as its
// own, and calls the virtual check hook for every check the inner tree sets.
//
// Item operations go to the inner tree directly (m_childTree: insert, delete,
// expand, make visible, item data, text, check); the user of the control also
// adds the inner tree's extra styles there.
#include "manager_app/CustomTreeChildCtrl.h"
#include "manager_app/RowText.h"
#include "platform/mfc/Controls.h"

#include <vector>

class CColumnTreeCtrl : public CStatic {
public:
    static constexpr int kMaxColumns = 16;
    // Child window ids.
    static constexpr UINT kHeaderId = 1;
    static constexpr UINT kTreeId = 2;
    static constexpr UINT kScrollBarId = 3;
    static constexpr UINT kCornerHeaderId = 4;

    CColumnTreeCtrl();
    ~CColumnTreeCtrl() override;

    // The check hook: called by the inner tree, on the UI thread, after every check
    // that it sets (whether or not the value changed). Does nothing here.
    virtual void OnItemCheckChanged(HTREEITEM item);
    // Makes the four child windows inside the control's window, once.
    virtual void CreateChildren();

    // Appends a column (format HDF_LEFT, HDF_RIGHT or HDF_CENTER). Returns the
    // header's index of the new column, or -1 when the header refuses it or when
    // column is not the current number of columns or not below kMaxColumns.
    int InsertColumn(int column, const wchar_t* heading, int format, int width);
    // Replaces one cell of a row; the other cells keep their texts, missing ones
    // become empty.
    void SetColumnText(HTREEITEM item, int column, const wchar_t* text);
    // Replaces several cells of a row as SetColumnText would one after the
    // other, with one read of the row's text and a write only when it changes.
    void SetColumnTexts(HTREEITEM item, const std::vector<RowCell>& cells);
    // Inserts a row under `parent` after its last child, as InsertItem(label)
    // followed by SetItemData(data) and SetColumnTexts(cells) would leave it,
    // in one operation of the inner tree. Null when the tree refuses it.
    HTREEITEM InsertRow(HTREEITEM parent, const wchar_t* label, const std::vector<RowCell>& cells, DWORD_PTR data);
    // Reads the columns' widths from the header, then lays the children out.
    void RecalcColumns();
    // Places the children for the client size, the widths and the scroll position.
    void RecalcLayout();

    // For one scope, the inner tree neither lays itself out nor repaints for each
    // row inserted under an expanded parent (each would cost a walk of every
    // row); at the end of the scope it does both once, and the control lays
    // itself out again when the tree's vertical scroll bar came or went.
    class RedrawPause {
    public:
        explicit RedrawPause(CColumnTreeCtrl& control);
        ~RedrawPause();
        RedrawPause(const RedrawPause&) = delete;
        RedrawPause& operator=(const RedrawPause&) = delete;

    private:
        CColumnTreeCtrl& m_control;
        bool m_scrollBarShown;
    };

    CCustomTreeChildCtrl& GetTreeCtrl() { return m_childTree; }
    CHeaderCtrl& GetHeaderCtrl() { return m_header; }
    int GetColumnCount() const { return m_header.GetItemCount(); }

    // The inner tree, child window kTreeId.
    CCustomTreeChildCtrl m_childTree;

protected:
    void PreSubclassWindow() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The answers to the inner tree's draw requests; draws a row's cells.
    LRESULT DrawRowCells(NMTVCUSTOMDRAW* request);

    CScrollBar m_hScrollBar;
    CHeaderCtrl m_header;
    CHeaderCtrl m_cornerHeader;
    int m_headerHeight = 0;
    // 1 + the sum of the header's column widths.
    int m_totalWidth = 0;
    int m_scrollPos = 0;
    // The text indent of the cells of columns 1 and up: 9 with common controls
    // 6 or later, else 6; 0 until the children exist.
    int m_cellIndent = 0;
    // Each column's width as the header reports it, column 0 one pixel wider.
    int m_columnWidths[kMaxColumns] = {};
    int m_columnFormats[kMaxColumns] = {};

private:
    void OnPaint();
    void OnHScroll(UINT code, int trackPosition);
    void OnSettingChange();
    void OnEnable(BOOL enable);
    bool TreeShowsVerticalScrollBar() const;
    int MeasureHeaderHeight();
    LRESULT PassOn(WPARAM wParam, NMHDR* header);
};
