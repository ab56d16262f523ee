/*
 * Wraps GDI objects and device contexts so that each owner frees what it holds. CGdiObject
 * subclasses acquire their object through Attach, which refuses a second handle, and DeleteObject
 * or the destructor frees it. CDC deletes only a context it made with CreateCompatibleDC, tracked
 * by m_deleteOnDestroy. CPaintDC and CClientDC give theirs back with EndPaint or ReleaseDC in
 * their own destructors. The drawing methods pass m_hDC straight to the matching GDI call.
 */
#include "platform/mfc/Gdi.h"

#include "platform/mfc/ResourceHandle.h"
#include "platform/mfc/Wnd.h"

CGdiObject::~CGdiObject()
{
    DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ object)
{
    // An owner never replaces its handle; Detach or DeleteObject must empty it first. A null
    // handle is refused, so a failed creation call reports FALSE.
    if (m_hObject != nullptr || object == nullptr)
        return FALSE;
    m_hObject = object;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    // Ownership passes to the caller, and the destructor then frees nothing.
    HGDIOBJ object = m_hObject;
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject()
{
    if (m_hObject == nullptr)
        return FALSE;
    BOOL deleted = ::DeleteObject(m_hObject);
    // The handle is cleared whatever ::DeleteObject returns, so it is never deleted twice.
    m_hObject = nullptr;
    return deleted;
}

BOOL CBitmap::LoadBitmap(UINT id)
{
    return Attach(::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id)));
}

BOOL CBitmap::CreateCompatibleBitmap(HDC dc, int width, int height)
{
    return Attach(::CreateCompatibleBitmap(dc, width, height));
}

int CBitmap::GetBitmap(BITMAP* info) const
{
    // This returns the number of bytes written to info, or 0 on failure.
    return ::GetObjectW(m_hObject, sizeof(BITMAP), info);
}

BOOL CBrush::CreateSolidBrush(COLORREF colour)
{
    return Attach(::CreateSolidBrush(colour));
}

BOOL CPen::CreatePen(int style, int width, COLORREF colour)
{
    return Attach(::CreatePen(style, width, colour));
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* font)
{
    return Attach(::CreateFontIndirectW(font));
}

CDC::~CDC()
{
    DeleteDC();
}

BOOL CDC::CreateCompatibleDC(HDC other)
{
    if (m_hDC != nullptr)
        return FALSE;
    m_hDC = ::CreateCompatibleDC(other);
    // Only a context made here is marked for deletion.
    m_deleteOnDestroy = m_hDC != nullptr;
    return m_hDC != nullptr;
}

BOOL CDC::DeleteDC()
{
    // Paint and client contexts keep the flag false, so this leaves their handles to their own
    // destructors.
    if (m_hDC == nullptr || !m_deleteOnDestroy)
        return FALSE;
    BOOL deleted = ::DeleteDC(m_hDC);
    m_hDC = nullptr;
    m_deleteOnDestroy = false;
    return deleted;
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object)
{
    return ::SelectObject(m_hDC, object);
}

int CDC::SetBkMode(int mode)
{
    return ::SetBkMode(m_hDC, mode);
}

int CDC::GetBkMode() const
{
    return ::GetBkMode(m_hDC);
}

COLORREF CDC::SetBkColor(COLORREF colour)
{
    return ::SetBkColor(m_hDC, colour);
}

COLORREF CDC::GetBkColor() const
{
    return ::GetBkColor(m_hDC);
}

COLORREF CDC::SetTextColor(COLORREF colour)
{
    return ::SetTextColor(m_hDC, colour);
}

COLORREF CDC::GetTextColor() const
{
    return ::GetTextColor(m_hDC);
}

void CDC::FillSolidRect(const RECT& rect, COLORREF colour)
{
    // A temporary brush, rather than the context's background colour, does the fill. The brush is
    // deleted at the end of the scope, after FillRect.
    CBrush brush(colour);
    if (brush.m_hObject != nullptr)
        ::FillRect(m_hDC, &rect, brush);
}

void CDC::FrameRect(const RECT& rect, COLORREF colour)
{
    CBrush brush(colour);
    if (brush.m_hObject != nullptr)
        ::FrameRect(m_hDC, &rect, brush);
}

int CDC::DrawText(const wchar_t* text, int length, RECT* rect, UINT format)
{
    return ::DrawTextW(m_hDC, text, length, rect, format);
}

SIZE CDC::GetTextExtent(const wchar_t* text, int length) const
{
    SIZE size = {0, 0};
    // A zero or negative length gives {0, 0} without calling GDI.
    if (length > 0)
        ::GetTextExtentPoint32W(m_hDC, text, length, &size);
    return size;
}

BOOL CDC::DrawEdge(RECT* rect, UINT edge, UINT flags)
{
    return ::DrawEdge(m_hDC, rect, edge, flags);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF colour)
{
    return ::SetPixel(m_hDC, x, y, colour);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, HDC source, int xSource, int ySource, DWORD rop)
{
    return ::BitBlt(m_hDC, x, y, width, height, source, xSource, ySource, rop);
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom)
{
    return ::IntersectClipRect(m_hDC, left, top, right, bottom);
}

int CDC::SelectClipRgn(HRGN region)
{
    return ::SelectClipRgn(m_hDC, region);
}

int CDC::SaveDC()
{
    return ::SaveDC(m_hDC);
}

BOOL CDC::RestoreDC(int saved)
{
    return ::RestoreDC(m_hDC, saved);
}

CPaintDC::CPaintDC(CWnd* window) : m_window(window->m_hWnd)
{
    // BeginPaint fills m_ps, which EndPaint needs in the destructor.
    m_hDC = ::BeginPaint(m_window, &m_ps);
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_window, &m_ps);
    // Cleared so that ~CDC, which runs next, finds nothing to delete.
    m_hDC = nullptr;
}

CClientDC::CClientDC(CWnd* window) : CClientDC(window->m_hWnd)
{
}

CClientDC::CClientDC(HWND window) : m_window(window)
{
    m_hDC = ::GetDC(m_window);
}

CClientDC::~CClientDC()
{
    // GetDC may return null, and then there is nothing to release.
    if (m_hDC != nullptr)
        ::ReleaseDC(m_window, m_hDC);
    m_hDC = nullptr;
}
