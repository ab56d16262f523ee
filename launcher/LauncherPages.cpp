/*
 * Decides which URLs count as the launcher's own local pages and which may go to the shell as web
 * addresses. LocalPathOf turns a file: URL or a plain path into a full drive path: it cuts the
 * query and fragment, drops leading slashes and decodes percent escapes. IsLauncherPage then
 * compares that path, ignoring letter case, with the executable's folder.
 */
#include "launcher/LauncherPages.h"

#include "launcher/ExecutableDirectory.h"

#include <windows.h>

#include <cwctype>

namespace {

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(text[i]) != std::towlower(prefix[i]))
            return false;
    return true;
}

int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    c = static_cast<wchar_t>(std::towlower(c));
    return c >= L'a' && c <= L'f' ? c - L'a' + 10 : -1;
}

std::wstring Utf8ToWide(const std::string& bytes)
{
    if (bytes.empty())
        return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &out[0], n);
    return out;
}

// Percent escapes of a URL stand for UTF-8 bytes; other characters are kept.
bool PercentDecode(const std::wstring& text, std::wstring* out)
{
    std::wstring result;
    std::string pending;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%') {
            // Each '%' needs two hex digits after it; a trailing "%4" or a "%zz" fails the whole
            // decode.
            if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0)
                return false;
            // Consecutive escaped bytes collect in pending, so two escapes that form one two-byte
            // UTF-8 character convert together into one wide character.
            pending += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
            continue;
        }
        result += Utf8ToWide(pending);
        pending.clear();
        result += text[i];
    }
    result += Utf8ToWide(pending);
    // A decoded zero character, as from "%00", is refused because c_str would cut the path there.
    if (result.find(L'\0') != std::wstring::npos)
        return false;
    *out = result;
    return true;
}

bool LocalPathOf(const std::wstring& url, std::wstring* path)
{
    std::wstring local = url;
    if (StartsWithNoCase(url, L"file:")) {
        local = url.substr(5);
        size_t cut = local.find_first_of(L"?#");
        if (cut != std::wstring::npos)
            local.erase(cut);
        size_t slashes = local.find_first_not_of(L'/');
        local.erase(0, slashes == std::wstring::npos ? local.size() : slashes);
        if (!PercentDecode(local, &local))
            return false;
    }
    // Only absolute drive paths pass: a letter, a colon, then a slash or backslash; UNC and
    // relative paths are refused.
    if (local.size() < 3 || !std::iswalpha(local[0]) || local[1] != L':' || (local[2] != L'\\' && local[2] != L'/'))
        return false;
    wchar_t full[MAX_PATH];
    DWORD n = GetFullPathNameW(local.c_str(), MAX_PATH, full, nullptr);
    // On success GetFullPathNameW returns the length without the terminator, and when the buffer
    // is too small it returns the size needed, so both 0 and n >= MAX_PATH mean no usable path.
    if (n == 0 || n >= MAX_PATH)
        return false;
    *path = full;
    return true;
}

} // namespace

bool IsLauncherPage(const std::wstring& url)
{
    std::wstring path;
    const std::wstring& folder = GetExecutableDirectory();
    // The folder ends in a backslash, so "C:\app2\x" does not match "C:\app\"; the size test also
    // refuses the folder itself.
    return !folder.empty() && LocalPathOf(url, &path) && path.size() > folder.size() &&
           StartsWithNoCase(path, folder);
}

bool IsWebUrl(const std::wstring& url)
{
    size_t rest;
    if (StartsWithNoCase(url, L"http://"))
        rest = 7;
    else if (StartsWithNoCase(url, L"https://"))
        rest = 8;
    else
        return false;
    if (url.size() == rest)
        return false;
    for (wchar_t c : url)
        if (c <= L' ' || c == 0x7F || c == L'"')
            return false;
    return true;
}
