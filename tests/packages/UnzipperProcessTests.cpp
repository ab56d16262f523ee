// Extraction watched from outside: each case runs Unzip in a fresh process of
// this program (a DISABLED_ child test), so that the peak working set of one
// archive size cannot hide behind another's, and so that each process can have
// its own time zone and its own ANSI code page.
#include "packages/Unzipper.h"

#include "ChildProcess.h"
#include "CodePageFlagRules.h"
#include "TempDir.h"
#include "TestServer.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <string>

using namespace testsupport;

namespace {

// The parent hands every value over in this form: characters other than
// letters, digits and ":\\/._-" as %uXXXX, UTF-16 units in hex. So a value
// passes a Linux command line and its locale unchanged, an unpaired surrogate
// included.
std::wstring Escape(const std::wstring& value)
{
    std::wstring out;
    for (wchar_t c : value) {
        if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
            std::wcschr(L":\\/._-", c)) {
            out += c;
        } else {
            wchar_t unit[8];
            std::swprintf(unit, 8, L"%%u%04X", static_cast<unsigned>(c));
            out += unit;
        }
    }
    return out;
}

std::wstring Unescape(const std::wstring& value)
{
    std::wstring out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value.compare(i, 2, L"%u") == 0 && i + 6 <= value.size()) {
            out += static_cast<wchar_t>(std::wcstoul(value.substr(i + 2, 4).c_str(), nullptr, 16));
            i += 5;
        } else {
            out += value[i];
        }
    }
    return out;
}

std::wstring Env(const wchar_t* name)
{
    wchar_t value[1024];
    DWORD n = GetEnvironmentVariableW(name, value, 1024);
    return n > 0 && n < 1024 ? Unescape(std::wstring(value, n)) : std::wstring();
}

std::wstring Wide(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

UINT ThreadCodePage()
{
    CPINFOEXW info;
    return GetCPInfoExW(CP_THREAD_ACP, 0, &info) ? info.CodePage : 0;
}

std::string Format(const FILETIME& time)
{
    SYSTEMTIME t;
    FileTimeToSystemTime(&time, &t);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// --- child mode -------------------------------------------------------------

// Extracts UNZIP_ARCHIVE into UNZIP_TARGET and reports what the parent compares:
// the result, the peak working set and commit, and the last-write time of
// UNZIP_FILE as local and as UTC time, and the ANSI code pages of the process
// and of the thread. The report goes to standard output and, when UNZIP_REPORT
// names a file, to that file, ending with "END".
TEST(UnzipChild, DISABLED_ExtractAndReport)
{
    // UNZIP_WINDOWS_RULES: the conversion flags refused as Windows refuses them.
    std::unique_ptr<CodePageFlagRules> rules;
    if (Env(L"UNZIP_WINDOWS_RULES") == L"1") {
        rules.reset(new CodePageFlagRules);
        ASSERT_TRUE(rules->Installed());
    }
    bool extracted = CUnzipper::Unzip(Env(L"UNZIP_ARCHIVE"), Env(L"UNZIP_TARGET"), false);
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory));
    std::string report = "RESULT " + std::to_string(extracted ? 1 : 0) + "\nPEAK_WORKING_SET " +
                         std::to_string(memory.PeakWorkingSetSize) + "\nPEAK_PAGEFILE " +
                         std::to_string(memory.PeakPagefileUsage) + "\n";
    TIME_ZONE_INFORMATION zone;
    GetTimeZoneInformation(&zone);
    report += "BIAS " + std::to_string(zone.Bias) + "\n";
    report += "ACP " + std::to_string(GetACP()) + "\nTHREAD_CP " + std::to_string(ThreadCodePage()) + "\n";
    std::wstring file = Env(L"UNZIP_FILE");
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!file.empty() && GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) {
        FILETIME local;
        FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
        report += "LOCAL_WRITE " + Format(local) + "\nUTC_WRITE " + Format(data.ftLastWriteTime) + "\n";
    }
    report += "END\n";
    std::fputs(report.c_str(), stdout);
    std::fflush(stdout);
    std::wstring reportFile = Env(L"UNZIP_REPORT");
    if (!reportFile.empty()) {
        // Written whole under another name first: the parent polls for the file.
        ASSERT_TRUE(WriteFileBytes(reportFile + L".part", report));
        ASSERT_TRUE(MoveFileW((reportFile + L".part").c_str(), reportFile.c_str()));
    }
}

// --- parent side ------------------------------------------------------------

struct ChildReport {
    std::map<std::string, std::string> values;
    const std::string& operator[](const char* key) { return values[key]; }
};

ChildReport ParseReport(const std::string& text)
{
    ChildReport report;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t space = line.find(' ');
        if (space != std::string::npos && space > 0 && line[0] >= 'A' && line[0] <= 'Z')
            report.values[line.substr(0, space)] = line.substr(space + 1);
        start = end + 1;
    }
    return report;
}

// Runs the child with the given environment additions, then removes them again.
ChildReport RunChild(const std::map<std::wstring, std::wstring>& environment)
{
    for (const auto& v : environment)
        SetEnvironmentVariableW(v.first.c_str(), Escape(v.second).c_str());
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    ProcessResult r = RunProcess(Quote(self) + L" --gtest_also_run_disabled_tests --gtest_filter=UnzipChild.*", 120000);
    for (const auto& v : environment)
        SetEnvironmentVariableW(v.first.c_str(), nullptr);

    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    ChildReport report = ParseReport(r.output);
    EXPECT_EQ(report["RESULT"], "1") << r.output;
    return report;
}

// Wine gives a process the time zone of its Linux environment's TZ, and its
// ANSI code page from the Linux locale, and a Windows child inherits the Linux
// environment of its parent, not the Windows one. So the child is started
// through env(1) with its own Linux variables (`linuxVariables`: NAME=value,
// apart by spaces) and its own variables; Wine does not track a Linux program,
// hence the report file. The report's text goes to *text.
ChildReport RunChildUnderLinuxVariables(const std::wstring& linuxVariables,
                                        const std::map<std::wstring, std::wstring>& environment,
                                        const std::wstring& reportFile, std::string* text)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"/usr/bin/env " + linuxVariables + L" UNZIP_REPORT=" + Escape(reportFile);
    for (const auto& v : environment)
        command += L" " + v.first + L"=" + Escape(v.second);
    // The Wine loader of this program's own architecture, as the test scripts
    // chose it (the `wine` wrapper may pick the other one).
    const std::wstring loader = Env(L"WINELOADER");
    command += L" " + (loader.empty() ? std::wstring(L"wine") : loader) + L" " + self +
               L" --gtest_also_run_disabled_tests --gtest_filter=UnzipChild.*";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    EXPECT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        << GetLastError();
    if (info.hProcess)
        CloseHandle(info.hProcess);
    if (info.hThread)
        CloseHandle(info.hThread);
    EXPECT_TRUE(WaitUntil([&] { return FileExists(reportFile); }, 60000, 50)) << "no report from the child";
    *text = ReadFileBytes(reportFile);
    return ParseReport(*text);
}

ChildReport RunChildInTimeZone(const std::wstring& zone, const std::map<std::wstring, std::wstring>& environment,
                               const std::wstring& reportFile)
{
    std::string text;
    ChildReport report = RunChildUnderLinuxVariables(L"TZ=" + zone, environment, reportFile, &text);
    EXPECT_EQ(report["RESULT"], "1") << text;
    return report;
}

unsigned long long FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (unsigned long long)data.nFileSizeHigh << 32 | data.nFileSizeLow;
}

TEST(UnzipProcess, PeakMemoryDoesNotGrowWithTheEntry)
{
    // A 4 KiB pseudo-random pattern, repeated: the archive stays small while the
    // entry is 16 or 256 MiB once inflated.
    std::string pattern(4096, '\0');
    unsigned state = 12345;
    for (char& c : pattern) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    struct Size {
        const wchar_t* tag;
        long long repeat;
        unsigned long peakWorkingSet;
        unsigned long peakPagefile;
    };
    Size sizes[] = {{L"16", 4096, 0, 0}, {L"256", 65536, 0, 0}};
    for (Size& size : sizes) {
        TempDir dir;
        ZipEntrySpec entry;
        entry.name = "big.bin";
        entry.data = pattern;
        entry.repeat = size.repeat;
        MakeZip(dir / L"big.zip", {entry});
        ChildReport report = RunChild({{L"UNZIP_ARCHIVE", dir / L"big.zip"}, {L"UNZIP_TARGET", dir / L"out"}});
        EXPECT_EQ(FileSize(dir / L"out\\big.bin"), 4096ull * size.repeat);
        size.peakWorkingSet = std::strtoul(report["PEAK_WORKING_SET"].c_str(), nullptr, 10);
        size.peakPagefile = std::strtoul(report["PEAK_PAGEFILE"].c_str(), nullptr, 10);
        ASSERT_GT(size.peakWorkingSet, 0ul);
    }
    // Holding the entry would add 240 MiB; a few MiB cover the noise.
    const long long margin = 4 << 20;
    EXPECT_LT((long long)sizes[1].peakWorkingSet - (long long)sizes[0].peakWorkingSet, margin)
        << "peak working set " << sizes[0].peakWorkingSet << " vs " << sizes[1].peakWorkingSet;
    EXPECT_LT((long long)sizes[1].peakPagefile - (long long)sizes[0].peakPagefile, margin)
        << "peak commit " << sizes[0].peakPagefile << " vs " << sizes[1].peakPagefile;
    std::printf("peak working set %lu / %lu, peak commit %lu / %lu bytes (16 / 256 MiB)\n", sizes[0].peakWorkingSet,
                sizes[1].peakWorkingSet, sizes[0].peakPagefile, sizes[1].peakPagefile);
}

TEST(UnzipProcess, SameLocalWallClockTimeInTwoTimeZones)
{
    TempDir dir;
    ZipEntrySpec entry;
    entry.name = "dated.txt";
    entry.data = "dated";
    MakeZip(dir / L"dated.zip", {entry});   // 2020-01-02 03:04:06

    std::map<std::string, ChildReport> reports;
    for (const char* zone : {"UTC", "Asia/Tokyo"}) {
        std::wstring tag = zone[0] == 'U' ? L"utc" : L"tokyo";
        std::wstring target = dir / (L"out-" + tag);
        reports[zone] = RunChildInTimeZone(std::wstring(zone, zone + std::strlen(zone)),
                                           {{L"UNZIP_ARCHIVE", dir / L"dated.zip"}, {L"UNZIP_TARGET", target},
                                            {L"UNZIP_FILE", target + L"\\dated.txt"}},
                                           dir / (L"report-" + tag + L".txt"));
    }
    ASSERT_EQ(reports["UTC"]["BIAS"], "0");
    ASSERT_EQ(reports["Asia/Tokyo"]["BIAS"], "-540") << "the child runs nine hours ahead of UTC";
    EXPECT_EQ(reports["UTC"]["LOCAL_WRITE"], "2020-01-02 03:04:06");
    EXPECT_EQ(reports["Asia/Tokyo"]["LOCAL_WRITE"], "2020-01-02 03:04:06");
    // Tokyo is nine hours ahead, so the same wall-clock time is an earlier instant.
    EXPECT_EQ(reports["UTC"]["UTC_WRITE"], "2020-01-02 03:04:06");
    EXPECT_EQ(reports["Asia/Tokyo"]["UTC_WRITE"], "2020-01-01 18:04:06");
}

void CopyFolder(const std::wstring& from, const std::wstring& to)
{
    MakeFolders(to);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((from + L"\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << UnixPath(from);
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CopyFolder(from + L"\\" + name, to + L"\\" + name);
        else
            EXPECT_TRUE(CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE));
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

TEST(UnzipProcess, EntryNamesAndArchivePathInTheThreadCodePage)
{
    // Wine takes the ANSI code page from the Linux locale: 936 for zh_CN, and
    // UTF-8 for a locale whose Windows counterpart has no ANSI code page of its
    // own, such as hi_IN, as Windows does with "Use Unicode UTF-8 for worldwide
    // language support" turned on. File names reach Linux in the locale's
    // character set, so hi_IN.UTF-8 has to be a real locale: the C.UTF-8 data
    // under that name, found through LOCPATH.
    TempDir locales;
    CopyFolder(L"Z:\\usr\\lib\\locale\\C.utf8", locales / L"hi_IN.UTF-8");
    const std::wstring utf8 = L"LOCPATH=" + Wide(UnixPath(locales.Path())) + L" LANG=hi_IN.UTF-8 LC_ALL=hi_IN.UTF-8";
    const std::wstring gbk = L"LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8";
    ZipEntrySpec utf8Name;   // 中文/说明.txt, stored as UTF-8 with its flag, as zipfile stores it
    utf8Name.name = "\xe4\xb8\xad\xe6\x96\x87/\xe8\xaf\xb4\xe6\x98\x8e.txt";
    utf8Name.data = "content";
    ZipEntrySpec gbkName = utf8Name;   // the same name in code page 936, as Windows tools store it
    gbkName.name = "\xd6\xd0\xce\xc4/\xcb\xb5\xc3\xf7.txt";
    gbkName.rawName = true;
    const std::wstring package = L"\u5b89\u88c5\u5305.zip";   // 安装包.zip
    // What a lossy conversion makes of an unpaired surrogate: U+FFFD, a valid
    // name, under which the same archive lies, so that opening it would succeed.
    const std::wstring replaced = L"\ufffd.zip";
    struct Case {
        const char* what;
        std::wstring locale;
        const char* codePage;
        ZipEntrySpec entry;
        std::wstring asked;   // the archive's name handed to Unzip
        bool extracts;
    };
    const Case cases[] = {
        {"UTF-8: a Chinese name and path", utf8, "65001", utf8Name, package, true},
        {"936: a Chinese name and path, as before", gbk, "936", gbkName, package, true},
        {"UTF-8: an unpaired surrogate in the path", utf8, "65001", utf8Name, L"\xd800.zip", false},
        {"936: an unpaired surrogate in the path, as before", gbk, "936", gbkName, L"\xd800.zip", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::wstring folder = dir / L"\u4e0b\u8f7d";   // 下载
        const std::wstring target = dir / L"\u76ee\u6807";   // 目标
        MakeFolders(folder);
        MakeZip(dir / L"made.zip", {c.entry});
        ASSERT_TRUE(CopyFileW((dir / L"made.zip").c_str(), (folder + L"\\" + package).c_str(), FALSE));
        ASSERT_TRUE(CopyFileW((dir / L"made.zip").c_str(), (folder + L"\\" + replaced).c_str(), FALSE));

        std::string text;
        // Wine 8 takes flags for code page 65001 that Windows refuses; the child
        // refuses them as Windows does.
        ChildReport report = RunChildUnderLinuxVariables(
            c.locale,
            {{L"UNZIP_ARCHIVE", folder + L"\\" + c.asked}, {L"UNZIP_TARGET", target}, {L"UNZIP_WINDOWS_RULES", L"1"}},
            dir / L"report.txt", &text);
        ASSERT_EQ(report["THREAD_CP"], c.codePage) << text;
        ASSERT_EQ(report["ACP"], c.codePage) << text;
        EXPECT_EQ(report["RESULT"], c.extracts ? "1" : "0") << text;
        if (c.extracts) {
            EXPECT_EQ(ReadFileBytes(target + L"\\\u4e2d\u6587\\\u8bf4\u660e.txt"), "content");
        } else {
            EXPECT_FALSE(FolderExists(target)) << "the archive never opened";
        }
    }
}

} // namespace
