#include "packages/DeviceNames.h"

#include <cwctype>

namespace {

// Windows takes the superscript one, two and three (Latin-1's superscript
// digits) for port numbers too; the other superscript digits it does not.
bool IsPortNumber(wchar_t c)
{
    return (c >= L'1' && c <= L'9') || c == L'\u00b9' || c == L'\u00b2' || c == L'\u00b3';
}

} // namespace

bool IsDeviceName(const std::wstring& name)
{
    // The device part is what comes before the first dot, with trailing blanks
    // dropped, compared without regard to case.
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    for (wchar_t& c : stem)
        c = static_cast<wchar_t>(std::towupper(c));
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : kDevices) {
        if (stem == device)
            return true;
    }
    return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
           IsPortNumber(stem[3]);
}
