/*
 * Shows a Win32 message box for the framework by picking its owner window, caption and icon, then
 * calling MessageBoxW directly.
 */
#include "platform/mfc/AfxMessageBox.h"

#include "platform/mfc/WinApp.h"

namespace {

UINT WithDefaultIcon(UINT type)
{
    // A caller's own icon is kept. Other button sets, such as MB_RETRYCANCEL, get no icon added.
    if ((type & MB_ICONMASK) != 0)
        return type;
    switch (type & MB_TYPEMASK) {
    case MB_OK:
    case MB_OKCANCEL:
        return type | MB_ICONEXCLAMATION;
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return type | MB_ICONQUESTION;
    default:
        return type;
    }
}

HWND OwnerWindow(const CWinApp* app)
{
    HWND main = app != nullptr ? app->GetMainWindow() : nullptr;
    // Without an application or a main window, the active window of the calling thread is used,
    // and that may be null.
    return main != nullptr ? main : GetActiveWindow();
}

} // namespace

int AfxMessageBox(const wchar_t* text, UINT type, UINT /*helpId: the programs have no help file*/)
{
    const CWinApp* app = AfxGetApp();
    // A null title makes MessageBoxW use its default caption.
    const wchar_t* title = app != nullptr ? app->m_pszAppName : nullptr;
    return MessageBoxW(OwnerWindow(app), text, title, WithDefaultIcon(type));
}
