#pragma once
// The names that Windows opens as devices instead of files, in any folder:
// shared by the package names and the names inside archives.
#include <string>

// Whether one file or folder name names a device whatever extension follows it:
// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9 and LPT1 to LPT9, and COM
// and LPT with a superscript one, two or three (COM¹, LPT³), in any letter case
// and with blanks before the first dot ("nul .txt").
bool IsDeviceName(const std::wstring& name);
