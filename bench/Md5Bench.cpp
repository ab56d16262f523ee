// Times GetFileMd5 on one file: md5_bench <file> [runs]
// Prints the digest and the best run's throughput, for comparison with md5sum.
#include "packages/FileMd5.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: md5_bench <file> [runs]\n");
        return 2;
    }
    // With zero or negative runs the loop never runs, so the digest stays empty and best stays
    // 1e30.
    int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(argv[1], GetFileExInfoStandard, &data))
        return 1;
    // The two 32-bit halves of the size are combined in double: a high part of 1 and a low part of
    // 0 give 4294.967296 MB.
    double megabytes = ((double)data.nFileSizeHigh * 4294967296.0 + data.nFileSizeLow) / 1e6;

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    double best = 1e30;
    std::string digest;
    for (int i = 0; i < runs; ++i) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        std::unique_ptr<char[]> md5 = GetFileMd5(argv[1]);
        QueryPerformanceCounter(&end);
        // A null digest ends the program with 1 before any timing is kept.
        if (!md5)
            return 1;
        digest = md5.get();
        double seconds = double(end.QuadPart - start.QuadPart) / frequency.QuadPart;
        // Only the fastest run counts, so a cold first read of the file does not set the
        // throughput.
        if (seconds < best)
            best = seconds;
    }
    std::printf("%s %.3f s %.1f MB/s\n", digest.c_str(), best, megabytes / best);
    return 0;
}
