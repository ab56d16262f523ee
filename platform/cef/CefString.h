#pragma once
// The runtime's string: UTF-16 text. Narrow texts given to it or taken from it
// are UTF-8.
#include <string>

class CefString {
public:
    CefString() = default;
    CefString(const wchar_t* text) : m_text(text ? text : L"") {}
    CefString(const std::wstring& text) : m_text(text) {}
    CefString(const wchar_t* text, size_t length) : m_text(text, length) {}
    // From UTF-8.
    CefString(const char* utf8);
    CefString(const std::string& utf8);

    const std::wstring& ToWString() const { return m_text; }
    // As UTF-8.
    std::string ToString() const;
    void FromString(const std::string& utf8);
    void FromWString(const std::wstring& text) { m_text = text; }

    const wchar_t* c_str() const { return m_text.c_str(); }
    size_t length() const { return m_text.size(); }
    bool empty() const { return m_text.empty(); }
    void clear() { m_text.clear(); }

    operator std::wstring() const { return m_text; }
    friend bool operator==(const CefString& a, const CefString& b) { return a.m_text == b.m_text; }
    friend bool operator!=(const CefString& a, const CefString& b) { return a.m_text != b.m_text; }
    friend bool operator<(const CefString& a, const CefString& b) { return a.m_text < b.m_text; }

private:
    std::wstring m_text;
};

// UTF-8 <-> UTF-16 conversions of the runtime.
std::wstring CefUtf8ToWide(const std::string& utf8);
std::string CefWideToUtf8(const std::wstring& text);
