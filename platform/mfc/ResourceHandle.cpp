/*
 * Picks the module that resources load from, falling back to the executable.
 */
#include "platform/mfc/ResourceHandle.h"

#include "platform/mfc/WinApp.h"

HINSTANCE AfxGetResourceHandle()
{
    CWinApp* app = AfxGetApp();
    if (app != nullptr && app->m_hInstance != nullptr)
        return app->m_hInstance;
    return GetModuleHandleW(nullptr);
}
