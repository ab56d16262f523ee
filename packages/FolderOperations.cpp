#include "packages/FolderOperations.h"

#include "packages/PackagesUpdater.h"

#include <windows.h>
#include <shellapi.h>

namespace {

// The shell takes lists of zero-terminated paths ended by an empty one. No
// progress window, no questions, no error box (a box from a worker thread would
// have no owner and stall the install queue behind it), no recycle bin.
bool ShellFileOperation(UINT operation, const std::wstring& from, const std::wstring* to)
{
    std::wstring fromList = from;
    fromList.push_back(L'\0');
    std::wstring toList;
    if (to) {
        toList = *to;
        toList.push_back(L'\0');
    }
    SHFILEOPSTRUCTW op = {};
    op.hwnd = nullptr;
    op.wFunc = operation;
    op.pFrom = fromList.c_str();
    op.pTo = to ? toList.c_str() : nullptr;
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    return SHFileOperationW(&op) == 0;
}

std::wstring WithoutTrailingBackslash(std::wstring path)
{
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/') && path[path.size() - 2] != L':')
        path.pop_back();
    return path;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(WithoutTrailingBackslash(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Calls `visit(name, isFolder)` for every entry of `folder` but "." and "..",
// stopping when it returns false. False when the folder cannot be listed or a
// visit failed.
template <typename Visit>
bool ForEachEntry(const std::wstring& folder, Visit visit)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(JoinPath(folder, L"*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    do {
        if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0)
            continue;
        if (!visit(std::wstring(data.cFileName), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
            ok = false;
            break;
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return ok;
}

} // namespace

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name)
{
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        return folder + name;
    return folder + L"\\" + name;
}

bool IsFolder(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(WithoutTrailingBackslash(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool RenameDirectory(const std::wstring& from, const std::wstring& to)
{
    return ShellFileOperation(FO_RENAME, from, &to);
}

bool DeleteDirectory(const std::wstring& path)
{
    return ShellFileOperation(FO_DELETE, path, nullptr);
}

bool CPackagesUpdater::CopyDirectory(const std::wstring& source, const std::wstring& target)
{
    // Only the last folder of the target is made; when that fails, the copies
    // below fail.
    if (!Exists(target))
        CreateDirectoryW(WithoutTrailingBackslash(target).c_str(), nullptr);
    return ForEachEntry(source, [&](const std::wstring& name, bool isFolder) {
        std::wstring from = JoinPath(source, name);
        std::wstring to = JoinPath(target, name);
        if (isFolder)
            return CopyDirectory(from, to);
        return CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
    });
}

CRestorableCopy::CRestorableCopy(std::wstring backupFolder) : m_backupFolder(std::move(backupFolder)) {}

bool CRestorableCopy::SaveBeforeOverwrite(const std::wstring& target)
{
    if (!m_backupFolderMade) {
        if (!CreateDirectoryW(m_backupFolder.c_str(), nullptr))
            return false;
        m_backupFolderMade = true;
    }
    std::wstring saved = JoinPath(m_backupFolder, std::to_wstring(m_replaced.size()));
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (!CopyFileW(target.c_str(), saved.c_str(), TRUE))
        return false;
    m_replaced.push_back({target, saved, attributes});
    return true;
}

bool CRestorableCopy::Copy(const std::wstring& source, const std::wstring& target)
{
    if (!Exists(target)) {
        if (CreateDirectoryW(WithoutTrailingBackslash(target).c_str(), nullptr))
            m_createdFolders.push_back(WithoutTrailingBackslash(target));
    }
    return ForEachEntry(source, [&](const std::wstring& name, bool isFolder) {
        std::wstring from = JoinPath(source, name);
        std::wstring to = JoinPath(target, name);
        if (isFolder)
            return Copy(from, to);
        if (GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES) {
            if (!SaveBeforeOverwrite(to))
                return false;
        } else {
            // Noted before the copy, so that a file the copy leaves half-written
            // is removed too.
            m_createdFiles.push_back(to);
        }
        return CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
    });
}

bool CRestorableCopy::Restore()
{
    bool ok = true;
    for (auto it = m_replaced.rbegin(); it != m_replaced.rend(); ++it) {
        SetFileAttributesW(it->target.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (CopyFileW(it->saved.c_str(), it->target.c_str(), FALSE)) {
            SetFileAttributesW(it->target.c_str(), it->attributes);
        } else if (GetLastError() != ERROR_SHARING_VIOLATION) {
            // A file that could not be written to was not changed either.
            ok = false;
        }
    }
    for (auto it = m_createdFiles.rbegin(); it != m_createdFiles.rend(); ++it) {
        SetFileAttributesW(it->c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileW(it->c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
            ok = false;
    }
    for (auto it = m_createdFolders.rbegin(); it != m_createdFolders.rend(); ++it) {
        if (!RemoveDirectoryW(it->c_str()))
            ok = false;
    }
    return ok;
}

void CRestorableCopy::Discard()
{
    if (!m_backupFolderMade)
        return;
    DeleteDirectory(m_backupFolder);
    m_backupFolderMade = false;
}
