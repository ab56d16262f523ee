// Times one CUnzipper::Unzip of an archive into a folder: unzip_bench <zip> <folder>
// Prints the seconds and the throughput in uncompressed megabytes per second.
#include "packages/TextConversion.h"
#include "packages/Unzipper.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: unzip_bench <zip> <folder>\n");
        return 2;
    }
    std::wstring archive = AnsiToWide(argv[1], std::strlen(argv[1]));
    std::wstring target = AnsiToWide(argv[2], std::strlen(argv[2]));

    // The uncompressed total, read first so that only the extraction is timed.
    double megabytes = 0;
    int entries = 0;
    {
        CUnzipper reader;
        if (!reader.OpenArchive(archive))
            return 1;
        ZipEntryInfo info;
        for (bool more = reader.MoveToFirstEntry(); more; more = reader.MoveToNextEntry()) {
            if (reader.ReadEntryInfo(info)) {
                megabytes += info.m_uncompressedSize / 1e6;
                ++entries;
            }
        }
    }

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    bool extracted = CUnzipper::Unzip(archive, target, false);
    QueryPerformanceCounter(&end);
    double seconds = double(end.QuadPart - start.QuadPart) / frequency.QuadPart;
    std::printf("%s %d entries %.1f MB %.3f s %.1f MB/s\n", extracted ? "ok" : "FAILED", entries, megabytes, seconds,
                megabytes / seconds);
    return extracted ? 0 : 1;
}
