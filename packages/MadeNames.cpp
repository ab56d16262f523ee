#include "packages/MadeNames.h"

#include <cwchar>
#include <vector>

bool OpenPathEndsWith(HANDLE handle, const std::wstring& tail, LetterCase letterCase)
{
    const DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    const DWORD kBufferChars = 1024;
    wchar_t buffer[kBufferChars];
    std::vector<wchar_t> larger;
    const wchar_t* path = buffer;
    DWORD length = GetFinalPathNameByHandleW(handle, buffer, kBufferChars, kFlags);
    if (length >= kBufferChars) {
        // Too long for the buffer: the count is then the size it needs.
        larger.resize(length);
        length = GetFinalPathNameByHandleW(handle, larger.data(), static_cast<DWORD>(larger.size()), kFlags);
        if (length >= larger.size())
            return false;
        path = larger.data();
    }
    if (tail.empty() || length <= tail.size())
        return false;
    const wchar_t* end = path + (length - tail.size());
    if (end[-1] != L'\\')
        return false;
    if (letterCase == LetterCase::Exact)
        return std::wmemcmp(end, tail.data(), tail.size()) == 0;
    const int n = static_cast<int>(tail.size());
    return CompareStringOrdinal(end, n, tail.data(), n, TRUE) == CSTR_EQUAL;
}

void RemoveWhenClosed(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}
