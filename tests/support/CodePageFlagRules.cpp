/*
 * Replaces this program's import of WideCharToMultiByte with WithWindowsRules while a
 * CodePageFlagRules lives. The constructor installs the patch and keeps the real function in
 * g_original. Each call resolves pseudo code pages to the real one, refuses the flag and parameter
 * combinations listed in the header, and otherwise forwards everything, the caller's unresolved
 * code page included, to the original.
 */
#include "CodePageFlagRules.h"

namespace testsupport {

namespace {

using Converter = int(WINAPI*)(UINT, DWORD, LPCWCH, int, LPSTR, int, LPCCH, LPBOOL);
Converter g_original = nullptr;

// CP_ACP, CP_OEMCP, CP_MACCP and CP_THREAD_ACP are mapped to the real code page through
// GetCPInfoExW, so CP_ACP on a 936 system is checked as 936; if the query fails, the value is
// checked as given.
UINT Resolve(UINT codePage)
{
    if (codePage != CP_ACP && codePage != CP_OEMCP && codePage != CP_MACCP && codePage != CP_THREAD_ACP)
        return codePage;
    CPINFOEXW info;
    return GetCPInfoExW(codePage, 0, &info) ? info.CodePage : codePage;
}

bool TakesNoFlags(UINT codePage)
{
    return codePage == 42 || (codePage >= 50220 && codePage <= 50229) || (codePage >= 57002 && codePage <= 57011) ||
           codePage == 65000;
}

int WINAPI WithWindowsRules(UINT codePage, DWORD flags, LPCWCH text, int length, LPSTR out, int size,
                            LPCCH defaultChar, LPBOOL usedDefault)
{
    const UINT actual = Resolve(codePage);
    const bool utf8Like = actual == CP_UTF8 || actual == 54936;
    if ((utf8Like && (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0) || (TakesNoFlags(actual) && flags != 0)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if ((actual == CP_UTF8 || actual == CP_UTF7) && (defaultChar != nullptr || usedDefault != nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return g_original(codePage, flags, text, length, out, size, defaultChar, usedDefault);
}

} // namespace

CodePageFlagRules::CodePageFlagRules()
    : m_patch("kernel32.dll", "WideCharToMultiByte", reinterpret_cast<void*>(&WithWindowsRules))
{
    // g_original is set only when the patch went in, which is the only way WithWindowsRules can be
    // reached.
    if (m_patch.Installed())
        g_original = reinterpret_cast<Converter>(m_patch.Original());
}

} // namespace testsupport
