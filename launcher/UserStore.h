#pragma once
// The user store: the last successful login, kept in two small files under the
// current user's application-data folder in "Tovrin\Tovrin User". The launcher
// reads them at start-up to choose its start page and the IDE reads them too,
// so their form is fixed: each file holds exactly the value's UTF-8 bytes, with
// no terminator and no line end (the password as it was typed: the IDE reads it
// in that form).
#include <string>

constexpr const wchar_t* kUserStorePasswordFile = L"save.config";
constexpr const wchar_t* kUserStoreUserNameFile = L"username.properties";

// Readers take at most this many leading bytes of a store file.
constexpr size_t kUserStoreReadLimit = 99;

class UserStore {
public:
    // Asks the shell for the current user's application-data folder
    // (CSIDL_APPDATA, not created when missing).
    UserStore();

    // False when the shell cannot name the application-data folder: the store
    // then cannot be located, its files read as empty and Save does nothing.
    bool Located() const { return !m_folder.empty(); }
    // "<application data>\Tovrin\Tovrin User\", or empty when not located.
    const std::wstring& Folder() const { return m_folder; }
    // Folder() + "save.config" / "username.properties", or empty when not located.
    std::wstring PasswordPath() const;
    std::wstring UserNamePath() const;

    // Remembers a successful login: creates "Tovrin" and "Tovrin User" when
    // they are missing and replaces both files whole. Failures are silent; a
    // file that cannot be written does not keep the other from being tried.
    void Save(const std::string& userName, const std::string& password) const;

private:
    std::wstring m_appData;   // no trailing backslash
    std::wstring m_folder;    // with a trailing backslash
};

// Creates or replaces the file with exactly `bytes` (no sharing while it is
// open). Reports nothing.
void WriteUserStoreFile(const std::wstring& path, const std::string& bytes);

// The file's leading bytes up to its first zero byte, at most 99 of them; empty
// when the file cannot be opened or read.
std::string ReadUserStoreFile(const std::wstring& path);
