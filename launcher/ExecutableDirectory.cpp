/*
 * Finds the running executable's directory once per process, with its trailing backslash.
 */
#include "launcher/ExecutableDirectory.h"

#include <windows.h>

const std::wstring& GetExecutableDirectory()
{
    static const std::wstring directory = [] {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring text = path;
        size_t slash = text.rfind(L'\\');
        // A path without a backslash gives an empty directory.
        return slash == std::wstring::npos ? std::wstring() : text.substr(0, slash + 1);
    }();
    return directory;
}
