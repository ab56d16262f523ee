/*
 * Tests the user-store file helpers and the UserStore class against temporary folders.
 * ReadUserStoreFile is expected to return a file's leading bytes, at most 99 and stopping at the
 * first zero byte, and to return an empty string for anything it cannot open. WriteUserStoreFile
 * must replace a file's bytes exactly or, when it fails, change nothing. The UserStore tests
 * redirect the application-data folder with AppDataRedirect before each store is built, then check
 * the paths it reports and what Save writes. HeldOpen plays the part of another process that holds
 * a store file open.
 */
#include "launcher/UserStore.h"

#include "AppDataRedirect.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <windows.h>

using namespace testsupport;

namespace {

// Keeps a file open with share mode 0 for its whole lifetime, so any other open of the same path
// fails until it is destroyed.
class HeldOpen {
public:
    // OPEN_EXISTING leaves the handle at INVALID_HANDLE_VALUE for a missing path, so the tests
    // assert IsOpen before they rely on the lock.
    explicit HeldOpen(const std::wstring& path)
        : m_handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    ~HeldOpen()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

// Letters cycle through A to Z, so Sequence(28) is A to Z followed by AB. The first k bytes of a
// longer sequence therefore equal Sequence(k), which lets a 150-byte file expect Sequence(99).
std::string Sequence(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>('A' + i % 26);
    return s;
}

TEST(ReadUserStoreFile, GivesTheLeadingBytesUpToTheFirstZero)
{
    TempDir dir(L"store");
    struct Case {
        const char* what;
        std::string content;
        std::string expected;
    };
    // The cases fix the 99-byte limit from both sides and drop everything after a zero byte. The
    // explicit lengths keep the embedded zeros in the content, and the multibyte UTF-8 bytes must
    // come back unconverted.
    const Case cases[] = {
        {"150 bytes", Sequence(150), Sequence(99)},
        {"exactly 99 bytes", Sequence(99), Sequence(99)},
        {"zero byte at index 5", std::string("abcde\0ghij", 10), "abcde"},
        {"zero byte first", std::string("\0abc", 4), ""},
        {"empty file", "", ""},
        {"UTF-8 bytes kept as they are", "\xE5\xAF\x86\xE7\xA0\x81", "\xE5\xAF\x86\xE7\xA0\x81"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case rewrites the same file, so each case overwrites the previous one.
        std::wstring path = dir / L"save.config";
        ASSERT_TRUE(WriteFileBytes(path, c.content));
        EXPECT_EQ(ReadUserStoreFile(path), c.expected);
    }
}

TEST(ReadUserStoreFile, UnopenableFileReadsAsEmpty)
{
    TempDir dir(L"store");
    EXPECT_EQ(ReadUserStoreFile(dir / L"missing.properties"), "");
    EXPECT_EQ(ReadUserStoreFile(dir / L"no\\such\\folder\\username.properties"), "");
    EXPECT_EQ(ReadUserStoreFile(L""), "");
    // A folder path can be opened by name but not read as a file, and it must still give an empty
    // string.
    EXPECT_EQ(ReadUserStoreFile(dir.Path()), "") << "a folder";

    std::wstring path = dir / L"username.properties";
    ASSERT_TRUE(WriteFileBytes(path, "being-written"));
    HeldOpen writer(path);
    ASSERT_TRUE(writer.IsOpen());
    // While another handle holds the file with no sharing, the read must fail as a whole and must
    // not return partial bytes.
    EXPECT_EQ(ReadUserStoreFile(path), "") << "locked against reading";
}

TEST(WriteUserStoreFile, ReplacesTheFileWithExactlyTheBytes)
{
    TempDir dir(L"store");
    std::wstring path = dir / L"save.config";
    // The values get shorter and then hold an empty string, a zero byte and CR LF. This shows the
    // file is truncated, not overwritten in place, and that the bytes are written as they are.
    const std::string values[] = {"first-and-longest-value", "short", "", std::string("a\0b\r\n", 5)};
    for (const std::string& v : values) {
        WriteUserStoreFile(path, v);
        std::string content;
        ASSERT_TRUE(ReadFileBytes(path, &content));
        EXPECT_EQ(content, v);
    }
}

TEST(WriteUserStoreFile, FailsSilentlyAndChangesNothing)
{
    TempDir dir(L"store");
    // The writer must not create a missing parent folder.
    WriteUserStoreFile(dir / L"missing\\save.config", "x");
    EXPECT_FALSE(FolderExists(dir / L"missing"));

    std::wstring path = dir / L"save.config";
    ASSERT_TRUE(WriteFileBytes(path, "kept"));
    {
        HeldOpen other(path);
        ASSERT_TRUE(other.IsOpen());
        WriteUserStoreFile(path, "replaced");
    }
    // The inner block closes the handle before this check; the write made while it was held must
    // have left the old bytes.
    EXPECT_EQ(ReadFileBytes(path), "kept") << "a file another process has open is left alone";
}

TEST(UserStore, LivesUnderTheApplicationDataFolder)
{
    TempDir dir(L"store");
    const std::wstring appData = dir / L"Roaming";
    MakeFolders(appData);
    AppDataRedirect redirect(appData);
    ASSERT_TRUE(redirect.Active());

    UserStore store;
    ASSERT_TRUE(store.Located());
    // The folder ends with a backslash, and the two file paths are that folder with the file name
    // appended.
    EXPECT_EQ(store.Folder(), appData + L"\\Tovrin\\Tovrin User\\");
    EXPECT_EQ(store.PasswordPath(), appData + L"\\Tovrin\\Tovrin User\\save.config");
    EXPECT_EQ(store.UserNamePath(), appData + L"\\Tovrin\\Tovrin User\\username.properties");

    // The first argument goes to username.properties and the second to save.config.
    store.Save("ivy", "pw");
    EXPECT_EQ(ReadUserStoreFile(store.PasswordPath()), "pw");
    EXPECT_EQ(ReadUserStoreFile(store.UserNamePath()), "ivy");
}

TEST(UserStore, SaveStillWritesTheOtherFileWhenOneIsLocked)
{
    TempDir dir(L"store");
    AppDataRedirect redirect(dir.Path().substr(0, dir.Path().size() - 1));
    ASSERT_TRUE(redirect.Active());
    UserStore store;
    ASSERT_TRUE(store.Located());
    // The first Save gives both files known old values, so the second Save can show which file
    // changed.
    store.Save("old-user", "old-pw");
    {
        HeldOpen ide(store.PasswordPath());
        ASSERT_TRUE(ide.IsOpen());
        // Only the password file is held, so its write fails while the user-name write still goes
        // through.
        store.Save("new-user", "new-pw");
    }
    EXPECT_EQ(ReadUserStoreFile(store.PasswordPath()), "old-pw");
    EXPECT_EQ(ReadUserStoreFile(store.UserNamePath()), "new-user");
}

TEST(UserStore, NotLocatedWithoutApplicationDataFolder)
{
    TempDir dir(L"store");
    // The redirect points at a folder that does not exist. The store must then report no location
    // and empty paths, and Save must not create the folder.
    AppDataRedirect redirect(dir / L"gone");
    ASSERT_TRUE(redirect.Active());
    UserStore store;
    EXPECT_FALSE(store.Located());
    EXPECT_EQ(store.PasswordPath(), L"");
    EXPECT_EQ(ReadUserStoreFile(store.PasswordPath()), "");
    store.Save("x", "y");
    EXPECT_FALSE(FolderExists(dir / L"gone"));
}

} // namespace
