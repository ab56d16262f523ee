#include "platform/mfc/AnsiCommandLine.h"

// The bytes are compared as unsigned values, so every byte of a double-byte
// character counts as part of a name; trail bytes of the Windows double-byte code
// pages are never a quote or a blank, so a byte scan cannot cut one in half.
const char* SkipProgramName(const char* commandLine)
{
    if (commandLine == nullptr)
        return "";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(commandLine);
    if (*p == '"') {
        ++p;
        while (*p != '\0' && *p != '"')
            ++p;
        if (*p == '"')
            ++p;
    } else {
        while (*p > ' ')
            ++p;
    }
    while (*p != '\0' && *p <= ' ')
        ++p;
    return reinterpret_cast<const char*>(p);
}
