#pragma once
// Splits a command line into switches: '-' or '/' starts a key, ':' starts its
// value, a value in double quotes may hold blanks. Keys are lower-cased (A-Z
// only); of a key given twice the first value wins.
#include <map>
#include <string>

class CCmdLineParser {
public:
    using SwitchMap = std::map<std::wstring, std::wstring>;

    explicit CCmdLineParser(const wchar_t* commandLine = nullptr);
    virtual ~CCmdLineParser();

    void Parse(const wchar_t* commandLine);
    SwitchMap::const_iterator FindKey(const std::wstring& key) const;
    SwitchMap::const_iterator end() const { return m_switches.end(); }
    const SwitchMap& Switches() const { return m_switches; }
    const std::wstring& CommandLine() const { return m_commandLine; }

private:
    void Store(const std::wstring& key, const std::wstring& value);

    std::wstring m_commandLine;
    SwitchMap m_switches;
};
