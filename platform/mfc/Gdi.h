#pragma once
// Owners of GDI objects and device contexts in the manner of MFC's CGdiObject,
// CBitmap, CDC, CPaintDC and CClientDC: each releases what it holds when it goes,
// so every early return of a painting routine is safe.
#include <windows.h>

class CWnd;

class CGdiObject {
public:
    CGdiObject() = default;
    virtual ~CGdiObject();
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    // Frees the object now; the owner is empty afterwards.
    BOOL DeleteObject();
};

class CBitmap : public CGdiObject {
public:
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    // A bitmap resource of AfxGetResourceHandle.
    BOOL LoadBitmap(UINT id);
    BOOL CreateCompatibleBitmap(HDC dc, int width, int height);
    int GetBitmap(BITMAP* info) const;
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    BOOL CreateSolidBrush(COLORREF colour);
};

class CPen : public CGdiObject {
public:
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    BOOL CreatePen(int style, int width, COLORREF colour);
};

class CFont : public CGdiObject {
public:
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    BOOL CreateFontIndirect(const LOGFONTW* font);
};

// A device context. CreateCompatibleDC makes one that the object deletes; the
// paint and window contexts below give theirs back to the window.
class CDC {
public:
    CDC() = default;
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL CreateCompatibleDC(HDC other);
    BOOL DeleteDC();

    HGDIOBJ SelectObject(HGDIOBJ object);
    int SetBkMode(int mode);
    int GetBkMode() const;
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const;
    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const;
    // Fills with a solid colour; leaves the background colour alone.
    void FillSolidRect(const RECT& rect, COLORREF colour);
    void FrameRect(const RECT& rect, COLORREF colour);
    int DrawText(const wchar_t* text, int length, RECT* rect, UINT format);
    SIZE GetTextExtent(const wchar_t* text, int length) const;
    BOOL DrawEdge(RECT* rect, UINT edge, UINT flags);
    COLORREF SetPixel(int x, int y, COLORREF colour);
    BOOL BitBlt(int x, int y, int width, int height, HDC source, int xSource, int ySource, DWORD rop);
    int IntersectClipRect(int left, int top, int right, int bottom);
    int SelectClipRgn(HRGN region);
    int SaveDC();
    BOOL RestoreDC(int saved);

protected:
    bool m_deleteOnDestroy = false;
};

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps = {};

private:
    HWND m_window;
};

class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* window);
    explicit CClientDC(HWND window);
    ~CClientDC() override;

private:
    HWND m_window;
};

// Selects an object into a context for one scope and selects the previous one back.
class CGdiSelection {
public:
    CGdiSelection(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(object != nullptr ? ::SelectObject(dc, object) : nullptr) {}
    ~CGdiSelection()
    {
        if (m_previous != nullptr)
            ::SelectObject(m_dc, m_previous);
    }
    CGdiSelection(const CGdiSelection&) = delete;
    CGdiSelection& operator=(const CGdiSelection&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};
