/*
 * Builds a node_host command line from an addon path and each call's argument words, runs it as a
 * child process, and splits the process output into lines. Each call is written as the word open
 * followed by its quoted words, in the shape ParseCalls reads. finished is true only when the
 * process started and did not time out; exitCode and lines are copied from the process result
 * either way.
 */
#include "HostRun.h"

#include "ChildProcess.h"
#include "TempDir.h"

namespace hostrun {

// The same word that ParseArgument reads as undefined.
const wchar_t kUndefined[] = L"undefined";

namespace {

// Quotes one argument so that the C runtime's command-line split gives it back
// unchanged: backslashes are doubled only where a quote follows them.
std::wstring QuoteArgument(const std::wstring& argument)
{
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Backslashes before a quote are doubled, and one more escapes the quote: a\"b becomes
            // a\\\"b.
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Text that ends in a newline gives no empty last line, and empty output gives no lines at
    // all.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Strips the carriage return that CRLF line endings leave behind.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace

std::string IntegerLine(long value)
{
    return "integer " + std::to_string(value);
}

HostResult RunHost(const std::wstring& addonPath, const std::vector<Call>& calls)
{
    std::wstring commandLine =
        QuoteArgument(testsupport::BinFolder() + L"node_host.exe") + L" " + QuoteArgument(addonPath);
    for (const Call& call : calls) {
        commandLine += L" open";
        for (const std::wstring& word : call)
            commandLine += L" " + QuoteArgument(word);
    }
    testsupport::ProcessResult process = testsupport::RunProcess(commandLine, 60000);
    HostResult result;
    result.finished = process.started && !process.timedOut;
    result.exitCode = process.exitCode;
    result.lines = SplitLines(process.output);
    return result;
}

std::wstring KestranePath()
{
    return testsupport::BinFolder() + L"Kestrane.node";
}

std::wstring ProbePath(const std::wstring& fileName)
{
    return testsupport::ProgramFolder() + fileName;
}

} // namespace hostrun
