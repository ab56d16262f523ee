/*
 * Makes a unique folder per test and removes it with its contents on destruction, plus file
 * helpers on Windows paths. The root comes from TEST_STATE_DIR, a Linux path mapped to drive Z:,
 * or else from the system temporary path. Folder names are tag-processid-counter: the process id
 * keeps processes apart, and a process-wide atomic counter keeps objects and threads within one
 * process apart.
 */
#include "TempDir.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

namespace testsupport {
namespace {

// Reads a UTF-8 environment variable; the length n counts the terminating null, so the string is
// built with n characters and trimmed to n - 1. Unset or empty gives an empty string.
std::wstring FromEnv(const char* name)
{
    const char* v = std::getenv(name);
    if (!v || !*v)
        return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, v, -1, nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, v, -1, &w[0], n);
    w.resize(n - 1);
    return w;
}

// "/srv/state" becomes "Z:\srv\state".
std::wstring WinePathOfLinux(std::wstring p)
{
    for (wchar_t& c : p)
        if (c == L'/')
            c = L'\\';
    return L"Z:" + p;
}

std::wstring TempRoot()
{
    std::wstring state = FromEnv("TEST_STATE_DIR");
    if (!state.empty())
        return WinePathOfLinux(state) + L"\\tmp\\";
    wchar_t buf[MAX_PATH];
    // GetTempPathW's answer ends in a backslash, like the other root.
    GetTempPathW(MAX_PATH, buf);
    return buf;
}

} // namespace

TempDir::TempDir(const std::wstring& tag) : TempDir(tag, TempRoot()) {}

TempDir::TempDir(const std::wstring& tag, const std::wstring& root)
{
    static std::atomic<int> counter{0};
    MakeFolders(root);
    // A name left over from an earlier run with the same process id gives ERROR_ALREADY_EXISTS and
    // the next counter is tried; on any other failure the parents are created and the loop stops.
    for (;;) {
        m_path = root + tag + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++counter) + L"\\";
        if (CreateDirectoryW(m_path.c_str(), nullptr))
            break;
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            MakeFolders(m_path);
            break;
        }
    }
}

TempDir::~TempDir()
{
    // The trailing backslash is dropped because RemoveTree appends its own separators.
    RemoveTree(m_path.substr(0, m_path.size() - 1));
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // WriteFile is skipped for empty bytes; `written` then stays 0, which equals the size, so the
    // result is true.
    BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

bool ReadFileBytes(const std::wstring& path, std::string* bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bytes->clear();
    char buf[65536];
    DWORD got = 0;
    // Reads until ReadFile fails or reports zero bytes at end of file; once the file opens, the
    // result is true.
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0)
        bytes->append(buf, got);
    CloseHandle(h);
    return true;
}

std::string ReadFileBytes(const std::wstring& path)
{
    std::string bytes;
    // Empty both for an unreadable file and for an empty one.
    ReadFileBytes(path, &bytes);
    return bytes;
}

bool FileExists(const std::wstring& path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::wstring& path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void RemoveTree(const std::wstring& path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return;
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
        // The read-only attribute is cleared first so that DeleteFileW can remove the file.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L".."))
                RemoveTree(path + L"\\" + fd.cFileName);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(path.c_str());
}

void MakeFolders(const std::wstring& path)
{
    // Starts at 3 to pass the drive root; for "C:\a\b\" it creates "C:\a", "C:\a\b" and then the
    // whole path, and ignores failures for folders that already exist.
    for (size_t i = 3; i <= path.size(); ++i)
        if (i == path.size() || path[i] == L'\\')
            CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
}

std::wstring ShortNameOf(const std::wstring& longName)
{
    // The long name is made as a real file in a scratch folder, whose short path is read back;
    // only its last component is returned, and the folder goes away on return.
    TempDir scratch(L"shortname");
    if (!WriteFileBytes(scratch / longName, "x"))
        return std::wstring();
    wchar_t shortPath[MAX_PATH];
    const DWORD length = GetShortPathNameW((scratch / longName).c_str(), shortPath, MAX_PATH);
    // A length of MAX_PATH or more means the buffer was too small.
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    const std::wstring path = shortPath;
    return path.substr(path.rfind(L'\\') + 1);
}

std::wstring ProgramFolder()
{
    wchar_t buf[MAX_PATH];
    GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring p(buf);
    return p.substr(0, p.rfind(L'\\') + 1);
}

std::wstring BinFolder()
{
    std::wstring bin = FromEnv("TEST_BIN_DIR");
    // The bin subfolder of TEST_BIN_DIR, or else the test program's own folder.
    return bin.empty() ? ProgramFolder() : WinePathOfLinux(bin) + L"\\bin\\";
}

} // namespace testsupport
