/*
 * Checks GetFileMd5 against known digests and against Python's hashlib over sizes around its read
 * and block boundaries, up to 64 MiB. Also covers files that cannot be opened, including one held
 * open elsewhere without sharing, and paths the ANSI code page can or cannot express. Md5Of turns
 * every result into text and enforces the output form of 32 lower-case hex digits, with "(none)"
 * standing for no string.
 */
#include "packages/FileMd5.h"
#include "packages/TextConversion.h"

#include "TempDir.h"
#include "TestServer.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

using namespace testsupport;

namespace {

// The digest of a file as text, "(none)" when GetFileMd5 gives no string.
std::string Md5Of(const std::wstring& path)
{
    // The wide path is narrowed to the ANSI code page because GetFileMd5 takes a narrow path;
    // PathsInTheAnsiCodePage depends on this.
    std::unique_ptr<char[]> md5 = GetFileMd5(WideToAnsi(path).c_str());
    if (!md5)
        return "(none)";
    std::string text(md5.get());
    EXPECT_EQ(text.size(), 32u) << text;
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos)
        << text << ": only lower-case hexadecimal digits";
    return text;
}

TEST(GetFileMd5, RfcTestSuite)
{
    struct Case {
        const char* message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Every case writes to the same path, so each digest reflects only that case's message.
        std::wstring path = dir / L"message.txt";
        ASSERT_TRUE(WriteFileBytes(path, c.message));
        EXPECT_EQ(Md5Of(path), c.digest) << "MD5(\"" << c.message << "\")";
    }
}

TEST(GetFileMd5, MatchesHashlibAcrossPieceAndBlockBoundaries)
{
    // Around the 1,024-byte read piece, the 64-byte block and the 56-byte point
    // where the length no longer fits the last block, then a few larger files.
    const long long sizes[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 1023, 1024, 1025, 2048, 100000, 1048583};
    TempDir dir;
    unsigned seed = 1;
    for (long long size : sizes) {
        std::wstring path = dir / (L"r" + std::to_wstring(size) + L".bin");
        // Each size gets its own seed, so the contents differ from file to file but are the same
        // on every run.
        WriteRandomFile(path, size, seed++);
        EXPECT_EQ(Md5Of(path), PythonMd5(path)) << size << " bytes";
    }
}

TEST(GetFileMd5, SixtyFourMebibyteFile)
{
    TempDir dir;
    std::wstring path = dir / L"big.bin";
    // 64ll << 20 is 67,108,864 bytes, far more than one read piece.
    WriteRandomFile(path, 64ll << 20, 42);
    EXPECT_EQ(Md5Of(path), PythonMd5(path));
}

TEST(GetFileMd5, FilesThatCannotBeOpenedGiveNoString)
{
    TempDir dir;
    EXPECT_EQ(Md5Of(dir / L"missing.bin"), "(none)");
    EXPECT_EQ(Md5Of(dir / L"no-folder\\missing.bin"), "(none)");

    std::wstring locked = dir / L"locked.bin";
    ASSERT_TRUE(WriteFileBytes(locked, "abc"));
    // A share mode of 0 makes GetFileMd5's own open fail while this handle stays open.
    HANDLE holder = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Md5Of(locked), "(none)") << "opened elsewhere without sharing";
    CloseHandle(holder);
    // The expected value is the "abc" digest from the first test, the contents written above.
    EXPECT_EQ(Md5Of(locked), "900150983cd24fb0d6963f7d28e17f72") << "readable again once released";
}

TEST(GetFileMd5, PathsInTheAnsiCodePage)
{
    TempDir dir;
    std::wstring chinese = dir / L"\u5b89\u88c5\u5305.zip";   // expressible in code page 936
    ASSERT_TRUE(WriteFileBytes(chinese, "abc"));
    // Matching the "abc" digest shows that the narrowed path reached the file that was written.
    EXPECT_EQ(Md5Of(chinese), "900150983cd24fb0d6963f7d28e17f72");

    // Thai has no place in code page 936: the narrow path names another file.
    std::wstring thai = dir / L"\u0e01.zip";
    ASSERT_TRUE(WriteFileBytes(thai, "abc"));
    EXPECT_EQ(Md5Of(thai), "(none)");
}

} // namespace
