#pragma once
// The framework's message box: owned by the application's window when it has one,
// titled with the application's name (the executable's file name without its
// extension unless the application names itself).
#include <windows.h>

// An MB_OK or MB_OKCANCEL box without an icon of its own gets the exclamation
// icon, a yes/no box the question icon. Returns the MessageBoxW result.
int AfxMessageBox(const wchar_t* text, UINT type = MB_OK, UINT helpId = 0);
