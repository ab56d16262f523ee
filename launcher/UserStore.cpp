/*
 * Locates the user store once, when it is constructed, from the shell's application-data folder,
 * and derives both file paths from that one location. Save creates the outer and inner folders in
 * that order and then writes the two files. WriteUserStoreFile and ReadUserStoreFile each open a
 * file through a FileHandle and move its bytes in a single call, without reporting failure.
 */
#include "launcher/UserStore.h"

#include "packages/FileOwners.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace {

void CreateFolderIfMissing(const std::wstring& folder)
{
    // CreateDirectoryW makes only the last level of the path, so Save calls this for the outer
    // folder before the inner one.
    if (!PathFileExistsW(folder.c_str()))
        CreateDirectoryW(folder.c_str(), nullptr);
}

} // namespace

UserStore::UserStore()
{
    wchar_t appData[MAX_PATH] = {};
    // When the shell cannot name the folder the buffer means nothing; building
    // on it would put the store under the current drive's root instead.
    if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE) || appData[0] == L'\0')
        return;
    // m_folder is what Located tests, so it is set only after the shell has named the folder.
    // m_appData is kept apart so Save can create the two folder levels one at a time.
    m_appData = appData;
    m_folder = m_appData + L"\\Tovrin\\Tovrin User\\";
}

std::wstring UserStore::PasswordPath() const
{
    return Located() ? m_folder + kUserStorePasswordFile : std::wstring();
}

std::wstring UserStore::UserNamePath() const
{
    return Located() ? m_folder + kUserStoreUserNameFile : std::wstring();
}

void UserStore::Save(const std::string& userName, const std::string& password) const
{
    if (!Located())
        return;
    std::wstring folder = m_appData + L"\\Tovrin";
    CreateFolderIfMissing(folder);
    folder += L"\\Tovrin User";
    CreateFolderIfMissing(folder);
    // The password file is tried first; if it fails, the user-name write below still runs.
    WriteUserStoreFile(PasswordPath(), password);
    WriteUserStoreFile(UserNamePath(), userName);
}

void WriteUserStoreFile(const std::wstring& path, const std::string& bytes)
{
    // CREATE_ALWAYS truncates an existing file, so nothing of a longer earlier value is left after
    // the new bytes.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    if (!file.IsOpen())
        return;
    DWORD written = 0;
    WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string ReadUserStoreFile(const std::wstring& path)
{
    // One byte more than the read limit, zero-filled, so whatever ReadFile stores is always
    // followed by a zero.
    char buffer[kUserStoreReadLimit + 1] = {};
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen())
        return std::string();
    DWORD got = 0;
    // Reads at most 99 bytes in one call; a 150-byte file yields only its first 99.
    if (!ReadFile(file.Get(), buffer, static_cast<DWORD>(kUserStoreReadLimit), &got, nullptr))
        return std::string();
    // The last byte of the buffer is never read into, so the text always ends.
    return std::string(buffer);
}
