/*
 * Converts between file URLs and Windows paths for local documents. LocalPathOf accepts a file
 * URL, a drive path or a UNC path and yields a backslash path, reading percent escapes as UTF-8.
 * FileUrlOf goes the other way, escaping every byte of the UTF-8 path that is not plain printable
 * ASCII.
 */
#include "platform/cef/RuntimeInternal.h"

#include <cwctype>

namespace cefimpl {
namespace {

// Only the text is lowered, so the prefix must be written in lowercase.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || std::towlower(text[i]) != prefix[i])
            return false;
    return true;
}

int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// Percent escapes stand for UTF-8 bytes.
std::wstring PercentDecode(const std::wstring& text)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after the %; a lone or malformed % is kept as literal
        // text. Example: a%20b gives a b.
        if (text[i] == L'%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += CefWideToUtf8(std::wstring(1, text[i]));
        }
    }
    return CefUtf8ToWide(bytes);
}

bool IsDrivePath(const std::wstring& text)
{
    return text.size() >= 3 && std::iswalpha(text[0]) && text[1] == L':' && (text[2] == L'\\' || text[2] == L'/');
}

} // namespace

bool LocalPathOf(const std::wstring& url, std::wstring* path)
{
    std::wstring local;
    if (StartsWithNoCase(url, L"file:")) {
        std::wstring rest = url.substr(5);
        while (!rest.empty() && rest[0] == L'/')
            rest.erase(0, 1);
        size_t cut = rest.find_first_of(L"?#");
        if (cut != std::wstring::npos)
            rest.erase(cut);
        local = PercentDecode(rest);
        if (!IsDrivePath(local))
            local = L"\\\\" + local;   // file://server/share/...
    } else if (IsDrivePath(url) || url.compare(0, 2, L"\\\\") == 0) {
        local = url;
    } else {
        return false;
    }
    for (wchar_t& c : local)
        if (c == L'/')
            c = L'\\';
    *path = local;
    return true;
}

std::wstring FileUrlOf(const std::wstring& path)
{
    std::wstring url = L"file:///";
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::string bytes = CefWideToUtf8(path);
    for (unsigned char c : bytes) {
        if (c == '\\')
            url += L'/';
        else if (c > 0x20 && c < 0x7F && c != '%' && c != '#' && c != '?' && c != '"')
            url += static_cast<wchar_t>(c);
        else {
            url += L'%';
            url += digits[c >> 4];
            url += digits[c & 15];
        }
    }
    return url;
}

} // namespace cefimpl
