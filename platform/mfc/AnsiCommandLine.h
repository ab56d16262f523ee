#pragma once
// The argument text for programs that work in the ANSI code page: the process's
// command line after the program's own name, cut the way the C runtime cuts the
// text it hands to WinMain.

// Skips the program's name (a quoted name up to its closing quote, or else
// everything up to the first blank or control character) and the blanks and
// control characters after it. Returns a pointer into commandLine.
const wchar_t* SkipProgramName(const wchar_t* commandLine);
