/*
 * Tests CFileVersionInfo on the running test program, on the built program and on fixture
 * executables next to the tests. The fixtures cover all twelve strings, files with no resource or
 * no translation table, and several language blocks. Failed or partial second reads must clear
 * what an earlier read left behind. ChooseTranslation and FindTranslation are also checked
 * directly on hand-built translation tables, including tables given a short byte size.
 */
#include "packages/FileVersionInfo.h"

#include "TempDir.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testsupport;

namespace {

std::wstring Fixture(const wchar_t* name)
{
    // Fixture executables lie in the program folder, named by the fixture plus ".exe".
    return ProgramFolder() + name + L".exe";
}

std::vector<std::wstring> AllStrings(const CFileVersionInfo& info)
{
    return {info.GetCompanyName(),      info.GetFileDescription(), info.GetFileVersion(),
            info.GetInternalName(),     info.GetLegalCopyright(),  info.GetOriginalFileName(),
            info.GetProductName(),      info.GetProductVersion(),  info.GetComments(),
            info.GetLegalTrademarks(),  info.GetPrivateBuild(),    info.GetSpecialBuild()};
}

void ExpectNothingRead(const CFileVersionInfo& info)
{
    for (const std::wstring& s : AllStrings(info))
        EXPECT_EQ(s, L"");
    const VS_FIXEDFILEINFO zero = {};
    // Comparing against a value-initialized struct checks that every byte of the fixed part is
    // zero, not just the version fields.
    EXPECT_EQ(memcmp(&info.GetFixedFileInfo(), &zero, sizeof(zero)), 0) << "fixed file information is zero";
}

TEST(CFileVersionInfo, ConstructedEmpty)
{
    CFileVersionInfo info;
    ExpectNothingRead(info);
}

TEST(CFileVersionInfo, ReadsQuorvanesOwnResource)
{
    CFileVersionInfo info;
    ASSERT_TRUE(info.Create(BinFolder() + L"Quorvane.exe"));
    const VS_FIXEDFILEINFO& fixed = info.GetFixedFileInfo();
    // This is the signature value that every VS_FIXEDFILEINFO carries, so a match shows the fixed
    // block itself was read.
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(HIWORD(fixed.dwFileVersionMS), 1);
    EXPECT_EQ(LOWORD(fixed.dwFileVersionMS), 0);
    EXPECT_EQ(HIWORD(fixed.dwFileVersionLS), 4);
    EXPECT_EQ(LOWORD(fixed.dwFileVersionLS), 0);
    EXPECT_EQ(info.GetFileDescription(), L"Quorvane");
}

TEST(CFileVersionInfo, WithoutAPathReadsTheRunningExecutable)
{
    CFileVersionInfo info;
    ASSERT_TRUE(info.Create());
    // The high and low words give 7.6 and 5.4, which is the running test program's version
    // 7.6.5.4.
    EXPECT_EQ(info.GetFixedFileInfo().dwFileVersionMS, 0x00070006u);
    EXPECT_EQ(info.GetFixedFileInfo().dwFileVersionLS, 0x00050004u);
    EXPECT_EQ(info.GetFileDescription(), L"version reader tests");
}

TEST(CFileVersionInfo, ReadsAllTwelveStrings)
{
    CFileVersionInfo info;
    ASSERT_TRUE(info.Create(Fixture(L"version_tool")));
    // The resource spells the key "OriginalFilename"; the lookup ignores case.
    const std::vector<std::wstring> expected = {
        L"Tovrin Tools", L"jq 数据处理工具", L"65535.0.10.7", L"utility_jq", L"(C) Tovrin", L"utility_jq.exe",
        L"jq for Tovrin", L"2.0", L"a comment", L"a trademark", L"private 12", L"special 34"};
    EXPECT_EQ(AllStrings(info), expected);
    // These are 0xFFFF.0 and 0xA.7, so the fixed version is 65535.0.10.7, the same as the
    // FileVersion string above.
    EXPECT_EQ(info.GetFixedFileInfo().dwFileVersionMS, 0xFFFF0000u);
    EXPECT_EQ(info.GetFixedFileInfo().dwFileVersionLS, 0x000A0007u);
}

TEST(CFileVersionInfo, MissingFileOrNoResourceGivesFalse)
{
    TempDir dir;
    for (const std::wstring& path : {Fixture(L"version_none"), dir / L"missing.exe", dir / L"not-a-program.txt"}) {
        // The text file is written only on its own pass, just before it is read.
        if (path == dir / L"not-a-program.txt")
            WriteFileBytes(path, "plain text, no resource");
        CFileVersionInfo info;
        EXPECT_FALSE(info.Create(path)) << UnixPath(path);
        ExpectNothingRead(info);
    }
}

TEST(CFileVersionInfo, ASecondReadWithoutResourceKeepsNothingOfTheFirst)
{
    CFileVersionInfo info;
    ASSERT_TRUE(info.Create(Fixture(L"version_tool")));
    ASSERT_EQ(info.GetSpecialBuild(), L"special 34");
    EXPECT_FALSE(info.Create(Fixture(L"version_none")));
    ExpectNothingRead(info);
}

TEST(CFileVersionInfo, WithoutATranslationTableReadsOnlyTheFixedPart)
{
    CFileVersionInfo info;
    // A first read that finds strings is needed, so that the empty strings after the second read
    // prove the earlier strings were cleared.
    ASSERT_TRUE(info.Create(Fixture(L"version_lang_0407")));
    EXPECT_TRUE(info.Create(Fixture(L"version_no_translation")));
    // These give the fixed version 3.1.4.1.
    EXPECT_EQ(info.GetFixedFileInfo().dwFileVersionMS, 0x00030001u);
    EXPECT_EQ(info.GetFixedFileInfo().dwFileVersionLS, 0x00040001u);
    for (const std::wstring& s : AllStrings(info))
        EXPECT_EQ(s, L"") << "no block is named, and nothing of the earlier read stays";
}

// End to end with the user language that Wine gives the zh_CN locale.
TEST(CFileVersionInfo, ReadsTheBlockChosenForTheUsersLanguage)
{
    // The four cases below depend on this language; any other would choose different blocks.
    ASSERT_EQ(GetUserDefaultLangID(), 0x0804) << "the tests expect the zh_CN user language";
    const struct {
        const wchar_t* fixture;
        const wchar_t* description;
    } cases[] = {
        {L"version_lang_0409_0804", L"block 0804"},  // the user's language, with its own code page
        {L"version_lang_0809", L"block 0809"},       // nothing closer: English by its low byte
        {L"version_lang_0409_0000", L"block 0000"},  // neutral before English
        {L"version_lang_0407", L"block 0407"},       // no match at all: the first entry
    };
    for (const auto& c : cases) {
        CFileVersionInfo info;
        EXPECT_TRUE(info.Create(Fixture(c.fixture))) << c.fixture;
        EXPECT_EQ(info.GetFileDescription(), c.description) << c.fixture;
    }
}

DWORD Entry(LANGID language, WORD codePage)
{
    // Packs the language into the low word and the code page into the high one: Entry(0x0804, 936)
    // is 0x03A80804.
    return MAKELONG(language, codePage);
}

TEST(CFileVersionInfo, ChoosesTheLanguageBlockForAnyUserLanguage)
{
    const struct {
        const char* what;
        LANGID user;
        std::vector<DWORD> table;
        DWORD chosen;
    } cases[] = {
        {"exact match listed second", 0x0804, {Entry(0x0409, 1200), Entry(0x0804, 936)}, Entry(0x0804, 936)},
        {"primary language by the low eight bits", 0x0409, {Entry(0x0809, 1200)}, Entry(0x0809, 1200)},
        {"neutral before English", 0x0804, {Entry(0x0409, 1200), Entry(0x0000, 1200)}, Entry(0x0000, 1200)},
        {"first entry when nothing matches", 0x0804, {Entry(0x0407, 1252)}, Entry(0x0407, 1252)},
        {"exact match before an earlier primary match", 0x0809, {Entry(0x0409, 1200), Entry(0x0809, 1252)},
         Entry(0x0809, 1252)},
        {"the user's primary language before neutral", 0x0409, {Entry(0x0000, 1200), Entry(0x0809, 1200)},
         Entry(0x0809, 1200)},
        {"English by its low byte for a Chinese user", 0x0804, {Entry(0x0407, 1252), Entry(0x0c09, 1200)},
         Entry(0x0c09, 1200)},
        {"a German user with Swiss German and English", 0x0407, {Entry(0x0409, 1200), Entry(0x0807, 1252)},
         Entry(0x0807, 1252)},
    };
    for (const auto& c : cases) {
        DWORD chosen = 0;
        // The table size is passed in bytes, not entries, which is why it is multiplied by
        // sizeof(DWORD).
        EXPECT_TRUE(CFileVersionInfo::ChooseTranslation(c.user, c.table.data(),
                                                        static_cast<UINT>(c.table.size() * sizeof(DWORD)), &chosen))
            << c.what;
        EXPECT_EQ(chosen, c.chosen) << c.what;
    }
    DWORD chosen = 0x12345678;
    EXPECT_FALSE(CFileVersionInfo::ChooseTranslation(0x0804, nullptr, 0, &chosen)) << "no table";
    const DWORD one = Entry(0x0804, 936);
    // Three bytes are less than one four-byte entry, so the table counts as empty.
    EXPECT_FALSE(CFileVersionInfo::ChooseTranslation(0x0804, &one, 3, &chosen)) << "less than one entry";
}

TEST(CFileVersionInfo, FindTranslationMatchesWholeLanguageThenLowByte)
{
    const DWORD table[] = {Entry(0x0407, 1252), Entry(0x0809, 1200), Entry(0x0409, 936), Entry(0x0c09, 1252)};
    const UINT bytes = sizeof(table);
    DWORD found = 0;

    EXPECT_TRUE(CFileVersionInfo::FindTranslation(0x0409, table, bytes, &found, false));
    EXPECT_EQ(found, Entry(0x0409, 936)) << "the whole entry, code page included";

    EXPECT_FALSE(CFileVersionInfo::FindTranslation(0x1009, table, bytes, &found, false)) << "exact only";
    // 0x1009 has low byte 0x09, and 0x0809 is the first entry with that low byte; 0x0c09, later in
    // the table, is passed over.
    EXPECT_TRUE(CFileVersionInfo::FindTranslation(0x1009, table, bytes, &found, true));
    EXPECT_EQ(found, Entry(0x0809, 1200)) << "the first entry whose low eight bits match";

    // The low byte 0x07 matches only 0x0407.
    EXPECT_TRUE(CFileVersionInfo::FindTranslation(0x0807, table, bytes, &found, true));
    EXPECT_EQ(found, Entry(0x0407, 1252));

    EXPECT_FALSE(CFileVersionInfo::FindTranslation(0x0804, table, bytes, &found, true));
    // 11 bytes hold two whole entries, 0x0407 and 0x0809, so the third entry, 0x0409, is never
    // reached.
    EXPECT_FALSE(CFileVersionInfo::FindTranslation(0x0409, table, 2 * sizeof(DWORD) + 3, &found, false))
        << "only whole entries within the size are looked at";
    EXPECT_FALSE(CFileVersionInfo::FindTranslation(0x0407, table, 0, &found, true)) << "an empty table";
}

} // namespace
