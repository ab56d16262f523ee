#include "packages/FolderOperations.h"

#include "packages/FileOwners.h"
#include "packages/Folders.h"
#include "packages/PackagesUpdater.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <memory>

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

PathState QueryPath(const std::wstring& path)
{
    if (GetFileAttributesW(WithoutTrailingBackslash(path).c_str()) != INVALID_FILE_ATTRIBUTES)
        return PathState::Present;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathState::Absent : PathState::Unknown;
}

bool PathExists(const std::wstring& path)
{
    return QueryPath(path) == PathState::Present;
}

bool PathAbsent(const std::wstring& path)
{
    return QueryPath(path) == PathState::Absent;
}

bool StoredName(const std::wstring& path, std::wstring* name)
{
    // Without wildcards the search finds the one entry the path names, and
    // reports it under its own long name.
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(WithoutTrailingBackslash(path).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    *name = data.cFileName;
    return true;
}

bool RenameDirectory(const std::wstring& from, const std::wstring& to)
{
    return ShellFileOperation(FO_RENAME, from, &to);
}

bool DeleteDirectory(const std::wstring& path)
{
    return ShellFileOperation(FO_DELETE, path, nullptr);
}

namespace {

// The files the local scan reads to find an installed package in its folder.
bool IsDescriptionFile(const std::wstring& name)
{
    return _wcsicmp(name.c_str(), L"info.xml") == 0 || _wcsicmp(name.c_str(), L"template.xml") == 0;
}

// CopyDirectory's work. With `heldBack`, the description files at the top of
// `source` are not copied but their names added to it.
bool CopyTree(const std::wstring& source, const std::wstring& target, std::vector<std::wstring>* heldBack)
{
    // Only the last folder of the target is made; when that fails, the copies
    // below fail.
    if (!PathExists(target))
        CreateDirectoryW(WithoutTrailingBackslash(target).c_str(), nullptr);
    return ForEachEntry(source, [&](const std::wstring& name, bool isFolder) {
        std::wstring from = JoinPath(source, name);
        std::wstring to = JoinPath(target, name);
        if (isFolder)
            return CopyTree(from, to, nullptr);
        if (heldBack != nullptr && IsDescriptionFile(name)) {
            heldBack->push_back(name);
            return true;
        }
        return CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
    });
}

// Whether two files hold the same bytes; false when either cannot be read.
bool SameContent(const std::wstring& a, const std::wstring& b)
{
    CFileOwner first(_wfopen(a.c_str(), L"rb"));
    CFileOwner second(_wfopen(b.c_str(), L"rb"));
    if (!first || !second)
        return false;
    std::vector<char> one(65536), other(65536);
    for (;;) {
        size_t n = std::fread(one.data(), 1, one.size(), first.get());
        size_t m = std::fread(other.data(), 1, other.size(), second.get());
        if (n != m || std::memcmp(one.data(), other.data(), n) != 0)
            return false;
        if (n < one.size())
            return std::ferror(first.get()) == 0 && std::ferror(second.get()) == 0;
    }
}

} // namespace

bool CPackagesUpdater::CopyDirectory(const std::wstring& source, const std::wstring& target)
{
    return CopyTree(source, target, nullptr);
}

bool CopyPackageFolder(const std::wstring& source, const std::wstring& target)
{
    std::vector<std::wstring> descriptions;
    if (!CopyTree(source, target, &descriptions))
        return false;
    for (const std::wstring& name : descriptions) {
        const std::wstring to = JoinPath(target, name);
        const bool existed = !PathAbsent(to);
        if (!CopyFileW(JoinPath(source, name).c_str(), to.c_str(), FALSE)) {
            // A half-written description must not be read as the package's.
            if (!existed)
                DeleteFileW(to.c_str());
            return false;
        }
    }
    return true;
}

std::wstring UnusedPath(const std::wstring& path)
{
    if (PathAbsent(path))
        return path;
    for (int n = 2; n <= 99; ++n) {
        std::wstring candidate = path + std::to_wstring(n);
        if (PathAbsent(candidate))
            return candidate;
    }
    return std::wstring();
}

CRestorableCopy::CRestorableCopy(std::wstring backupFolder) : m_backupFolder(std::move(backupFolder)) {}

bool CRestorableCopy::SaveBeforeOverwrite(const std::wstring& target, const std::wstring& relative)
{
    if (!m_backupFolderMade) {
        if (!CreateDirectoryW(m_backupFolder.c_str(), nullptr))
            return false;
        m_backupFolderMade = true;
    }
    const std::wstring saved = JoinPath(m_backupFolder, relative);
    const size_t slash = relative.rfind(L'\\');
    if (slash != std::wstring::npos)
        CreateDirectoryPath(JoinPath(m_backupFolder, relative.substr(0, slash)));
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (!CopyFileW(target.c_str(), saved.c_str(), TRUE))
        return false;
    m_replaced.push_back({target, saved, attributes});
    return true;
}

bool CRestorableCopy::Copy(const std::wstring& source, const std::wstring& target)
{
    return CopyBelow(source, target, std::wstring());
}

bool CRestorableCopy::CopyBelow(const std::wstring& source, const std::wstring& target, const std::wstring& relative)
{
    if (!PathExists(target)) {
        if (CreateDirectoryW(WithoutTrailingBackslash(target).c_str(), nullptr))
            m_createdFolders.push_back(WithoutTrailingBackslash(target));
    }
    return ForEachEntry(source, [&](const std::wstring& name, bool isFolder) {
        std::wstring from = JoinPath(source, name);
        std::wstring to = JoinPath(target, name);
        std::wstring below = relative.empty() ? name : relative + L"\\" + name;
        if (isFolder)
            return CopyBelow(from, to, below);
        const PathState before = QueryPath(to);
        // What cannot be looked at cannot be saved first, so it is not overwritten.
        if (before == PathState::Unknown)
            return false;
        if (before == PathState::Present && !SaveBeforeOverwrite(to, below))
            return false;
        const bool copied = CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
        // Only what the copy made is noted as made, a file it left half-written
        // included; one it never got to make (its folder could not be made, a
        // file of that name stands in the folder's place) is nothing to remove.
        if (before == PathState::Absent && (copied || !PathAbsent(to)))
            m_createdFiles.push_back(to);
        return copied;
    });
}

bool CRestorableCopy::Restore()
{
    bool ok = true;
    for (auto it = m_replaced.rbegin(); it != m_replaced.rend(); ++it) {
        SetFileAttributesW(it->target.c_str(), FILE_ATTRIBUTE_NORMAL);
        // A file that cannot be written to now may still hold its original: the
        // copy that was to overwrite it failed the same way. Only its content
        // tells; one held open by someone else may hold the new bytes.
        if (!CopyFileW(it->saved.c_str(), it->target.c_str(), FALSE) && !SameContent(it->saved, it->target))
            ok = false;
        SetFileAttributesW(it->target.c_str(), it->attributes);
    }
    for (auto it = m_createdFiles.rbegin(); it != m_createdFiles.rend(); ++it) {
        SetFileAttributesW(it->c_str(), FILE_ATTRIBUTE_NORMAL);
        // A file that is gone already is as removed as one deleted here.
        if (!DeleteFileW(it->c_str()) && !PathAbsent(*it))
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
