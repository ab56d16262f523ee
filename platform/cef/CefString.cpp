/*
 * Converts between UTF-8 and UTF-16 with the system's two-pass API: the first call measures the
 * output length, and the second fills a string of exactly that length. CefString's narrow
 * constructors, ToString and FromString all go through these two functions.
 */
#include "platform/cef/CefString.h"

#include <windows.h>

std::wstring CefUtf8ToWide(const std::string& utf8)
{
    // Empty input returns early because the API treats a zero length as a failure.
    if (utf8.empty())
        return std::wstring();
    // Because the length is passed, the result carries no terminator, and embedded null characters
    // are converted along with the rest.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
    return out;
}

std::string CefWideToUtf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// A null pointer converts as an empty string.
CefString::CefString(const char* utf8) : m_text(CefUtf8ToWide(utf8 ? utf8 : "")) {}

CefString::CefString(const std::string& utf8) : m_text(CefUtf8ToWide(utf8)) {}

std::string CefString::ToString() const
{
    return CefWideToUtf8(m_text);
}

void CefString::FromString(const std::string& utf8)
{
    m_text = CefUtf8ToWide(utf8);
}
