#pragma once
// Dialogs in the manner of MFC's CDialog and CDialogEx, built on dialog templates
// of AfxGetResourceHandle. DoModal runs the system's modal dialog loop
// (DialogBoxParamW); Create makes a modeless one. Once the system has built the
// window and its controls, the object takes the window over like any CWnd, runs
// the template's initialisation data (ExecuteDlgInit) and OnInitDialog, whose base
// binds the controls through DoDataExchange. OK and Cancel arrive as OnOK and
// OnCancel (the Enter and Escape keys and the close box among them).
#include "platform/mfc/Wnd.h"

class CDialog;

// What DoDataExchange is given: the direction and the dialog.
class CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate;
    CDialog* m_pDlgWnd;
    // False once a binding has failed; UpdateData reports it.
    bool m_ok = true;
};

// Binds `control` to the dialog's item `id` the first time: the control object
// takes the template's window over (its PreSubclassWindow runs then).
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog modally; the value given to EndDialog, or -1 when the
    // dialog could not be made.
    virtual INT_PTR DoModal();
    // Makes the dialog modeless (shown when its template says WS_VISIBLE).
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(int result);
    // Runs DoDataExchange in the given direction; false when a binding failed.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    UINT m_nIDHelp = 0;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    // Sends the template's initialisation data (resource type 240 under the
    // template's id) to its controls; true when there was none or all went.
    BOOL ExecuteDlgInit(UINT templateId);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND OwnerWindow() const;
    bool m_modal = false;
};

// MFC's extended dialog; nothing of what it adds is needed beyond the base.
class CDialogEx : public CDialog {
public:
    explicit CDialogEx(UINT templateId, CWnd* parent = nullptr) : CDialog(templateId, parent) {}
};
