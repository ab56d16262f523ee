// Extraction watched from outside: each case runs Unzip in a fresh process of
// this program (a DISABLED_ child test), so that the peak working set of one
// archive size cannot hide behind another's, and so that each process can have
// its own time zone.
#include "packages/Unzipper.h"

#include "ChildProcess.h"
#include "TempDir.h"
#include "TestServer.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

using namespace testsupport;

namespace {

std::wstring Env(const wchar_t* name)
{
    wchar_t value[1024];
    DWORD n = GetEnvironmentVariableW(name, value, 1024);
    return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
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
// UNZIP_FILE as local and as UTC time. The report goes to standard output and,
// when UNZIP_REPORT names a file, to that file, ending with "END".
TEST(UnzipChild, DISABLED_ExtractAndReport)
{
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
        SetEnvironmentVariableW(v.first.c_str(), v.second.c_str());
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

// Wine gives a process the time zone of its Linux environment's TZ, and a
// Windows child inherits the Linux environment of its parent, not the Windows
// one. So the child is started through env(1) with its own TZ and variables;
// Wine does not track a Linux program, hence the report file.
ChildReport RunChildInTimeZone(const std::wstring& zone, const std::map<std::wstring, std::wstring>& environment,
                               const std::wstring& reportFile)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"/usr/bin/env TZ=" + zone + L" UNZIP_REPORT=" + reportFile;
    for (const auto& v : environment)
        command += L" " + v.first + L"=" + v.second;
    command += L" wine " + std::wstring(self) + L" --gtest_also_run_disabled_tests --gtest_filter=UnzipChild.*";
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
    std::string text = ReadFileBytes(reportFile);
    ChildReport report = ParseReport(text);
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

} // namespace
