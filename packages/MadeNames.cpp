#include "packages/MadeNames.h"

#include <vector>

namespace {

// The final path of what is open as `handle`, the volume named as `flags` say.
bool ReadFinalPath(HANDLE handle, DWORD flags, std::wstring* path)
{
    path->resize(1024);
    DWORD length = GetFinalPathNameByHandleW(handle, &(*path)[0], static_cast<DWORD>(path->size()), flags);
    if (length >= path->size()) {
        // Too long for the buffer: the count is then the size it needs.
        path->resize(length);
        length = GetFinalPathNameByHandleW(handle, &(*path)[0], static_cast<DWORD>(path->size()), flags);
        if (length >= path->size())
            return false;
    }
    path->resize(length);
    return length != 0;
}

// The path of what is open as `handle` below its volume ("\dir\name"), as the
// file system keeps it.
bool ReadPathBelowVolume(HANDLE handle, std::wstring* path)
{
    // Room for the longest path there is, 32767 characters.
    std::vector<BYTE> buffer(sizeof(FILE_NAME_INFO) + 32767 * sizeof(wchar_t));
    FILE_NAME_INFO* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, info, static_cast<DWORD>(buffer.size())))
        return false;
    path->assign(info->FileName, info->FileNameLength / sizeof(wchar_t));
    return !path->empty();
}

// A reading of the path of what is open as `handle`, each way tried in turn.
// The path with its drive letter cannot be read on a volume that the mount
// manager does not know (a RAM disk, some mounted images, encrypted or
// user-mode file systems, a volume without a drive letter): the call then fails
// with ERROR_INVALID_FUNCTION or ERROR_PATH_NOT_FOUND. The NT device path needs
// no drive letter and ends in the same names. The path below the volume comes
// last: some file systems give it as it was opened, a short name included.
bool ReadOpenPath(HANDLE handle, std::wstring* path)
{
    return ReadFinalPath(handle, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS, path) ||
           ReadFinalPath(handle, FILE_NAME_NORMALIZED | VOLUME_NAME_NT, path) ||
           ReadPathBelowVolume(handle, path);
}

} // namespace

bool OpenPathEndsWith(HANDLE handle, const std::wstring& tail)
{
    std::wstring path;
    if (tail.empty() || !ReadOpenPath(handle, &path) || path.size() <= tail.size())
        return false;
    const wchar_t* end = path.data() + (path.size() - tail.size());
    if (end[-1] != L'\\')
        return false;
    const int n = static_cast<int>(tail.size());
    return CompareStringOrdinal(end, n, tail.data(), n, TRUE) == CSTR_EQUAL;
}

void RemoveWhenClosed(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}
