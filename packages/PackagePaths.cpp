#include "packages/PackagePaths.h"

#include "packages/Folders.h"

#include <cwchar>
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

// The longest name one folder entry can have.
constexpr size_t kMaxFileNameLength = 255;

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
    if (name.empty() || name.size() > kMaxFileNameLength)
        return false;
    // Windows drops a trailing dot or blank from a name, so "foo." would be
    // "foo": another package's files. This refuses "." and ".." too.
    if (name.back() == L'.' || name.back() == L' ')
        return false;
    // Separators, the stream colon, the wildcards and quotes, and control
    // characters (the zero among them) never belong to one file name.
    for (wchar_t c : name) {
        if (c < 0x20 || std::wcschr(L"\\/:*?\"<>|", c) != nullptr)
            return false;
    }
    return !IsDeviceName(name);
}
