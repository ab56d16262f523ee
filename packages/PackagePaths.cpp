#include "packages/PackagePaths.h"

#include "packages/Folders.h"

#include <cwctype>

std::wstring TempFolder()
{
    return GetModuleDir() + L"temp\\";
}

std::wstring ArchivePath(const std::wstring& name)
{
    return TempFolder() + name + L".zip";
}

std::wstring UnzipFolder(const std::wstring& name)
{
    return TempFolder() + name + L".unzip";
}

std::wstring ReplacedFilesFolder(const std::wstring& name)
{
    return TempFolder() + name + L".replaced";
}

namespace {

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
    if (stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
        stem[3] >= L'1' && stem[3] <= L'9')
        return true;
    return false;
}

} // namespace

bool IsUsableFileName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..")
        return false;
    if (name.find_first_of(L"\\/:") != std::wstring::npos)
        return false;
    return !IsDeviceName(name);
}
