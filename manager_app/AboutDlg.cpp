#include "manager_app/AboutDlg.h"

CAboutDlg::CAboutDlg() : CDialogEx(IDD, nullptr)
{
}

CAboutDlg::~CAboutDlg() = default;

BOOL CAboutDlg::OnInitDialog()
{
    // The base sets the link control up from the template's initialisation data.
    CDialogEx::OnInitDialog();

    m_picture.DeleteObject();
    m_picture.LoadBitmap(IDB_ABOUT_PICTURE);
    m_pictureCtrl.Create(L"", WS_CHILD | SS_BITMAP | SS_CENTERIMAGE, kPictureRect, this, kPictureId);
    m_pictureCtrl.SetBitmap(m_picture);
    m_pictureCtrl.ShowWindow(SW_SHOW);

    if (CWnd* ok = GetDlgItem(IDOK))
        ok->SetFocus();
    return FALSE;
}
