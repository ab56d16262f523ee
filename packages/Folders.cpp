/*
 * Caches the running executable's folder and derives its parent, creates a folder path one level
 * at a time, and walks one folder's entries. The enumerator's constructor starts the search and
 * already holds the first entry. Next hands that entry out on its first call, then advances the
 * search, skipping "." and "..". Any failure is stored in the enumerator, so every later Next
 * returns false without touching the handle again.
 */
#include "packages/Folders.h"

namespace {
std::wstring g_moduleDir;
const wchar_t kLongPathPrefix[] = L"\\\\?\\";

bool StartsWithLongPathPrefix(const std::wstring& s)
{
    return s.compare(0, 4, kLongPathPrefix) == 0;
}

BOOL CreateOneDirectory(const std::wstring& path)
{
    SECURITY_ATTRIBUTES sa = {};
    sa.nLength = sizeof(sa);
    sa.lpSecurityDescriptor = nullptr;
    sa.bInheritHandle = FALSE;
    return CreateDirectoryW(path.c_str(), &sa);
}
} // namespace

const std::wstring& GetModuleDir()
{
    if (!g_moduleDir.empty())
        return g_moduleDir;
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    size_t slash = dir.rfind(L'\\');
    // Cutting after the last backslash keeps it: "C:\App\q.exe" gives "C:\App\". With no backslash
    // at all the result is empty.
    dir.erase(slash == std::wstring::npos ? 0 : slash + 1);
    g_moduleDir = dir;
    return g_moduleDir;
}

std::wstring GetParentDir()
{
    std::wstring dir = GetModuleDir();
    // Drops the trailing backslash and then everything after the one before it: "C:\App\" becomes
    // "C:\App", then "C:\". For "C:\", "C:" is left with no backslash, so the result is empty.
    size_t slash = dir.rfind(L'\\');
    dir.erase(slash == std::wstring::npos ? 0 : slash);
    slash = dir.rfind(L'\\');
    dir.erase(slash == std::wstring::npos ? 0 : slash + 1);
    return dir;
}

bool CreateDirectoryPath(const std::wstring& path)
{
    std::wstring copy(path);
    for (wchar_t& c : copy)
        if (c == L'/')
            c = L'\\';

    // The long-path prefix itself is never a folder to create.
    size_t pos = StartsWithLongPathPrefix(copy) ? 4 : 0;
    size_t slash = copy.find(L'\\', pos);
    if (slash == std::wstring::npos) {
        CreateOneDirectory(copy);
    } else {
        // Each prefix that ends before a backslash is attempted, and its outcome is ignored, since
        // levels that already exist fail too. For "C:\a\b" the prefixes are "C:" and "C:\a", and
        // the final call makes "C:\a\b".
        for (; slash != std::wstring::npos; slash = copy.find(L'\\', slash + 1))
            CreateOneDirectory(copy.substr(0, slash));
    }
    return CreateOneDirectory(copy) != FALSE;
}

CDirectoryEnumerator::CDirectoryEnumerator(const std::wstring& folder)
    : m_hFind(INVALID_HANDLE_VALUE), m_lastError(0), m_firstEntry(true), m_folder(folder), m_findData()
{
    const size_t lengthOnEntry = m_folder.size();
    if (!m_folder.empty()) {
        wchar_t last = m_folder.back();
        // "C:" stays without a backslash, so its pattern is "C:*.*".
        bool bareDrive = last == L':' && m_folder.size() == 2;
        if (last != L'\\' && !bareDrive)
            m_folder += L'\\';
    }
    std::wstring pattern = m_folder + L"*.*";
    if (lengthOnEntry >= 248 && !StartsWithLongPathPrefix(m_folder))
        pattern = kLongPathPrefix + pattern;

    m_hFind = FindFirstFileW(pattern.c_str(), &m_findData);
    if (m_hFind == INVALID_HANDLE_VALUE) {
        m_lastError = GetLastError();
        // A failure that reports no code still gets one, so Next never runs a search that was
        // never opened.
        if (m_lastError == 0)
            m_lastError = ERROR_PATH_NOT_FOUND;
    }
}

CDirectoryEnumerator::~CDirectoryEnumerator()
{
    if (m_hFind != INVALID_HANDLE_VALUE)
        FindClose(m_hFind);
}

bool CDirectoryEnumerator::Next()
{
    for (;;) {
        if (m_lastError != 0)
            return false;
        // The constructor's FindFirstFileW already filled the data.
        if (m_firstEntry) {
            m_firstEntry = false;
        } else if (!FindNextFileW(m_hFind, &m_findData)) {
            m_lastError = GetLastError();
            // A failed search must never look like a running one.
            if (m_lastError == 0)
                m_lastError = ERROR_NO_MORE_FILES;
            return false;
        }
        bool dots = wcscmp(m_findData.cFileName, L".") == 0 || wcscmp(m_findData.cFileName, L"..") == 0;
        // Dot names are skipped only when they are folders.
        if (!(IsDirectory() && dots))
            return true;
    }
}

std::wstring CDirectoryEnumerator::GetFileName() const
{
    return m_findData.cFileName;
}

std::wstring CDirectoryEnumerator::GetFilePath() const
{
    // m_folder gained its backslash in the constructor, so no separator is added here.
    return m_folder + m_findData.cFileName;
}
