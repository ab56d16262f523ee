/*
 * Implements CefCommandLine with a private class that the factory at the end returns.
 * InitFromString splits the text by the system's own rules, takes the first word as the program
 * and sorts the rest into switches and plain arguments. The getters only read or copy those three
 * members. Each call to InitFromString starts from empty, so nothing of an earlier command line
 * survives it.
 */
#include "platform/cef/CefCommandLine.h"

#include <windows.h>
#include <shellapi.h>

namespace {

class CommandLine : public CefRefCounted<CefCommandLine> {
public:
    void InitFromString(const CefString& commandLine) override
    {
        // Clearing first means an empty or all-blank command line leaves no program, no switches
        // and no arguments.
        m_program.clear();
        m_switches.clear();
        m_arguments.clear();
        std::vector<std::wstring> words = Split(commandLine.ToWString());
        if (words.empty())
            return;
        m_program = words[0];
        bool switchesEnded = false;
        // Example: "app.exe --x=1 file --v -- --y" gives program app.exe, switches x = "1" and v =
        // "", and arguments file and --y.
        for (size_t i = 1; i < words.size(); ++i) {
            const std::wstring& word = words[i];
            if (!switchesEnded && word == L"--") {
                switchesEnded = true;
                continue;
            }
            // Words of two characters or fewer and words not starting with "--" (a single-dash
            // "-v" too) become plain arguments. Switches may still follow them, since only a bare
            // "--" stops switch parsing.
            if (switchesEnded || word.size() <= 2 || word.compare(0, 2, L"--") != 0) {
                m_arguments.push_back(word);
                continue;
            }
            // The search starts after the dashes and only the first '=' splits, so "--a=b=c" gives
            // switch a with the value "b=c".
            size_t equals = word.find(L'=', 2);
            if (equals == std::wstring::npos)
                m_switches[word.substr(2)] = CefString();
            else
                m_switches[word.substr(2, equals - 2)] = word.substr(equals + 1);
        }
    }

    CefString GetProgram() override { return m_program; }
    bool HasSwitches() override { return !m_switches.empty(); }
    bool HasSwitch(const CefString& name) override { return m_switches.count(name) != 0; }
    CefString GetSwitchValue(const CefString& name) override
    {
        auto found = m_switches.find(name);
        return found == m_switches.end() ? CefString() : found->second;
    }
    void GetSwitches(std::map<CefString, CefString>& switches) override { switches = m_switches; }
    void GetArguments(std::vector<CefString>& arguments) override { arguments = m_arguments; }

private:
    // The system's own splitting, so quoting works as for every other program
    // ("--cache-path=C:\My Cache" in quotes, or --cache-path="C:\My Cache").
    static std::vector<std::wstring> Split(const std::wstring& text)
    {
        std::vector<std::wstring> words;
        if (text.find_first_not_of(L" \t") == std::wstring::npos)
            return words;   // CommandLineToArgvW would invent the program's path
        int count = 0;
        // CommandLineToArgvW returns the words in one allocated block, which LocalFree releases
        // once they are copied out.
        wchar_t** argv = CommandLineToArgvW(text.c_str(), &count);
        // When the system cannot split the text, the result is no words at all.
        if (!argv)
            return words;
        for (int i = 0; i < count; ++i)
            words.push_back(argv[i]);
        LocalFree(argv);
        return words;
    }

    CefString m_program;
    std::map<CefString, CefString> m_switches;
    std::vector<CefString> m_arguments;
};

} // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine()
{
    return new CommandLine();
}
