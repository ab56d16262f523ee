#pragma once
// Points this process's CSIDL_APPDATA at a folder of the test's own. The shell
// reads the folder from HKEY_CURRENT_USER, so HKEY_CURRENT_USER is replaced for
// this process (RegOverridePredefKey) by a volatile key that holds only the
// shell-folder entries: the real profile's folders are never looked at or
// written. The key is deleted again on destruction (and, being volatile, never
// reaches the prefix's registry files).
#include <windows.h>

#include <string>

namespace testsupport {

class AppDataRedirect {
public:
    // `folder` need not exist: the shell then cannot name the folder.
    explicit AppDataRedirect(const std::wstring& folder);
    ~AppDataRedirect();
    AppDataRedirect(const AppDataRedirect&) = delete;
    AppDataRedirect& operator=(const AppDataRedirect&) = delete;

    bool Active() const { return m_active; }

private:
    std::wstring m_keyName;   // under the real HKEY_CURRENT_USER
    HKEY m_key = nullptr;
    bool m_active = false;
};

} // namespace testsupport
