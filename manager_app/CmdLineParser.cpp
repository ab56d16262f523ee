/*
 * Scans the command line from left to right, one switch per pass. Each pass finds the next '-' or
 * '/' and takes the key up to the next blank or colon. After a colon it takes a value up to the
 * next blank, or up to the closing double quote when the value starts with one. Store files each
 * pair under its lower-cased key, and FindKey lower-cases the key it looks up in the same way.
 */
#include "manager_app/CmdLineParser.h"

namespace {
std::wstring LowerAsciiLetters(std::wstring key)
{
    for (wchar_t& c : key)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return key;
}
} // namespace

CCmdLineParser::CCmdLineParser(const wchar_t* commandLine)
{
    if (commandLine != nullptr)
        Parse(commandLine);
}

CCmdLineParser::~CCmdLineParser() = default;

void CCmdLineParser::Store(const std::wstring& key, const std::wstring& value)
{
    // An empty key, as from "/:x", is dropped together with its value.
    if (key.empty())
        return;
    m_switches.emplace(LowerAsciiLetters(key), value); // keeps an existing key's first value
}

void CCmdLineParser::Parse(const wchar_t* commandLine)
{
    m_switches.clear();
    // The parser keeps its own copy, which CommandLine returns, so the caller's buffer need not
    // outlive it.
    m_commandLine = commandLine ? commandLine : L"";
    const std::wstring& text = m_commandLine;
    const size_t n = text.size();
    size_t p = 0;
    while (p < n) {
        // A '-' or '/' anywhere starts a key, even inside a word: "a-b" yields the key "b".
        size_t mark = text.find_first_of(L"-/", p);
        if (mark == std::wstring::npos)
            return;
        size_t keyStart = mark + 1;
        if (keyStart >= n)
            return;
        size_t sep = text.find_first_of(L" :", keyStart);
        if (sep == std::wstring::npos) {
            Store(text.substr(keyStart), std::wstring());
            return;
        }
        std::wstring key = text.substr(keyStart, sep - keyStart);
        // A key followed by a blank, or by a colon at the very end, gets an empty value; "/v:"
        // stores v with "".
        if (text[sep] == L' ' || sep + 1 == n) {
            Store(key, std::wstring());
            p = sep + 1;
            continue;
        }
        // A colon followed by a value.
        size_t valueStart = sep + 1;
        wchar_t closing = L' ';
        if (text[valueStart] == L'"') {
            closing = L'"';
            ++valueStart;
        }
        // Unquoted values end at the next blank and quoted ones at the next quote, which p = close
        // + 1 then skips. For example, /f:"a b" stores f = a b.
        size_t close = text.find(closing, valueStart);
        if (close == std::wstring::npos) {
            Store(key, text.substr(valueStart));
            return;
        }
        Store(key, text.substr(valueStart, close - valueStart));
        p = close + 1;
    }
}

CCmdLineParser::SwitchMap::const_iterator CCmdLineParser::FindKey(const std::wstring& key) const
{
    return m_switches.find(LowerAsciiLetters(key));
}
