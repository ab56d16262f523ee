#pragma once
// Quorvane's About box: the product picture, a link to the maker's web site, the
// rights notice and OK. Modal on dialog template 103; changes nothing.
#include "manager_app/resource.h"
#include "platform/mfc/Controls.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/Gdi.h"

class CAboutDlg : public CDialogEx {
public:
    enum { IDD = IDD_ABOUTBOX };
    // The picture control's id and where it stands in the box (client pixels).
    static constexpr UINT kPictureId = 66666;
    static constexpr RECT kPictureRect = {13, 13, 244, 78};

    CAboutDlg();
    ~CAboutDlg() override;

protected:
    BOOL OnInitDialog() override;

    // Bitmap 134, loaded when the box opens and released with the box.
    CBitmap m_picture;
    // The child control that shows the picture, made when the box opens.
    CStatic m_pictureCtrl;
};
