/*
 * Tests the zip extractor in this process. Each case builds an archive with MakeZip from
 * ZipEntrySpec values, sometimes patches its bytes at offsets found through LocalHeader and
 * CentralRecord, then runs CUnzipper::Unzip or the class's own operations. The result is checked
 * through the sorted Tree of the target, the contents of the files and their local write times.
 * Several cases also take the whole workspace's tree, so that anything written outside the target
 * shows up too.
 */
#include "packages/Unzipper.h"

#include "PathReadingFailures.h"
#include "TempDir.h"
#include "TestServer.h"
#include "UnzipperTestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace testsupport;
using namespace unzippertest;

namespace {

ZipEntrySpec Entry(const std::string& name, const std::string& data = "x")
{
    ZipEntrySpec e;
    e.name = name;
    e.data = data;
    return e;
}

// The With… helpers take the spec by value and return the changed copy, so that they nest around
// Entry(...) in a single expression.
ZipEntrySpec WithMethod(ZipEntrySpec e, const char* method)
{
    e.method = method;
    return e;
}

ZipEntrySpec WithAttributes(ZipEntrySpec e, long long attributes)
{
    e.externalAttr = attributes;
    return e;
}

ZipEntrySpec WithBadCrc(ZipEntrySpec e)
{
    e.badCrc = true;
    return e;
}

std::string Format(const SYSTEMTIME& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// Converts with the process's current time-zone bias, so the expected strings are wall-clock times
// in the zone the test runs in.
std::string LocalTime(const FILETIME& utc)
{
    FILETIME local;
    SYSTEMTIME t;
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToSystemTime(&local, &t);
    return Format(t);
}

// The file's last-write time as local wall-clock time.
std::string LocalWriteTime(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return "(no file)";
    return LocalTime(data.ftLastWriteTime);
}

// Packs the two 16-bit DOS fields: year−1980 in bits 9–15, the month in bits 5–8 and the day in
// bits 0–4 of the date; the hour in bits 11–15, the minute in bits 5–10 and the seconds halved in
// bits 0–4 of the time. Example: 2021-03-04 05:06:08 gives date 41<<9|3<<5|4 = 21092 and time
// 5<<11|6<<5|4 = 10436. Odd seconds cannot be stored, so the tests use only even ones.
DWORD DosDateTime(int year, int month, int day, int hour, int minute, int second)
{
    return DWORD((year - 1980) << 9 | month << 5 | day) << 16 | DWORD(hour << 11 | minute << 5 | second / 2);
}

std::wstring Wide(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

// --- byte surgery on a finished archive ----------------------------------------

uint32_t Get32(const std::string& b, size_t at)
{
    // Little-endian read. Each char is cast to uint8_t before it is widened, so bytes of 0x80 and
    // above are not sign-extended into the upper bits.
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

uint16_t Get16(const std::string& b, size_t at)
{
    // Little-endian read of two bytes, cast the same way as in Get32.
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

void Put32(std::string& b, size_t at, uint32_t v)
{
    // Writes v least significant byte first, the order of every multi-byte field in a zip archive.
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

// Offset of the index-th local header (archives without data descriptors).
size_t LocalHeader(const std::string& zip, int index)
{
    // A local header is 30 fixed bytes, followed by the name (length at offset 26), the extra
    // field (length at offset 28) and the compressed data (size at offset 18). Skipping index
    // records this way is only correct when those sizes sit in the header itself, which is why
    // data descriptors must be absent.
    size_t at = 0;
    for (int i = 0; i < index; ++i)
        at += 30 + Get16(zip, at + 26) + Get16(zip, at + 28) + Get32(zip, at + 18);
    EXPECT_EQ(zip.compare(at, 4, "PK\x03\x04"), 0);
    return at;
}

size_t CentralRecord(const std::string& zip, int index)
{
    // The first central-directory signature in the file is taken as the start of the directory.
    // Each record is 46 fixed bytes, followed by the name (length at 28), the extra field (at 30)
    // and the comment (at 32).
    size_t at = zip.find("PK\x01\x02");
    for (int i = 0; i < index; ++i)
        at += 46 + Get16(zip, at + 28) + Get16(zip, at + 30) + Get16(zip, at + 32);
    EXPECT_EQ(zip.compare(at, 4, "PK\x01\x02"), 0);
    return at;
}

// --- whole archives ------------------------------------------------------------

TEST(Unzip, NestedNamesMakeTheirFoldersWithoutFolderEntries)
{
    // The three entries cover deflate through a large text, stored data, and names two levels deep
    // without any folder entries of their own.
    Workspace w;
    std::string big;
    for (int i = 0; i < 5000; ++i)
        big += "line " + std::to_string(i) + "\n";
    // NUL, CR LF and 0x1A bytes show that stored data arrives byte for byte, with no text-mode
    // translation.
    const std::string binary("\0\x01\xff\r\n\x1a end", 10);
    MakeZip(w.archive, {Entry("top.txt", "hello"), Entry("a/b/c.txt", big), WithMethod(Entry("a/d.bin", binary), "stored")});

    ASSERT_TRUE(CUnzipper::Unzip(w.archive, w.target, false));
    EXPECT_EQ(Tree(w.target), (Paths{L"a\\", L"a\\b\\", L"a\\b\\c.txt", L"a\\d.bin", L"top.txt"}));
    EXPECT_EQ(ReadFileBytes(w.Out(L"top.txt")), "hello");
    EXPECT_EQ(ReadFileBytes(w.Out(L"a\\b\\c.txt")), big);
    EXPECT_EQ(ReadFileBytes(w.Out(L"a\\d.bin")), binary);
    // No dateTime is set on the entry, so the file must get MakeZip's default time, read here as
    // local time.
    EXPECT_EQ(LocalWriteTime(w.Out(L"top.txt")), "2020-01-02 03:04:06");
    // Only the archive attribute is set: nothing from the entry adds read-only, hidden or system.
    EXPECT_EQ(GetFileAttributesW(w.Out(L"top.txt").c_str()), DWORD(FILE_ATTRIBUTE_ARCHIVE));
}

TEST(Unzip, FolderEntriesCreateFoldersWhereverTheyStand)
{
    Workspace w;
    MakeZip(w.archive, {Entry("x/y/f.txt", "f"), Entry("x/y/"), Entry("empty/"), Entry("deep/er/")});
    // Neither "new" nor "below" exists yet, so the target folder's whole chain must be created as
    // well.
    ASSERT_TRUE(CUnzipper::Unzip(w.archive, w.target + L"\\new\\below", false)) << "the target is created too";
    EXPECT_EQ(Tree(w.target + L"\\new\\below"),
              (Paths{L"deep\\", L"deep\\er\\", L"empty\\", L"x\\", L"x\\y\\", L"x\\y\\f.txt"}));
}

TEST(Unzip, ArchiveWithoutEntriesFails)
{
    Workspace w;
    MakeZip(w.archive, {});
    // minizip looks for the end record behind the first byte, so an archive
    // that is nothing but its end record does not even open.
    EXPECT_FALSE(CUnzipper::Unzip(w.archive, w.target, false));
    EXPECT_FALSE(FolderExists(w.target));

    // Behind a leading stub, as self-extracting archives have one, it opens
    // and is found to hold nothing.
    ASSERT_TRUE(WriteFileBytes(w.archive, std::string(64, 'S') + ReadFileBytes(w.archive)));
    // Opening the archive directly proves that the stub form is readable, so the failure below
    // comes from the lack of entries rather than from the open.
    CUnzipper unzipper;
    ASSERT_TRUE(unzipper.OpenArchive(w.archive));
    unzipper.CloseArchive();
    EXPECT_FALSE(CUnzipper::Unzip(w.archive, w.target, false));
    // The target is created before the archive turns out to be empty, and it is left behind,
    // empty.
    EXPECT_TRUE(FolderExists(w.target));
    EXPECT_EQ(Tree(w.target), Paths{});
}

TEST(Unzip, NameEndingInSlashIsAFolderWhateverItsAttributes)
{
    // Python's ZipInfo defaults and Java's jar tools give folder entries the
    // attributes 0; every unzip tool takes the name's slash for a folder.
    struct Case {
        const char* what;
        ZipEntrySpec folder;
    };
    const Case cases[] = {
        {"attributes 0, as Python's ZipInfo writes them", WithAttributes(Entry("dir/", ""), 0)},
        {"the archive attribute alone, holding a byte", WithAttributes(Entry("dir/"), 0x20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        // The folder entry sits between files, so its handling must not disturb the entries before
        // and after it.
        MakeZip(w.archive, {Entry("first.txt"), c.folder, Entry("dir/in.txt", "in"), Entry("after.txt")});
        ASSERT_TRUE(CUnzipper::Unzip(w.archive, w.target, false));
        EXPECT_EQ(Tree(w.target), (Paths{L"after.txt", L"dir\\", L"dir\\in.txt", L"first.txt"}));
        EXPECT_EQ(ReadFileBytes(w.Out(L"dir\\in.txt")), "in");
    }
}

TEST(Unzip, ArchiveMadeOnUnixGivesPlainFilesWithTheirTimes)
{
    // As Python's zipfile writes it on Linux: the system that made it is Unix
    // (3, in the high byte of "version made by"), and the file mode fills the
    // high 16 bits of the external attributes, with 0 in the low byte, or the
    // directory bit for folders that zipfile.write and Info-ZIP store.
    Workspace w;
    // The upper 16 bits are a Unix st_mode: 0x81ED is octal 100755, a regular file, and 0x41ED is
    // 040755, a directory.
    ZipEntrySpec script = WithAttributes(Entry("bin/run.sh", "#!/bin/sh\necho hi\n"), 0x81ED0000);   // rwxr-xr-x
    ZipEntrySpec readme = WithAttributes(Entry("readme.txt", "read me"), 0x81A40000);               // rw-r--r--
    ZipEntrySpec secret = WithAttributes(Entry("key.pem", "private"), 0x81800000);                  // rw-------
    ZipEntrySpec conf = WithAttributes(Entry("conf/", ""), 0x41ED0000);                             // rwxr-xr-x
    // Low byte 0x10 is the Windows directory bit that zipfile.write and Info-ZIP add to folder
    // entries.
    ZipEntrySpec docs = WithAttributes(Entry("docs/", ""), 0x41ED0010);
    const int when[6] = {2023, 7, 8, 9, 10, 12};
    std::copy(when, when + 6, readme.dateTime);
    MakeZip(w.archive, {script, readme, secret, conf, docs});
    std::string zip = ReadFileBytes(w.archive);
    // Byte 5 of a central record is the high byte of "version made by"; 3 marks the archive as
    // made on Unix.
    for (int i = 0; i < 5; ++i)
        zip[CentralRecord(zip, i) + 5] = 3;
    ASSERT_TRUE(WriteFileBytes(w.archive, zip));

    ASSERT_TRUE(CUnzipper::Unzip(w.archive, w.target, false));
    EXPECT_EQ(Tree(w.target), (Paths{L"bin\\", L"bin\\run.sh", L"conf\\", L"docs\\", L"key.pem", L"readme.txt"}));
    EXPECT_EQ(ReadFileBytes(w.Out(L"bin\\run.sh")), "#!/bin/sh\necho hi\n");
    EXPECT_EQ(ReadFileBytes(w.Out(L"readme.txt")), "read me");
    EXPECT_EQ(LocalWriteTime(w.Out(L"readme.txt")), "2023-07-08 09:10:12");
    // run.sh has no dateTime of its own, so it keeps MakeZip's default time.
    EXPECT_EQ(LocalWriteTime(w.Out(L"bin\\run.sh")), "2020-01-02 03:04:06");
    for (const char* file : {"bin\\run.sh", "readme.txt", "key.pem"}) {
        SCOPED_TRACE(file);
        DWORD attributes = GetFileAttributesW(w.Out(Wide(file)).c_str());
        // Either value counts as a plain file: Unix mode bits such as rw------- must not turn into
        // read-only, hidden or system attributes.
        EXPECT_TRUE(attributes == FILE_ATTRIBUTE_ARCHIVE || attributes == FILE_ATTRIBUTE_NORMAL)
            << "a plain file, not 0x" << std::hex << attributes;
    }
}

TEST(Unzip, ReplacesExistingFilesAndLeavesOthersAlone)
{
    Workspace w;
    MakeFolders(w.Out(L"sub"));
    // The old content is longer than the new, so a file that was overwritten but not truncated
    // would keep a tail of it.
    ASSERT_TRUE(WriteFileBytes(w.Out(L"a.txt"), "an older and longer content"));
    ASSERT_TRUE(WriteFileBytes(w.Out(L"keep.txt"), "keep"));
    ASSERT_TRUE(WriteFileBytes(w.Out(L"sub\\other.txt"), "other"));
    MakeZip(w.archive, {Entry("a.txt", "new"), Entry("sub/b.txt", "b")});

    ASSERT_TRUE(CUnzipper::Unzip(w.archive, w.target, false));
    EXPECT_EQ(ReadFileBytes(w.Out(L"a.txt")), "new");
    EXPECT_EQ(ReadFileBytes(w.Out(L"keep.txt")), "keep");
    EXPECT_EQ(ReadFileBytes(w.Out(L"sub\\other.txt")), "other");
    EXPECT_EQ(ReadFileBytes(w.Out(L"sub\\b.txt")), "b");
}

TEST(Unzip, TheThirdOfFiveFailingStopsThere)
{
    struct Case {
        const char* what;
        ZipEntrySpec third;
        bool thirdStays;
        std::string thirdContent;
    };
    // Where the third entry fails decides what is left of it: a bad CRC is only noticed after all
    // bytes are written, an unsupported method fails after the empty file exists, and a name
    // outside the target fails before anything is created.
    const Case cases[] = {
        {"bad CRC", WithBadCrc(Entry("c.txt", "third")), true, "third"},
        {"unsupported method", WithMethod(Entry("c.txt", "third"), "lzma"), true, ""},
        {"name outside the target", Entry("../c.txt", "third"), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        MakeZip(w.archive, {Entry("a.txt", "first"), Entry("b/b.txt", "second"), c.third, Entry("d.txt"), Entry("e.txt")});
        // Extraction stops at the failing entry, so d.txt and e.txt are never reached.
        EXPECT_FALSE(CUnzipper::Unzip(w.archive, w.target, false));
        EXPECT_EQ(ReadFileBytes(w.Out(L"a.txt")), "first");
        EXPECT_EQ(ReadFileBytes(w.Out(L"b\\b.txt")), "second");
        EXPECT_EQ(FileExists(w.Out(L"c.txt")), c.thirdStays);
        if (c.thirdStays) {
            EXPECT_EQ(ReadFileBytes(w.Out(L"c.txt")), c.thirdContent);
        }
        EXPECT_FALSE(FileExists(w.Out(L"d.txt")));
        EXPECT_FALSE(FileExists(w.Out(L"e.txt")));
        Paths expected{L"a.zip", L"out\\", L"out\\a.txt", L"out\\b\\", L"out\\b\\b.txt"};
        if (c.thirdStays)
            expected.push_back(L"out\\c.txt");
        // The tree of the whole workspace is compared, so a stray file beside the target would
        // show up too.
        EXPECT_EQ(Tree(w.dir.Path()), expected) << "nothing else anywhere in the workspace";
    }
}

TEST(Unzip, ReadOnlyEntryStillGetsItsTime)
{
    Workspace w;
    // A read-only file cannot normally be opened for writing, so its time has to be set before the
    // attribute or through a handle opened for attributes; either way the stored time must arrive.
    ZipEntrySpec readOnly = WithAttributes(Entry("ro.txt", "locked"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    const int when[6] = {2019, 5, 6, 7, 8, 10};
    std::copy(when, when + 6, readOnly.dateTime);
    MakeZip(w.archive, {readOnly, Entry("next.txt")});

    ASSERT_TRUE(CUnzipper::Unzip(w.archive, w.target, false));
    // The attributes come out exactly as stored, read-only included.
    EXPECT_EQ(GetFileAttributesW(w.Out(L"ro.txt").c_str()), DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(LocalWriteTime(w.Out(L"ro.txt")), "2019-05-06 07:08:10");
    EXPECT_EQ(ReadFileBytes(w.Out(L"ro.txt")), "locked");
    EXPECT_TRUE(FileExists(w.Out(L"next.txt")));
}

TEST(Unzip, NamesThatLeadOutsideTheTargetAreRefused)
{
    // The process ID makes the name unique, so a file that escaped in an earlier run or another
    // process cannot be mistaken for one written by this case.
    const std::string unique = "escape-" + std::to_string(GetCurrentProcessId());
    const std::string names[] = {
        "../" + unique + ".txt",
        "a/../../" + unique + ".txt",
        "a/../inside-but-dotted.txt",
        "..\\" + unique + ".txt",
        "/" + unique + ".txt",
        "\\" + unique + ".txt",
        "T:/" + unique + ".txt",
        "T:" + unique + ".txt",
        "../" + unique + "/",
        "..",
    };
    wchar_t currentRoot[MAX_PATH];
    // The root of the current drive, where "/name" and "\\name" would resolve.
    GetFullPathNameW(L"\\", MAX_PATH, currentRoot, nullptr);
    for (bool flatten : {false, true}) {
        for (const std::string& name : names) {
            SCOPED_TRACE(name + (flatten ? " (flattened)" : ""));
            Workspace w;
            MakeZip(w.archive, {Entry("first.txt"), Entry(name, "evil"), Entry("last.txt")});
            EXPECT_FALSE(CUnzipper::Unzip(w.archive, w.target, flatten));
            // first.txt is written before the bad entry stops the extraction, and last.txt is
            // never reached.
            EXPECT_EQ(Tree(w.dir.Path()), (Paths{L"a.zip", L"out\\", L"out\\first.txt"}));
            for (const std::wstring& elsewhere : {std::wstring(L"T:\\"), std::wstring(currentRoot)}) {
                std::wstring stray = elsewhere + Wide(unique) + L".txt";
                EXPECT_FALSE(FileExists(stray)) << "written at " << UnixPath(stray);
                // Any stray file is removed, so that one case's escape cannot fail every case
                // after it.
                RemoveTree(stray);
            }
        }
    }
}

TEST(Unzip, DeviceNamesAreRefusedInEveryComponent)
{
    // Windows opens these as devices, not as files in the target: "nul.txt"
    // would swallow the data and still count as extracted. COM and LPT with a
    // superscript one, two or three are ports too, though Wine takes them for
    // plain names; a folder of a device name cannot be made on Windows.
    const char* const refused[] = {
        "nul.txt", "a/CON", "aux",
        "COM\xc2\xb9", "com\xc2\xb2.txt", "LPT\xc2\xb3.dll", "Lpt\xc2\xb9 .tar.gz",
        "a/COM\xc2\xb2/b.txt", "LPT\xc2\xb9/", "COM1/b.txt", "a/prn.x/b.txt",
    };
    for (bool flatten : {false, true}) {
        for (const char* name : refused) {
            SCOPED_TRACE(std::string(name) + (flatten ? " (flattened)" : ""));
            Workspace w;
            MakeZip(w.archive, {Entry("first.txt"), Entry(name, "data"), Entry("last.txt")});
            EXPECT_FALSE(CUnzipper::Unzip(w.archive, w.target, flatten));
            // Every refused name must leave the workspace exactly as after first.txt alone, with
            // no folder made for the entry.
            EXPECT_EQ(Tree(w.dir.Path()), (Paths{L"a.zip", L"out\\", L"out\\first.txt"}));
        }
    }

    // Names that only look like devices are files like any other.
    struct Lookalike {
        const char* name;
        std::wstring written;
    };
    // These differ from device names in the digit (superscript four or zero, or a second digit
    // after the superscript) or in extending the stem, or carry the device name only as an
    // extension.
    const Lookalike accepted[] = {
        {"COM\xe2\x81\xb4.txt", L"COM\u2074.txt"},   // superscript four: no port
        {"COM\xc2\xb9" "0.txt", L"COM\u00b90.txt"},
        {"LPT\xc2\xb9\xc2\xb2", L"LPT\u00b9\u00b2"},
        {"COM0.txt", L"COM0.txt"},
        {"CONSOLE/nul_x.txt", L"CONSOLE\\nul_x.txt"},
        {"x.nul", L"x.nul"},
    };
    for (const Lookalike& c : accepted) {
        SCOPED_TRACE(c.name);
        Workspace w;
        MakeZip(w.archive, {Entry(c.name, "data")});
        EXPECT_TRUE(CUnzipper::Unzip(w.archive, w.target, false));
        EXPECT_EQ(ReadFileBytes(w.Out(c.written)), "data");
    }
}

TEST(Unzip, NamesWithAColonAnywhereAreRefused)
{
    // Behind a name, a colon makes an NTFS alternate data stream of the file or
    // folder before it; in front it is a drive. Nothing of the entry may stay
    // behind to keep the target from being removed.
    const char* const names[] = {
        "a:b.txt", "a.txt:stream", "a.txt::$DATA", "dir/a:b.txt", "dir:x/a.txt", "dir/sub:/", ":a.txt", "a:",
        "dir/a.txt:",
    };
    for (bool flatten : {false, true}) {
        for (const char* name : names) {
            SCOPED_TRACE(std::string(name) + (flatten ? " (flattened)" : ""));
            Workspace w;
            MakeZip(w.archive, {Entry("first.txt"), Entry("dir/in.txt"), Entry(name, "data"), Entry("last.txt")});
            EXPECT_FALSE(CUnzipper::Unzip(w.archive, w.target, flatten));
            // Flattening puts dir/in.txt straight into the target, so the expected tree has no dir
            // folder.
            if (flatten) {
                EXPECT_EQ(Tree(w.dir.Path()), (Paths{L"a.zip", L"out\\", L"out\\first.txt", L"out\\in.txt"}));
            } else {
                EXPECT_EQ(Tree(w.dir.Path()),
                          (Paths{L"a.zip", L"out\\", L"out\\dir\\", L"out\\dir\\in.txt", L"out\\first.txt"}));
            }
            // An alternate data stream left on a file or folder would keep this removal from
            // succeeding.
            RemoveTree(w.target);
            EXPECT_FALSE(FolderExists(w.target)) << "the target can be removed again";
        }
    }
}

TEST(Unzip, FlattenPutsFilesDirectlyInTheTargetWhileFolderEntriesStay)
{
    Workspace w;
    // a/b/c.txt and f/g.txt lose their folders, while the folder entry d/e/ still creates d and
    // d\e.
    MakeZip(w.archive, {Entry("a/b/c.txt", "c"), Entry("d/e/"), Entry("top.txt", "t"), Entry("f/g.txt", "g")});
    ASSERT_TRUE(CUnzipper::Unzip(w.archive, w.target, true));
    EXPECT_EQ(Tree(w.target), (Paths{L"c.txt", L"d\\", L"d\\e\\", L"g.txt", L"top.txt"}));
    EXPECT_EQ(ReadFileBytes(w.Out(L"c.txt")), "c");
}

TEST(Unzip, DataThisReaderCannotDecodeFailsTheEntry)
{
    // This minizip has no bzip2 decoder and would otherwise pass the compressed
    // bytes off as the content.
    for (const char* method : {"bzip2", "lzma"}) {
        SCOPED_TRACE(method);
        Workspace w;
        // The 5000 repeated bytes make the compressed stream differ from the content, so passing
        // it off as output would be caught.
        MakeZip(w.archive, {WithMethod(Entry("packed.txt", std::string(5000, 'p')), method), Entry("after.txt")});
        EXPECT_FALSE(CUnzipper::Unzip(w.archive, w.target, false));
        // The output file is opened before the entry's data, so an empty file remains after the
        // method is refused.
        ASSERT_TRUE(FileExists(w.Out(L"packed.txt"))) << "created before the data was opened";
        EXPECT_EQ(ReadFileBytes(w.Out(L"packed.txt")), "");
        EXPECT_FALSE(FileExists(w.Out(L"after.txt")));
    }
}

TEST(Unzip, CorruptedDataFailsTheEntry)
{
    // Multiplying by the prime 7919 modulo 1000 varies the rows, so deflate yields more than a
    // trivial stream.
    std::string content;
    for (int i = 0; i < 3000; ++i)
        content += "row " + std::to_string(i * 7919 % 1000) + "\n";
    struct Case {
        const char* what;
        bool badCrc;
        void (*damage)(std::string& zip);
        std::string left;   // what stays of the damaged file
    };
    const Case cases[] = {
        {"CRC mismatch found when the entry is closed", true, nullptr, content},
        {"the directory claims more data than the stream holds", false,
         [](std::string& zip) {
             size_t local = LocalHeader(zip, 0), central = CentralRecord(zip, 0);
             Put32(zip, local + 22, Get32(zip, local + 22) + 1000);
             Put32(zip, central + 24, Get32(zip, central + 24) + 1000);
         },
         content},
        {"inflate error in the first block", false,
         [](std::string& zip) {
             size_t local = LocalHeader(zip, 0);
             // The first byte of the deflate data: 0x07 sets BFINAL and block type bits 11 (3), a
             // type inflate rejects, so nothing of the entry is written.
             zip[local + 30 + Get16(zip, local + 26) + Get16(zip, local + 28)] = 0x07;   // block type 3
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        ZipEntrySpec damaged = Entry("damaged.txt", content);
        damaged.badCrc = c.badCrc;
        MakeZip(w.archive, {damaged, Entry("after.txt")});
        if (c.damage) {
            std::string zip = ReadFileBytes(w.archive);
            c.damage(zip);
            ASSERT_TRUE(WriteFileBytes(w.archive, zip));
        }
        EXPECT_FALSE(CUnzipper::Unzip(w.archive, w.target, false));
        EXPECT_EQ(ReadFileBytes(w.Out(L"damaged.txt")), c.left) << "the partly written file stays";
        EXPECT_FALSE(FileExists(w.Out(L"after.txt")));
    }
}

TEST(Unzip, DamagedDirectoryRecordPartWayFails)
{
    Workspace w;
    MakeZip(w.archive, {Entry("one.txt"), Entry("two.txt"), Entry("three.txt")});
    std::string zip = ReadFileBytes(w.archive);
    // Overwriting the signature's first byte spoils the second central record, so moving to the
    // second entry fails after one.txt is extracted.
    zip[CentralRecord(zip, 1)] = 'X';
    ASSERT_TRUE(WriteFileBytes(w.archive, zip));
    EXPECT_FALSE(CUnzipper::Unzip(w.archive, w.target, false)) << "two of three entries were never reached";
    EXPECT_EQ(Tree(w.target), Paths{L"one.txt"});
}

TEST(Unzip, ArchivesThatCannotBeOpenedWriteNothing)
{
    Workspace w;
    MakeZip(w.archive, {Entry("a.txt")});
    ASSERT_TRUE(WriteFileBytes(w.dir / L"text.zip", "this is not a zip archive"));
    ASSERT_TRUE(CopyFileW(w.archive.c_str(), (w.dir / L"\u0e01.zip").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(w.archive.c_str(), (w.dir / L"\u00e4.zip").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(w.archive.c_str(), (w.dir / L"\u00aa.zip").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(w.archive.c_str(), (w.dir / L"held.zip").c_str(), FALSE));
    // A path that resolves to 260 characters or more, made with the long form.
    std::wstring deep = w.dir / (std::wstring(200, L'd') + L"\\" + std::wstring(60, L'e'));
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + w.dir.Path() + std::wstring(200, L'd')).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(w.archive.c_str(), (L"\\\\?\\" + deep + L"\\x.zip").c_str(), FALSE));

    // Share mode 0 keeps any other open of held.zip from succeeding until the handle is closed.
    HANDLE holder = CreateFileW((w.dir / L"held.zip").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    struct Case {
        const char* what;
        std::wstring path;
    };
    const Case cases[] = {
        {"empty path", L""},
        {"missing", w.dir / L"missing.zip"},
        {"missing folder", w.dir / L"none\\a.zip"},
        {"not a zip archive", w.dir / L"text.zip"},
        {"held open without sharing", w.dir / L"held.zip"},
        {"Thai, outside code page 936", w.dir / L"\u0e01.zip"},
        {"umlaut, outside code page 936", w.dir / L"\u00e4.zip"},
        // Best fit would make the feminine ordinal an "a" and open a.zip instead.
        {"feminine ordinal, outside code page 936", w.dir / L"\u00aa.zip"},
        {"260 characters when resolved", deep + L"\\x.zip"},
        {"relative form of the same long path", deep + L"\\..\\..\\" + std::wstring(200, L'd') + L"\\" +
                                                     std::wstring(60, L'e') + L"\\x.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(CUnzipper::Unzip(c.path, w.target, false));
        // A failed open must leave no trace at all, not even an empty target folder.
        EXPECT_FALSE(FolderExists(w.target)) << "not even the target folder";
    }
    CloseHandle(holder);

    ASSERT_TRUE(CopyFileW(w.archive.c_str(), (w.dir / L"\u5b89\u88c5\u5305.zip").c_str(), FALSE));
    EXPECT_TRUE(CUnzipper::Unzip(w.dir / L"\u5b89\u88c5\u5305.zip", w.target, false)) << "Chinese path in code page 936";
    // The same held.zip opens once the handle is closed, so the failure above came only from the
    // sharing mode.
    EXPECT_TRUE(CUnzipper::Unzip(w.dir / L"held.zip", w.target, false)) << "once released";

    // Removed through the long form, since the deep path cannot be reached without it.
    DeleteFileW((L"\\\\?\\" + deep + L"\\x.zip").c_str());
    RemoveDirectoryW((L"\\\\?\\" + deep).c_str());
}

TEST(Unzip, TargetFolderThatCannotBeCreated)
{
    Workspace w;
    MakeZip(w.archive, {Entry("a.txt")});
    ASSERT_TRUE(WriteFileBytes(w.dir / L"blocker", "a file"));
    // The target's parent is a file, so the target cannot be created, and nothing may be created
    // in its place.
    EXPECT_FALSE(CUnzipper::Unzip(w.archive, w.dir / L"blocker\\out", false));
    EXPECT_EQ(Tree(w.dir.Path()), (Paths{L"a.zip", L"blocker"}));
}

TEST(Unzip, OutputFilesThatCannotBeCreated)
{
    struct Case {
        const char* what;
        const char* entry;
        void (*prepare)(const Workspace& w);
        const wchar_t* untouched;   // a file that must keep its content "mine"
    };
    // Each case blocks the output differently: a folder where the entry's file should go, or a
    // file where its parent folder should go.
    const Case cases[] = {
        {"a folder of that name", "a.txt", [](const Workspace& w) { MakeFolders(w.Out(L"a.txt")); }, nullptr},
        {"a file where a folder is needed", "sub/a.txt",
         [](const Workspace& w) { WriteFileBytes(w.Out(L"sub"), "mine"); }, L"sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        MakeFolders(w.target);
        c.prepare(w);
        MakeZip(w.archive, {Entry(c.entry, "theirs"), Entry("after.txt")});
        EXPECT_FALSE(CUnzipper::Unzip(w.archive, w.target, false));
        if (c.untouched) {
            EXPECT_EQ(ReadFileBytes(w.Out(c.untouched)), "mine");
        }
        EXPECT_FALSE(FileExists(w.Out(L"after.txt")));
    }

    Workspace w;
    MakeFolders(w.target);
    ASSERT_TRUE(WriteFileBytes(w.Out(L"busy.txt"), "mine"));
    // Opened without sharing, so the extractor cannot replace busy.txt, whose content must stay
    // "mine".
    HANDLE holder = CreateFileW(w.Out(L"busy.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    MakeZip(w.archive, {Entry("busy.txt", "theirs")});
    EXPECT_FALSE(CUnzipper::Unzip(w.archive, w.target, false)) << "a file in use";
    CloseHandle(holder);
    EXPECT_EQ(ReadFileBytes(w.Out(L"busy.txt")), "mine");
}

TEST(Unzip, JoinedPathMayHoldAtMost259Characters)
{
    for (size_t length : {259u, 260u}) {
        SCOPED_TRACE(length);
        Workspace w;
        // The target plus one backslash plus the name should total exactly length characters.
        // Example: a target of 100 characters and length 259 give nameLength 158, so the name is
        // "sub/", 150 'n's and ".txt".
        size_t nameLength = length - w.target.size() - 1;
        std::string name = "sub/" + std::string(nameLength - 8, 'n') + ".txt";
        MakeZip(w.archive, {Entry(name, "long")});
        ASSERT_EQ(w.Out(Wide(name)).size(), length);
        if (length == 259) {
            EXPECT_TRUE(CUnzipper::Unzip(w.archive, w.target, false));
            EXPECT_EQ(ReadFileBytes(w.Out(L"sub\\" + std::wstring(nameLength - 8, L'n') + L".txt")), "long");
        } else {
            EXPECT_FALSE(CUnzipper::Unzip(w.archive, w.target, false));
            // Even the sub folder is absent, so the length is checked before any folder of the
            // entry is made.
            EXPECT_EQ(Tree(w.target), Paths{}) << "not even its folder";
        }
    }
}

TEST(Unzip, NamesAreReadAsTheirMakerWroteThem)
{
    // Python's zipfile, Info-ZIP's zip and jar store every name that is not
    // ASCII as UTF-8 and set the flag for it (bit 11); Windows tools store the
    // ANSI code page's bytes without it. Read in code page 936, the six bytes
    // of UTF-8 "说明" would be three valid but other characters, "璇存槑".
    const uint16_t kUtf8Flag = 0x800;
    struct Case {
        const char* what;
        std::string name;   // as stored
        bool rawName;       // stored as given, without the flag
        std::wstring written;
    };
    const Case cases[] = {
        {"UTF-8 with the flag", "u/\xe8\xaf\xb4\xe6\x98\x8e.txt", false, L"u\\\u8bf4\u660e.txt"},
        {"the same name in code page 936 without the flag", "u/\xcb\xb5\xc3\xf7.txt", true, L"u\\\u8bf4\u660e.txt"},
        {"UTF-8 with the flag, in bytes that are valid code page 936 too", "\xe6\x97\xa5\xe6\x9c\xac.txt", false,
         L"\u65e5\u672c.txt"},
        {"UTF-8 with the flag, characters that code page 936 lacks", "\xc3\xa4/\xe0\xb8\x81.txt", false,
         L"\u00e4\\\u0e01.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        ZipEntrySpec named = Entry(c.name, "named");
        named.rawName = c.rawName;
        MakeZip(w.archive, {named, Entry("after.txt")});
        const std::string zip = ReadFileBytes(w.archive);
        // Checks that MakeZip stored the name the way the case intends, before Unzip reads it
        // back.
        ASSERT_EQ((Get16(zip, CentralRecord(zip, 0) + 8) & kUtf8Flag) != 0, !c.rawName) << "as the maker flags it";

        ASSERT_TRUE(CUnzipper::Unzip(w.archive, w.target, false));
        EXPECT_EQ(ReadFileBytes(w.Out(c.written)), "named");
        // The expected tree adds the name's folder, with its trailing backslash, when the written
        // path has one.
        Paths expected{L"after.txt", c.written};
        const size_t slash = c.written.find(L'\\');
        if (slash != std::wstring::npos)
            expected.push_back(c.written.substr(0, slash + 1));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Tree(w.target), expected) << "nothing under another name";

        // ReadEntryInfo must decode the name the same way extraction did, with the slash turned
        // into a backslash.
        CUnzipper unzipper;
        ASSERT_TRUE(unzipper.OpenArchive(w.archive));
        ASSERT_TRUE(unzipper.MoveToFirstEntry());
        ZipEntryInfo info;
        ASSERT_TRUE(unzipper.ReadEntryInfo(info));
        EXPECT_EQ(std::wstring(info.m_name), c.written);
    }
}

ZipEntrySpec RawName(ZipEntrySpec e)
{
    e.rawName = true;
    return e;
}

TEST(Unzip, EntriesTheFileSystemWouldStoreUnderAnotherNameFail)
{
    // Linux keeps at most 255 bytes of UTF-8 in one name, and Wine makes a file
    // or folder of a longer name under that name cut short, without an error.
    // The file system also finds an existing file by its short name. Either way
    // the entry would land elsewhere than its name says.
    const std::string wen = "\xe6\x96\x87";   // the CJK character for "text", three bytes in UTF-8
    const std::string wen936 = "\xce\xc4";    // the same character in code page 936
    const std::wstring shortName = ShortNameOf(L"LongFileName.txt");
    ASSERT_FALSE(shortName.empty());
    // The alias case only makes sense when the volume actually gives the long name a distinct
    // short name.
    ASSERT_NE(shortName, L"LongFileName.txt") << "a long name has a short name of its own";
    const std::string alias(shortName.begin(), shortName.end());
    struct Case {
        const char* what;
        std::vector<ZipEntrySpec> entries;   // between first.txt and last.txt
        bool flatten;
        Paths alsoLeft;   // what stays of them in the target besides first.txt
    };
    const Case cases[] = {
        {"two names of 263 bytes that agree in their first 255",
         {Entry(Repeat(wen, 86) + "A.txt", "A"), Entry(Repeat(wen, 86) + "B.txt", "B")}, false, {}},
        {"a name of 261 bytes that would lose its extension", {Entry("ab" + Repeat(wen, 85) + ".dll")}, false, {}},
        {"a folder entry of 258 bytes", {Entry(Repeat(wen, 86) + "/")}, false, {}},
        {"a file in a folder of 258 bytes", {Entry(Repeat(wen, 86) + "/x.txt")}, false, {}},
        {"a name of 263 bytes in code page 936, without the UTF-8 flag",
         {RawName(Entry(Repeat(wen936, 86) + "A.txt"))}, false, {}},
        {"a file in a folder of 258 bytes in code page 936, without the UTF-8 flag",
         {RawName(Entry(Repeat(wen936, 86) + "/x.txt"))}, false, {}},
        {"a name of 263 bytes in a folder, flattened", {Entry("sub/" + Repeat(wen, 86) + "A.txt")}, true, {}},
        {"a file, then the short name of that file", {Entry("LongFileName.txt", "long"), Entry(alias, "short")},
         false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        std::vector<ZipEntrySpec> entries{Entry("first.txt", "first")};
        entries.insert(entries.end(), c.entries.begin(), c.entries.end());
        entries.push_back(Entry("last.txt"));
        MakeZip(w.archive, entries);

        EXPECT_FALSE(CUnzipper::Unzip(w.archive, w.target, c.flatten));
        Paths expected = c.alsoLeft;
        expected.push_back(L"first.txt");
        std::sort(expected.begin(), expected.end());
        // In every case only first.txt remains in the target, however many entries the case adds.
        EXPECT_EQ(Tree(w.target), expected);
        EXPECT_EQ(ReadFileBytes(w.Out(L"first.txt")), "first");
    }
}

TEST(Unzip, EntriesThatDifferInLetterCaseOnlyLandInOneFileOrFolder)
{
    // The file system ignores letter case: a later entry of a folder in other
    // case goes into the folder an earlier entry made, under that folder's
    // name, and a later entry of a file in other case replaces its bytes, as
    // when Windows extracts the archive.
    struct Case {
        const char* what;
        std::vector<ZipEntrySpec> entries;
        bool flatten;
        Paths tree;
        std::vector<std::pair<std::wstring, std::string>> contents;
    };
    // Each case lists the tree that must result: a folder keeps the case of the entry that created
    // it, and a file keeps its first name but takes the last entry's bytes.
    const Case cases[] = {
        {"one folder named in two cases",
         {Entry("m/res/a.txt", "a"), Entry("m/Res/b.txt", "b")},
         false,
         {L"m\\", L"m\\res\\", L"m\\res\\a.txt", L"m\\res\\b.txt"},
         {{L"m\\res\\a.txt", "a"}, {L"m\\res\\b.txt", "b"}}},
        {"a folder entry, then a file in that folder in other case",
         {Entry("Res/"), Entry("res/b.txt", "b")},
         false,
         {L"Res\\", L"Res\\b.txt"},
         {{L"Res\\b.txt", "b"}}},
        {"one file named in two cases", {Entry("A.txt", "A"), Entry("a.txt", "a")}, false, {L"A.txt"}, {{L"A.txt", "a"}}},
        {"one file in a folder named in two cases",
         {Entry("Dir/a.txt", "1"), Entry("dir/a.txt", "2")},
         false,
         {L"Dir\\", L"Dir\\a.txt"},
         {{L"Dir\\a.txt", "2"}}},
        {"two names in different folders, flattened, that differ in letter case only",
         {Entry("one/X.txt", "1"), Entry("two/x.txt", "2")},
         true,
         {L"X.txt"},
         {{L"X.txt", "2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        MakeZip(w.archive, c.entries);

        EXPECT_TRUE(CUnzipper::Unzip(w.archive, w.target, c.flatten));
        EXPECT_EQ(Tree(w.target), c.tree);
        for (const auto& file : c.contents)
            EXPECT_EQ(ReadFileBytes(w.Out(file.first)), file.second);
    }
}

TEST(Unzip, WhereTheFinalPathCannotBeReadAnotherReadingOfThePathChecksTheName)
{
    // On a volume that the mount manager does not know the final path with its
    // drive letter cannot be read. Only when no reading of the path answers
    // does the entry fail, and what it made is removed again. The target
    // exists beforehand, so that a file made in it is the first that is checked.
    struct Case {
        const char* what;
        FailingReadings failing;
        std::vector<ZipEntrySpec> entries;
        bool extracted;
        Paths tree;
    };
    const Case cases[] = {
        {"the final path with a drive letter fails", FailingReadings::DosPath,
         {Entry("top.txt", "top"), Entry("sub/in.txt", "in")}, true, {L"sub\\", L"sub\\in.txt", L"top.txt"}},
        {"every final path fails", FailingReadings::FinalPaths,
         {Entry("top.txt", "top"), Entry("sub/in.txt", "in")}, true, {L"sub\\", L"sub\\in.txt", L"top.txt"}},
        {"every reading fails, for a file", FailingReadings::Every, {Entry("top.txt", "top")}, false, {}},
        {"every reading fails, for a folder", FailingReadings::Every, {Entry("sub/in.txt", "in")}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        // The target is made beforehand, so the first path checked is a file inside it rather than
        // the target itself.
        MakeFolders(w.target);
        MakeZip(w.archive, c.entries);
        // Installed for this iteration only; the readings chosen by failing fail until the object
        // goes out of scope.
        PathReadingFailures failures(c.failing);
        ASSERT_TRUE(failures.Installed()) << "the program imports both functions from kernel32.dll";

        EXPECT_EQ(CUnzipper::Unzip(w.archive, w.target, false), c.extracted);
        // A positive count shows the extractor actually asked for a reading that was refused, so
        // the case tested the fallback.
        EXPECT_GT(failures.Refused(), 0);
        // When every reading fails, whatever the entry made, its folder included, is removed again
        // and the target stays empty.
        EXPECT_EQ(Tree(w.target), c.tree);
        if (c.extracted) {
            EXPECT_EQ(ReadFileBytes(w.Out(L"sub\\in.txt")), "in");
        }
    }
}

TEST(Unzip, NamesOf200BytesKeepTheirNames)
{
    // 66 characters of three bytes plus "ab" make 200 bytes, under the 255-byte limit for a single
    // name; the nested file's path holds two such components.
    const std::string name = Repeat("\xe6\x96\x87", 66) + "ab";   // 200 bytes of UTF-8
    const std::wstring wide = Repeat(L"\u6587", 66) + L"ab";
    Workspace w;
    MakeZip(w.archive, {Entry(name + "/"), Entry(name + "/" + name, "inner"), Entry("top" + name, "top")});

    ASSERT_TRUE(CUnzipper::Unzip(w.archive, w.target, false));
    EXPECT_EQ(Tree(w.target), (Paths{L"top" + wide, wide + L"\\", wide + L"\\" + wide}));
    EXPECT_EQ(ReadFileBytes(w.Out(wide + L"\\" + wide)), "inner");
    EXPECT_EQ(ReadFileBytes(w.Out(L"top" + wide)), "top");
}

// --- the class's own operations -------------------------------------------------

TEST(CUnzipper, EntryInfoAsTheDirectoryRecordsIt)
{
    Workspace w;
    // A stored entry, so both sizes equal the five bytes of "hello" and the method is 0.
    ZipEntrySpec readme = WithMethod(Entry("readme.TXT", "hello"), "stored");
    const int when[6] = {2021, 12, 31, 23, 59, 58};
    std::copy(when, when + 6, readme.dateTime);
    // The last entry's name is 304 characters, longer than ZipEntryInfo keeps.
    MakeZip(w.archive, {readme, Entry("a/b.txt", std::string(1000, 'b')), Entry("c.bin"), Entry("d/"),
                        Entry(std::string(300, 'L') + ".txt")});
    CUnzipper unzipper;
    ASSERT_TRUE(unzipper.OpenArchive(w.archive));

    ZipEntryInfo info;
    ASSERT_TRUE(unzipper.MoveToFirstEntry());
    ASSERT_TRUE(unzipper.ReadEntryInfo(info));
    EXPECT_STREQ(info.m_name, L"readme.TXT");
    EXPECT_STREQ(info.m_comment, L"");
    EXPECT_EQ(info.m_compressionMethod, 0u);
    EXPECT_EQ(info.m_dosDateTime, DosDateTime(2021, 12, 31, 23, 59, 58));
    // zlib's crc32 with an initial value of 0 gives the CRC the directory must record for "hello".
    EXPECT_EQ(info.m_crc32, crc32(0, reinterpret_cast<const Bytef*>("hello"), 5));
    EXPECT_EQ(info.m_compressedSize, 5u);
    EXPECT_EQ(info.m_uncompressedSize, 5u);
    // MakeZip's default external attributes, as no attributes were given.
    EXPECT_EQ(info.m_externalAttributes, DWORD(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_FALSE(info.m_isFolder);

    ASSERT_TRUE(unzipper.MoveToNextEntry());
    ASSERT_TRUE(unzipper.ReadEntryInfo(info));
    EXPECT_STREQ(info.m_name, L"a\\b.txt");
    EXPECT_EQ(info.m_compressionMethod, DWORD(Z_DEFLATED));
    EXPECT_EQ(info.m_uncompressedSize, 1000u);
    // 1000 identical bytes deflate far below 100, which shows that the deflated size is reported
    // rather than the stored one.
    EXPECT_LT(info.m_compressedSize, 100u);

    // The first move skips c.bin, landing on the folder entry d/.
    ASSERT_TRUE(unzipper.MoveToNextEntry());
    ASSERT_TRUE(unzipper.MoveToNextEntry());
    ASSERT_TRUE(unzipper.ReadEntryInfo(info));
    EXPECT_STREQ(info.m_name, L"d\\");
    EXPECT_TRUE(info.m_isFolder);

    ASSERT_TRUE(unzipper.MoveToNextEntry());
    ASSERT_TRUE(unzipper.ReadEntryInfo(info));
    // The name is cut to 260 characters in m_name, and extracting the entry fails because the
    // joined path would be too long.
    EXPECT_EQ(std::wstring(info.m_name), std::wstring(260, L'L')) << "cut to 260 characters";
    EXPECT_FALSE(unzipper.ExtractEntry(w.target, false)) << "too long to join";

    // Moving past the last entry returns false.
    EXPECT_FALSE(unzipper.MoveToNextEntry()) << "past the last entry";
}

TEST(CUnzipper, ExtensionFilterSkipsOtherEntries)
{
    Workspace w;
    // dir.txt/plain and notes.txt.bak contain "txt" but not as the extension of their last
    // component, so the txt filter must skip both.
    MakeZip(w.archive, {Entry("first.bin"), Entry("readme.TXT"), Entry("dir.txt/plain"), Entry("a/b.txt"),
                        Entry("c.bin"), Entry("notes.txt.bak")});
    CUnzipper unzipper;
    ASSERT_TRUE(unzipper.OpenArchive(w.archive));
    ZipEntryInfo info;

    ASSERT_TRUE(unzipper.MoveToFirstEntry(L"txt"));
    ASSERT_TRUE(unzipper.ReadEntryInfo(info));
    EXPECT_STREQ(info.m_name, L"readme.TXT") << "case does not matter";
    ASSERT_TRUE(unzipper.MoveToNextEntry(L"Txt"));
    ASSERT_TRUE(unzipper.ReadEntryInfo(info));
    EXPECT_STREQ(info.m_name, L"a\\b.txt") << "the extension of the last component only";
    // After a\b.txt, only c.bin and notes.txt.bak remain, and neither ends in .txt.
    EXPECT_FALSE(unzipper.MoveToNextEntry(L"txt"));

    ASSERT_TRUE(unzipper.MoveToFirstEntry(L"bin"));
    ASSERT_TRUE(unzipper.ReadEntryInfo(info));
    EXPECT_STREQ(info.m_name, L"first.bin");
    ASSERT_TRUE(unzipper.MoveToNextEntry(L"bin"));
    ASSERT_TRUE(unzipper.ReadEntryInfo(info));
    EXPECT_STREQ(info.m_name, L"c.bin");
    // No entry has the extension exe, so the first move with that filter already fails.
    EXPECT_FALSE(unzipper.MoveToFirstEntry(L"exe"));
}

TEST(CUnzipper, WithoutAnOpenArchiveEveryOperationFails)
{
    Workspace w;
    MakeZip(w.archive, {Entry("a.txt")});
    CUnzipper unzipper;
    ZipEntryInfo info;
    // Closing an archive that was never opened must be harmless.
    unzipper.CloseArchive();
    EXPECT_FALSE(unzipper.MoveToFirstEntry());
    EXPECT_FALSE(unzipper.MoveToNextEntry());
    EXPECT_FALSE(unzipper.ReadEntryInfo(info));
    EXPECT_FALSE(unzipper.ExtractEntry(w.target, false));
    EXPECT_FALSE(unzipper.ExtractAll(w.target, false));
    // A failed ExtractAll without an archive creates no target folder.
    EXPECT_FALSE(FolderExists(w.target));

    ASSERT_TRUE(unzipper.OpenArchive(w.archive));
    ASSERT_TRUE(unzipper.MoveToFirstEntry());
    // A failed open still closes the previously opened archive, so its current entry can no longer
    // be read.
    EXPECT_FALSE(unzipper.OpenArchive(w.dir / L"missing.zip"));
    EXPECT_FALSE(unzipper.ReadEntryInfo(info)) << "the first archive was closed before the second was tried";

    ASSERT_TRUE(unzipper.OpenArchive(w.archive));
    ASSERT_TRUE(unzipper.ExtractAll(w.target, false));
    unzipper.CloseArchive();
    // A second close in a row must do nothing.
    unzipper.CloseArchive();
    EXPECT_TRUE(DeleteFileW(w.archive.c_str())) << "the archive is no longer held open";
}

TEST(CUnzipper, EnsureFolderAndEnsureParentFolder)
{
    TempDir dir;
    // A trailing backslash is accepted, and every missing level is created.
    EXPECT_TRUE(CUnzipper::EnsureFolder(dir / L"x\\y\\z\\"));
    EXPECT_TRUE(FolderExists(dir / L"x\\y\\z"));
    EXPECT_TRUE(CUnzipper::EnsureFolder(dir / L"x\\y")) << "already there";
    // A path with no backslash returns true without creating anything.
    EXPECT_TRUE(CUnzipper::EnsureFolder(L"bare-name-" + std::to_wstring(GetCurrentProcessId())))
        << "no backslash: nothing to create";
    EXPECT_FALSE(FolderExists(L"bare-name-" + std::to_wstring(GetCurrentProcessId())));

    ASSERT_TRUE(WriteFileBytes(dir / L"file", "f"));
    // A file standing where a folder of the path is needed makes the call fail.
    EXPECT_FALSE(CUnzipper::EnsureFolder(dir / L"file\\below"));

    // Only the folders above the last component are created; the file itself is not.
    EXPECT_TRUE(CUnzipper::EnsureParentFolder(dir / L"p\\q\\f.txt"));
    EXPECT_TRUE(FolderExists(dir / L"p\\q"));
    EXPECT_FALSE(FileExists(dir / L"p\\q\\f.txt"));
    // Unlike EnsureFolder, a bare name with no folder part fails here.
    EXPECT_FALSE(CUnzipper::EnsureParentFolder(L"f.txt"));
}

TEST(CUnzipper, SetFileTimeFromDosTakesTheTimeAsLocal)
{
    TempDir dir;
    std::wstring path = dir / L"f.txt";
    ASSERT_TRUE(WriteFileBytes(path, "f"));
    // Fields in SYSTEMTIME order: year, month, day of week (ignored), day, hour, minute, second,
    // milliseconds.
    SYSTEMTIME accessUtc = {2001, 2, 0, 3, 4, 5, 6, 0};
    FILETIME access;
    SystemTimeToFileTime(&accessUtc, &access);
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // A known last-access time set beforehand lets the check below prove that SetFileTimeFromDos
    // changes only the last-write time.
    ASSERT_TRUE(SetFileTime(h, nullptr, &access, nullptr));
    CloseHandle(h);

    EXPECT_TRUE(CUnzipper::SetFileTimeFromDos(path, DosDateTime(2021, 3, 4, 5, 6, 8)));
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    // The DOS time is taken as local wall-clock time, so read back through the local zone it
    // matches the packed value.
    EXPECT_EQ(LocalTime(data.ftLastWriteTime), "2021-03-04 05:06:08");
    EXPECT_EQ(CompareFileTime(&data.ftLastAccessTime, &access), 0) << "last access kept";

    EXPECT_FALSE(CUnzipper::SetFileTimeFromDos(dir / L"missing.txt", DosDateTime(2021, 3, 4, 5, 6, 8)));

    HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The file is held without sharing, so setting its time fails and the earlier write time
    // remains, as checked below.
    EXPECT_FALSE(CUnzipper::SetFileTimeFromDos(path, DosDateTime(2000, 1, 1, 0, 0, 0))) << "a file in use";
    CloseHandle(holder);
    EXPECT_EQ(LocalWriteTime(path), "2021-03-04 05:06:08");
}

} // namespace
