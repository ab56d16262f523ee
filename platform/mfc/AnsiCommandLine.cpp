#include "platform/mfc/AnsiCommandLine.h"

namespace {

bool FlagsRefused(DWORD error)
{
    return error == ERROR_INVALID_FLAGS || error == ERROR_INVALID_PARAMETER;
}

} // namespace

const wchar_t* SkipProgramName(const wchar_t* commandLine)
{
    if (commandLine == nullptr)
        return L"";
    const wchar_t* p = commandLine;
    if (*p == L'"') {
        ++p;
        while (*p != L'\0' && *p != L'"')
            ++p;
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

bool ToCodePageExactly(UINT codePage, const std::wstring& text, std::string* converted)
{
    converted->clear();
    if (text.empty())
        return true;
    const int units = static_cast<int>(text.size());
    // The used-default flag shows a lost character; without best fit none turns
    // into a look-alike. Code page 65001 and a few others accept neither and take
    // flags 0 only: there the way back below decides alone.
    BOOL usedDefault = FALSE;
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    BOOL* usedDefaultFlag = &usedDefault;
    int bytes = WideCharToMultiByte(codePage, flags, text.data(), units, nullptr, 0, nullptr, usedDefaultFlag);
    if (bytes == 0 && FlagsRefused(GetLastError())) {
        flags = 0;
        usedDefaultFlag = nullptr;
        bytes = WideCharToMultiByte(codePage, flags, text.data(), units, nullptr, 0, nullptr, nullptr);
    }
    if (bytes <= 0 || usedDefault)
        return false;
    std::string narrow(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(codePage, flags, text.data(), units, &narrow[0], bytes, nullptr, usedDefaultFlag) !=
            bytes ||
        usedDefault)
        return false;

    // Accepted only when it reads back as the same text: this also catches two
    // characters that share one form. Flags 0, which every code page takes: a
    // byte that does not read back as it was written differs anyway.
    int back = MultiByteToWideChar(codePage, 0, narrow.data(), bytes, nullptr, 0);
    if (back != units)
        return false;
    std::wstring roundTrip(static_cast<size_t>(back), L'\0');
    MultiByteToWideChar(codePage, 0, narrow.data(), bytes, &roundTrip[0], back);
    if (roundTrip != text)
        return false;
    *converted = std::move(narrow);
    return true;
}
