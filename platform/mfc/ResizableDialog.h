#pragma once
// A dialog whose controls follow its size, in the manner of ResizableLib's
// CResizableDialog. Each anchored control gets two anchors, one for its top-left
// and one for its bottom-right corner; an anchor is a point given in percent of
// the client area's width and height. When the anchor is added, the distance of
// each corner from its anchor point is kept, and every later resize puts the
// corner at the same distance from where the anchor point is then: (0, 100)
// keeps a corner near the bottom-left, (100, 100) near the bottom-right, and a
// control anchored at (0, 0) and (100, 100) stretches with the dialog.
//
// The window cannot be made smaller than it was when the dialog was set up, so
// that the anchored controls never overlap or turn inside out.
#include "platform/mfc/Dialog.h"

#include <vector>

// A point of the client area in percent: (0, 0) top-left, (100, 100) bottom-right.
struct ANCHOR {
    int cx;
    int cy;
};
constexpr ANCHOR TOP_LEFT = {0, 0};
constexpr ANCHOR TOP_CENTER = {50, 0};
constexpr ANCHOR TOP_RIGHT = {100, 0};
constexpr ANCHOR MIDDLE_LEFT = {0, 50};
constexpr ANCHOR MIDDLE_CENTER = {50, 50};
constexpr ANCHOR MIDDLE_RIGHT = {100, 50};
constexpr ANCHOR BOTTOM_LEFT = {0, 100};
constexpr ANCHOR BOTTOM_CENTER = {50, 100};
constexpr ANCHOR BOTTOM_RIGHT = {100, 100};
// As the bottom-right anchor: the control keeps its size and follows its
// top-left anchor.
constexpr ANCHOR NOANCHOR = {-1, -1};

class CResizableDialog : public CDialog {
public:
    explicit CResizableDialog(UINT templateId, CWnd* parent = nullptr);
    ~CResizableDialog() override;

    // Anchors a control where it stands now. A control anchored again gets the
    // new anchors. False when the control is not a child of the dialog.
    BOOL AddAnchor(UINT id, ANCHOR topLeft, ANCHOR bottomRight = NOANCHOR);
    BOOL AddAnchor(HWND control, ANCHOR topLeft, ANCHOR bottomRight = NOANCHOR);
    void RemoveAllAnchors();
    // Moves every anchored control to where its anchors put it for the current
    // client size.
    void ArrangeLayout();

protected:
    // The base initialisation; the window's size at this point is its smallest.
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Anchored {
        HWND control;
        ANCHOR topLeft;
        ANCHOR bottomRight;
        // Distance of each corner from its anchor point, in client pixels.
        POINT topLeftMargin;
        POINT bottomRightMargin;
    };
    static POINT AnchorPoint(ANCHOR anchor, const RECT& client);

    std::vector<Anchored> m_anchored;
    SIZE m_minTrackSize = {0, 0};
};
