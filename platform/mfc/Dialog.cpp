/*
 * Implements modal and modeless dialogs on system dialog templates. DoModal and Create both pass
 * the object as the creation parameter to DialogProc, which takes the window over at WM_INITDIALOG
 * and calls OnInitDialog. The base OnInitDialog runs ExecuteDlgInit and then UpdateData(FALSE),
 * whose DoDataExchange binds controls through DDX_Control. OnCommand turns IDOK and IDCANCEL
 * clicks into OnOK and OnCancel. EndDialog chooses ::EndDialog or DestroyWindow by m_modal, which
 * DoModal keeps true only while its loop runs.
 */
#include "platform/mfc/Dialog.h"

#include "platform/mfc/Controls.h"
#include "platform/mfc/ResourceHandle.h"
#include "platform/mfc/WinApp.h"

#include <cstring>

namespace {
// The resource type of a dialog's initialisation data.
const wchar_t* const kDialogInitType = MAKEINTRESOURCEW(240);
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control)
{
    // A bound control keeps its window, so repeated UpdateData calls bind it once and do not fail.
    if (control.m_hWnd != nullptr)
        return;
    HWND item = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, id);
    // A missing item or a failed takeover marks the exchange failed, but later bindings still run.
    if (item == nullptr || !control.SubclassWindow(item))
        pDX->m_ok = false;
}

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent)
{
}

CDialog::~CDialog()
{
    // A modeless dialog goes with its object; a modal one is gone already.
    if (m_hWnd != nullptr) {
        HWND window = UnsubclassWindow();
        ::DestroyWindow(window);
    }
}

HWND CDialog::OwnerWindow() const
{
    // An explicit parent always wins; if its m_hWnd is null the dialog gets no owner.
    if (m_pParentWnd != nullptr)
        return m_pParentWnd->m_hWnd;
    // Like the framework: a dialog without a parent belongs to the main window,
    // which is disabled while a modal one runs.
    CWinApp* app = AfxGetApp();
    // IsWindow keeps a stale main window handle from becoming the owner.
    if (app != nullptr && app->m_hMainWnd != nullptr && ::IsWindow(app->m_hMainWnd))
        return app->m_hMainWnd;
    return nullptr;
}

INT_PTR CDialog::DoModal()
{
    // A dialog whose window still exists, such as one made by Create, cannot also run modally.
    if (m_hWnd != nullptr)
        return -1;
    AfxInitControlClasses();
    // This must be set before the loop starts, because EndDialog, called from inside the loop,
    // reads it.
    m_modal = true;
    INT_PTR result = DialogBoxParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_nIDTemplate), OwnerWindow(),
                                     &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    m_modal = false;
    return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    if (m_hWnd != nullptr)
        return FALSE;
    AfxInitControlClasses();
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    m_modal = false;
    // CreateDialogParamW returns only after WM_INITDIALOG has been handled, so m_hWnd is already
    // set by the time it returns.
    HWND window = CreateDialogParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(templateId), OwnerWindow(),
                                     &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    // If the takeover in DialogProc failed, m_hWnd differs from the new window and this reports
    // failure.
    return window != nullptr && m_hWnd == window;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    // Messages before WM_INITDIALOG get FALSE, so the dialog manager's defaults apply to them.
    if (message != WM_INITDIALOG)
        return FALSE;
    // From here on every message goes through the object's WindowProc; this
    // procedure stays the dialog manager's and answers nothing itself.
    CDialog* dialog = reinterpret_cast<CDialog*>(lParam);
    if (dialog == nullptr || !dialog->SubclassWindow(window))
        return TRUE;
    // The result goes straight back to the dialog manager: TRUE lets it focus the first control,
    // and FALSE means the override has set the focus itself.
    return dialog->OnInitDialog();
}

void CDialog::EndDialog(int result)
{
    if (m_hWnd == nullptr)
        return;
    if (m_modal)
        ::EndDialog(m_hWnd, result);
    else
        ::DestroyWindow(m_hWnd);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    if (m_hWnd == nullptr)
        return FALSE;
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return exchange.m_ok ? TRUE : FALSE;
}

BOOL CDialog::OnInitDialog()
{
    ExecuteDlgInit(m_nIDTemplate);
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // A failed exchange keeps the dialog open.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*)
{
}

BOOL CDialog::ExecuteDlgInit(UINT templateId)
{
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(templateId), kDialogInitType);
    if (found == nullptr)
        return TRUE;
    HGLOBAL loaded = LoadResource(module, found);
    const BYTE* data = loaded != nullptr ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    DWORD size = SizeofResource(module, found);
    if (data == nullptr)
        return FALSE;

    // Records of: control id (16 bits), message (16 bits), data length (32 bits),
    // data; a control id of 0 ends them.
    BOOL allSent = TRUE;
    DWORD at = 0;
    // Fewer than two bytes left ends the data as a zero id would.
    while (at + 2 <= size) {
        WORD id = 0;
        std::memcpy(&id, data + at, 2);
        if (id == 0)
            break;
        if (at + 8 > size)
            return FALSE;
        WORD message = 0;
        DWORD length = 0;
        std::memcpy(&message, data + at + 2, 2);
        std::memcpy(&length, data + at + 4, 4);
        at += 8;
        // Testing length against size - at rather than at + length cannot wrap. For example, with
        // size 20, at 8 and length 0xFFFFFFF8, the sum wraps to 0, while 12 correctly rejects it.
        if (length > size - at)
            return FALSE;
        // The length goes in wParam and a pointer to the data in lParam. A zero reply marks the
        // result false, but the remaining records are still sent.
        if (::SendDlgItemMessageW(m_hWnd, id, message, length, reinterpret_cast<LPARAM>(data + at)) == 0)
            allSent = FALSE;
        at += length;
    }
    return allSent;
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // BN_CLICKED is zero, so commands with a zero notification code also match here.
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDOK:
            OnOK();
            return TRUE;
        case IDCANCEL:
            OnCancel();
            return TRUE;
        default:
            break;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}
