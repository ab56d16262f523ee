/*
 * Exercises DebugLog, a printf-style wide-text writer aimed at a console handle, through
 * DebugLogCapture, which gathers what reaches the console. The cases cover a null handle writing
 * nothing, a null format writing a bare line feed, the cap on one call's length, output landing on
 * the real screen buffer, and whole texts from concurrent threads.
 */
#include "packages/DebugLog.h"

#include "DebugLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using testsupport::DebugLogCapture;

namespace {

TEST(DebugLog, WithoutAConsoleNothingIsWritten)
{
    DebugLogCapture log;
    DebugLog(nullptr, L"never %s\n", L"shown");
    EXPECT_EQ(log.Text(), L"");
}

TEST(DebugLog, FormatsWideTextAndNumbers)
{
    HANDLE console = DebugLogCapture::Console();
    ASSERT_NE(console, nullptr);
    DebugLogCapture log;
    DebugLog(console, L"%s: %d of %d\n", L"UnZipFileThread", 3, 7);
    DebugLog(console, L"\x4E2D\x6587 %s\n", L"\x5B89\x88C5");
    EXPECT_EQ(log.Text(), L"UnZipFileThread: 3 of 7\n\x4E2D\x6587 \x5B89\x88C5\n");
}

TEST(DebugLog, NullFormatWritesALineFeed)
{
    DebugLogCapture log;
    DebugLog(DebugLogCapture::Console(), nullptr);
    EXPECT_EQ(log.Text(), L"\n");
}

TEST(DebugLog, TextOverOneMebicharacterIsCutNotOverflowed)
{
    DebugLogCapture log;
    std::wstring huge(1500000, L'x');
    DebugLog(DebugLogCapture::Console(), L"%s", huge.c_str());
    // 1048575 is 1048576 minus one. A longer text is cut to exactly that length, and a text of
    // that length passes unchanged.
    EXPECT_EQ(log.Text().size(), 1048575u);
    log.Clear();
    std::wstring fits(1048575, L'y');
    DebugLog(DebugLogCapture::Console(), L"%s", fits.c_str());
    EXPECT_EQ(log.Text().size(), 1048575u) << "the longest text that fits is written whole";
}

TEST(DebugLog, ReachesTheRealConsoleScreen)
{
    HANDLE console = DebugLogCapture::Console();
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &info)) << "the test process has no console screen";
    // Writes at column 0 of row 3 and reads back 15 characters, the length of "screen-check-42".
    COORD row = {0, 3};
    ASSERT_TRUE(SetConsoleCursorPosition(console, row));
    DebugLog(console, L"screen-check-%d", 42);
    wchar_t text[32] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadConsoleOutputCharacterW(console, text, 15, row, &read));
    EXPECT_EQ(std::wstring(text, read), L"screen-check-42");
}

// Four threads write 50 lines each. Only containment is checked, so lines may interleave, but no
// single line may be split.
TEST(DebugLog, ThreadsWriteWholeTexts)
{
    DebugLogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                DebugLog(DebugLogCapture::Console(), L"[thread %d line %d]\n", t, i);
        });
    for (auto& th : threads)
        th.join();
    std::wstring text = log.Text();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 50; ++i)
            EXPECT_NE(text.find(L"[thread " + std::to_wstring(t) + L" line " + std::to_wstring(i) + L"]\n"),
                      std::wstring::npos);
}

} // namespace
