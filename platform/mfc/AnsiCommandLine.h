#pragma once
// The argument text in the ANSI code page, for programs that work in it: the
// process's command line after the program's own name, cut the way the C
// runtime cuts the text it hands to WinMain, and converted only when every
// character has its own form in that code page.
#include <windows.h>

#include <string>

// Skips the program's name (a quoted name up to its closing quote, or else
// everything up to the first blank or control character) and the blanks and
// control characters after it. Returns a pointer into commandLine.
const wchar_t* SkipProgramName(const wchar_t* commandLine);

// `text` in code page `codePage`, exactly: false when a character has no form of
// its own there and would be lost or replaced by a look-alike ("ª" by "a" in code
// page 936), so that a path never turns into the path of another file.
bool ToCodePageExactly(UINT codePage, const std::wstring& text, std::string* converted);
