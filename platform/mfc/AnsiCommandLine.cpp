/*
 * Finds where the arguments begin in a wide command line by scanning, without copying.
 */
#include "platform/mfc/AnsiCommandLine.h"

const wchar_t* SkipProgramName(const wchar_t* commandLine)
{
    if (commandLine == nullptr)
        return L"";
    const wchar_t* p = commandLine;
    if (*p == L'"') {
        ++p;
        while (*p != L'\0' && *p != L'"')
            ++p;
        // An unclosed quote leaves p on the terminator, so the result is empty.
        if (*p == L'"')
            ++p;
    } else {
        while (*p > L' ')
            ++p;
    }
    while (*p != L'\0' && *p <= L' ')
        ++p;
    return p;
}
