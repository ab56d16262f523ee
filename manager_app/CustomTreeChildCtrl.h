#pragma once
// The inner tree of the multi-column tree control. A standard tree view whose
// painting is its own: it paints off-screen and copies the result in one block,
// draws for each row only what belongs to column 0 (background, lines, button,
// check box, icon) and asks its owner, through NM_CUSTOMDRAW requests, to draw the
// row's cells. Only clicks on a row's working parts count, and a check change
// spreads to the row's descendants and ancestors, reporting every item it sets to
// the owner's check hook.
#include "platform/mfc/Controls.h"
#include "platform/mfc/Gdi.h"
#include "platform/mfc/ImageList.h"

class CColumnTreeCtrl;

class CCustomTreeChildCtrl : public CTreeCtrl {
public:
    CCustomTreeChildCtrl();
    ~CCustomTreeChildCtrl() override;

    // Sets the item's check and those of all its descendants, then brings its
    // ancestors in line; the owner's hook hears of every item set, in that order.
    void SetCheckRecursive(HTREEITEM item, bool check);
    // Whether a point lies on a row's check box, button, icon or column 0 text.
    bool HitsActivePart(POINT point);
    // Paints every row into `surface` (the whole client area).
    void PaintRows(CDC* surface);

    // Column 0's width as the header reports it; the owner sets it.
    int m_col0Width = 0;
    // The expand buttons: image 0 plus (collapsed), image 1 minus (expanded).
    CImageList m_buttonImages;
    // The control that contains this tree and hears the check hook; not owned.
    CColumnTreeCtrl* m_owner = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnPaint();
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDblClk(WPARAM wParam, LPARAM lParam);
    LRESULT OnKeyDown(WPARAM wParam, LPARAM lParam);
    void SetChildChecks(HTREEITEM item, bool check);
    void UpdateAncestorChecks(HTREEITEM item, bool check);
    void ReportCheck(HTREEITEM item);
    bool EndsBelowClientArea(HTREEITEM item) const;
    int Column0TextWidth(HTREEITEM item);
    LRESULT SendDrawRequest(DWORD stage, HDC surface, const RECT& rect, HTREEITEM item, COLORREF text,
                            COLORREF textBackground, UINT itemState);
    // The left edges of a row's icon and check box where the tree's hit test
    // finds them; -1 for a part it does not find.
    struct RowPartLefts {
        int icon = -1;
        int checkBox = -1;
    };
    RowPartLefts FindRowPartLefts(HTREEITEM item, const RECT& label) const;
    void DrawRowGraphics(CDC* surface, HTREEITEM item, SIZE image, SIZE stateImage);
};
