#include "packages/PackagePaths.h"

#include "packages/DeviceNames.h"
#include "packages/Folders.h"
#include "platform/mfc/CodePageText.h"

#include <cwchar>

std::wstring TempFolder()
{
    return GetModuleDir() + L"temp\\";
}

std::wstring ArchivePath(const std::wstring& name)
{
    return TempFolder() + name + L".zip";
}

bool AnsiArchivePath(const std::wstring& name, std::string* path)
{
    return ToCodePageExactly(CP_ACP, ArchivePath(name), path);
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
