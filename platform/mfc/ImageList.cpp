/*
 * Owns at most one common-controls image list handle. Create and Attach refuse while one is held,
 * and the destructor destroys it. Every other call first checks for a held list and reports -1,
 * FALSE or 0 instead of passing a null handle on.
 */
#include "platform/mfc/ImageList.h"

CImageList::~CImageList()
{
    DeleteImageList();
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow)
{
    if (m_hImageList != nullptr)
        return FALSE;
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr;
}

BOOL CImageList::DeleteImageList()
{
    if (m_hImageList == nullptr)
        return FALSE;
    // The handle is cleared whatever ImageList_Destroy returns, so it is never destroyed twice.
    BOOL destroyed = ImageList_Destroy(m_hImageList);
    m_hImageList = nullptr;
    return destroyed;
}

BOOL CImageList::Attach(HIMAGELIST list)
{
    if (m_hImageList != nullptr || list == nullptr)
        return FALSE;
    m_hImageList = list;
    return TRUE;
}

HIMAGELIST CImageList::Detach()
{
    HIMAGELIST list = m_hImageList;
    m_hImageList = nullptr;
    return list;
}

int CImageList::Add(HBITMAP bitmap, COLORREF mask)
{
    // A null bitmap is refused here rather than handed to the common controls.
    if (m_hImageList == nullptr || bitmap == nullptr)
        return -1;
    return ImageList_AddMasked(m_hImageList, bitmap, mask);
}

int CImageList::Add(HICON icon)
{
    if (m_hImageList == nullptr || icon == nullptr)
        return -1;
    return ImageList_AddIcon(m_hImageList, icon);
}

BOOL CImageList::Draw(HDC dc, int image, POINT at, UINT style) const
{
    if (m_hImageList == nullptr)
        return FALSE;
    return ImageList_Draw(m_hImageList, image, dc, at.x, at.y, style);
}

int CImageList::GetImageCount() const
{
    return m_hImageList != nullptr ? ImageList_GetImageCount(m_hImageList) : 0;
}

BOOL CImageList::GetImageInfo(int image, IMAGEINFO* info) const
{
    // The && turns the API's result into 0 or 1 and skips the call without a list.
    return m_hImageList != nullptr && ImageList_GetImageInfo(m_hImageList, image, info);
}

BOOL CImageList::SetOverlayImage(int image, int overlay)
{
    return m_hImageList != nullptr && ImageList_SetOverlayImage(m_hImageList, image, overlay);
}
