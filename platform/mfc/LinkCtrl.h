#pragma once
// The framework's link control: a window class "MfcLink" that dialog templates
// name, showing its text as an underlined link and opening its address with the
// shell when clicked or when the space key is pressed on it. A dialog sets it up
// from the template's initialisation data (see CDialog::ExecuteDlgInit): the
// message WM_MFC_INITCTRL with UTF-8 lines "Url=...", "UrlPrefix=..." and
// "Tooltip=...", the data's length in wParam. Without an address the link opens
// its own text.
#include "platform/mfc/Wnd.h"

#include <string>

// The message of a dialog's initialisation data for the layer's own controls.
constexpr UINT WM_MFC_INITCTRL = 0x037C;

class CMFCLinkCtrl : public CWnd {
public:
    static constexpr const wchar_t* kWindowClass = L"MfcLink";
    static BOOL RegisterWindowClass();

    std::wstring GetURL() const;
    void SetURL(const wchar_t* url);
    std::wstring GetURLPrefix() const;
    void SetURLPrefix(const wchar_t* prefix);
    std::wstring GetTooltip() const;
    void SetTooltip(const wchar_t* tooltip);
    // What a click opens: the prefix and the address (or the text without one).
    std::wstring GetTarget() const;
};
