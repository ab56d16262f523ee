#pragma once
// A menu owner in the manner of MFC's CMenu: the object holds one menu handle
// and destroys it when it goes. A menu that a window shows as its menu bar is
// destroyed with that window, so a window's menu is detached before the window
// goes, or left to the window when the object lives longer.
#include <windows.h>

class CMenu {
public:
    CMenu() = default;
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }

    // A menu resource of AfxGetResourceHandle, held by this object.
    BOOL LoadMenu(UINT id);
    BOOL Attach(HMENU menu);
    HMENU Detach();
    BOOL DestroyMenu();

    // MF_CHECKED or MF_UNCHECKED, with MF_BYCOMMAND or MF_BYPOSITION; returns
    // the previous check state, or (UINT)-1 when the item does not exist.
    UINT CheckMenuItem(UINT item, UINT check);
    // The item's state flags (MF_CHECKED, MF_GRAYED, ...), (UINT)-1 when the
    // item does not exist.
    UINT GetMenuState(UINT item, UINT flags) const;
};
