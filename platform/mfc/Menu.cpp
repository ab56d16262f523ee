/*
 * Implements CMenu's ownership of one menu handle through the Win32 menu calls. LoadMenu and
 * Attach refuse while a handle is held. DestroyMenu detaches first, so the object is empty
 * afterwards even when nothing was destroyed.
 */
#include "platform/mfc/Menu.h"

#include "platform/mfc/ResourceHandle.h"

CMenu::~CMenu()
{
    DestroyMenu();
}

BOOL CMenu::LoadMenu(UINT id)
{
    if (m_hMenu != nullptr)
        return FALSE;
    // A failed load gives a null handle, which Attach refuses, so this returns FALSE.
    return Attach(::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id)));
}

BOOL CMenu::Attach(HMENU menu)
{
    if (m_hMenu != nullptr || menu == nullptr)
        return FALSE;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    return menu;
}

BOOL CMenu::DestroyMenu()
{
    HMENU menu = Detach();
    // A menu bar's window may have destroyed it already; that is not an error.
    return menu != nullptr && ::IsMenu(menu) && ::DestroyMenu(menu);
}

UINT CMenu::CheckMenuItem(UINT item, UINT check)
{
    // ::CheckMenuItem returns a DWORD, and its -1 becomes the largest UINT here.
    return static_cast<UINT>(::CheckMenuItem(m_hMenu, item, check));
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const
{
    return ::GetMenuState(m_hMenu, item, flags);
}
