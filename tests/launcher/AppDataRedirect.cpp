/*
 * Builds a volatile registry key under the real HKEY_CURRENT_USER that holds only the Explorer
 * shell-folder keys, with AppData set to the given folder. It then overrides HKEY_CURRENT_USER for
 * this process with that key. Active() is true only when every step succeeded. The destructor
 * lifts the override before it deletes the key.
 */
#include "AppDataRedirect.h"

#include <atomic>

namespace testsupport {
namespace {

const wchar_t kExplorerKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\";

bool CreateVolatileKey(HKEY parent, const std::wstring& name, HKEY* key)
{
    return RegCreateKeyExW(parent, name.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, key,
                           nullptr) == ERROR_SUCCESS;
}

} // namespace

AppDataRedirect::AppDataRedirect(const std::wstring& folder)
{
    // The process id plus this counter gives each instance its own key name, so two redirects in
    // one process, or in two processes, never share a key.
    static std::atomic<int> counter{0};
    m_keyName = L"Software\\TovrinTestAppData-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(++counter);
    if (!CreateVolatileKey(HKEY_CURRENT_USER, m_keyName, &m_key))
        return;
    // Every key below a volatile key must be volatile too; the shell also
    // writes its "Shell Folders" cache, so that key must exist already.
    HKEY userShellFolders = nullptr;
    HKEY shellFolders = nullptr;
    // The && chain stops at the first failure, and ok turns false. Any key opened before the
    // failure is still closed below.
    bool ok = CreateVolatileKey(m_key, std::wstring(kExplorerKey) + L"User Shell Folders", &userShellFolders) &&
              CreateVolatileKey(m_key, std::wstring(kExplorerKey) + L"Shell Folders", &shellFolders) &&
              RegSetValueExW(userShellFolders, L"AppData", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    if (userShellFolders)
        RegCloseKey(userShellFolders);
    if (shellFolders)
        RegCloseKey(shellFolders);
    // If any step failed, the override is not made. The key created above is still deleted by the
    // destructor, because m_key is set.
    m_active = ok && RegOverridePredefKey(HKEY_CURRENT_USER, m_key) == ERROR_SUCCESS;
}

AppDataRedirect::~AppDataRedirect()
{
    // The override is lifted first, so that RegDeleteKeyW on HKEY_CURRENT_USER below names the
    // real hive rather than the override key.
    if (m_active)
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (m_key) {
        // With a null subkey name, RegDeleteTreeW removes everything beneath m_key but not m_key
        // itself, which is deleted by name after the handle is closed.
        RegDeleteTreeW(m_key, nullptr);
        RegCloseKey(m_key);
        RegDeleteKeyW(HKEY_CURRENT_USER, m_keyName.c_str());
    }
}

} // namespace testsupport
