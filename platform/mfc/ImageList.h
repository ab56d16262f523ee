#pragma once
// An image list owner in the manner of MFC's CImageList: the common controls'
// image list, destroyed with the object.
#include <windows.h>
#include <commctrl.h>

class CImageList {
public:
    CImageList() = default;
    ~CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }

    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    BOOL DeleteImageList();
    BOOL Attach(HIMAGELIST list);
    HIMAGELIST Detach();

    // Appends the images of a bitmap strip, `mask` standing for transparent.
    // Returns the index of the first new image, -1 on failure.
    int Add(HBITMAP bitmap, COLORREF mask);
    // Appends an icon, scaled to the list's image size.
    int Add(HICON icon);
    BOOL Draw(HDC dc, int image, POINT at, UINT style) const;
    int GetImageCount() const;
    BOOL GetImageInfo(int image, IMAGEINFO* info) const;
    BOOL SetOverlayImage(int image, int overlay);
};
