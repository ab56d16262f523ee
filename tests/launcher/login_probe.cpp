// Runs one login in a process of its own, the way the launcher's page function
// does, with CSIDL_APPDATA pointed at a test folder:
//   login_probe [--waits=<connect>,<bytes per second>,<seconds>,<total>] <application-data folder> <base URL>
//               <user> <password> <proxy address> <proxy port> [result file]
// The four values come as hex of their bytes, so that any byte reaches the
// login unchanged. --waits replaces the launcher's waits for a slow server
// (kLoginWaits) with shorter ones. The last line printed is "result: true", "result: false" or
// "result: none"; what the login itself writes to standard error comes before.
// With a result file the line goes there instead, together with whether the
// process had a standard output: login_probe_gui is the same program built as
// a window program, which, like the launcher, usually has none.
#include "launcher/SsoLogin.h"

#include "AppDataRedirect.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

bool Unhex(const wchar_t* hex, std::string* bytes)
{
    std::string digits = Narrow(hex);
    if (digits == "-")
        digits.clear();
    if (digits.size() % 2)
        return false;
    bytes->clear();
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes->push_back(static_cast<char>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
    return true;
}

bool ParseWaits(const wchar_t* option, LoginWaits* waits)
{
    return std::swscanf(option, L"--waits=%ld,%ld,%ld,%ld", &waits->connectSeconds, &waits->lowSpeedBytesPerSecond,
                        &waits->lowSpeedSeconds, &waits->totalSeconds) == 4;
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t** all = CommandLineToArgvW(GetCommandLineW(), &argc);
    wchar_t** argv = all;
    LoginWaits waits = kLoginWaits;
    if (argv && argc > 1 && std::wcsncmp(argv[1], L"--waits=", 8) == 0) {
        if (!ParseWaits(argv[1], &waits)) {
            std::fputs("login_probe: --waits=<connect>,<bytes per second>,<seconds>,<total>\n", stderr);
            return 2;
        }
        // The program's name stays in front.
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    std::string user, password, proxyAddress, proxyPort;
    if (!argv || (argc != 7 && argc != 8) || !Unhex(argv[3], &user) || !Unhex(argv[4], &password) ||
        !Unhex(argv[5], &proxyAddress) || !Unhex(argv[6], &proxyPort)) {
        std::fputs("usage: login_probe <appdata> <base url> <user hex> <password hex> <proxy hex> <port hex> [file]\n",
                   stderr);
        return 2;
    }
    // Only the proxy the page gave may be used: libcurl would otherwise take
    // one from the environment.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        SetEnvironmentVariableA(name, nullptr);
        _putenv_s(name, "");
    }
    testsupport::AppDataRedirect appData(argv[1]);
    if (!appData.Active()) {
        std::fputs("could not redirect the application-data folder\n", stderr);
        return 3;
    }
    std::optional<std::string> result = UserLogin(user, password, proxyAddress, proxyPort, Narrow(argv[2]), waits);
    const char* text = result ? result->c_str() : "none";
    if (argc == 8) {
        FILE* file = _wfopen(argv[7], L"wb");
        if (!file)
            return 4;
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        bool hasOutput = out != nullptr && out != INVALID_HANDLE_VALUE;
        std::fprintf(file, "stdout: %s\nresult: %s\n", hasOutput ? "yes" : "none", text);
        std::fclose(file);
    } else {
        std::fflush(stdout);
        std::fflush(stderr);
        std::printf("\nresult: %s\n", text);
    }
    LocalFree(all);
    return 0;
}
