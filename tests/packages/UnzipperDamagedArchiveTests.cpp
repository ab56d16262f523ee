// Archives written byte by byte, for what no zip tool writes on purpose: zip64
// sizes that lie, end records whose counts are wrong, names that are too long
// or claim to be UTF-8 and are not, and the attributes that decide between file
// and folder.
#include "packages/Unzipper.h"

#include "TempDir.h"
#include "UnzipperTestSupport.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace testsupport;
using namespace unzippertest;

namespace {

// --- the archive writer ---------------------------------------------------------

const uint64_t kRealSize = ~0ull;
const uint16_t kDosTime = 3 << 11 | 4 << 5 | 3;          // 03:04:06
const uint16_t kDosDate = (2020 - 1980) << 9 | 1 << 5 | 2;  // 2020-01-02

// One entry, every byte of it as the test wants it.
struct RawEntry {
    std::string name;               // the name's bytes as stored (code page 936 for the Chinese)
    std::string data;
    uint16_t flags = 0;             // general-purpose flags: 0x800 says the name is UTF-8
    bool deflated = false;
    uint32_t attributes = 0x20;
    // Sizes 0xFFFFFFFF in both headers and the real ones in zip64 extra fields.
    bool zip64 = false;
    uint64_t claimedSize = kRealSize;   // the uncompressed size the headers give
    long flippedByte = -1;              // this byte of the stored data inverted after the CRC was taken
};

struct RawArchive {
    std::vector<RawEntry> entries;
    long long endCount = -1;        // both counts of the end record; -1: the number of entries
    bool zip64End = false;          // a zip64 end record and its locator before the classic one
    std::string stub;               // bytes in front of the archive, as a self-extractor has
};

void Add(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i));
}

std::string Deflate(const std::string& data)
{
    z_stream stream = {};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The header fields from the version needed to the extra field's length; the
// local header and the directory record share them.
std::string SharedFields(const RawEntry& e, uint32_t crc, uint64_t stored, uint64_t claimed, uint16_t extraBytes)
{
    std::string out;
    Add(out, e.zip64 ? 45 : 20, 2);
    Add(out, e.flags, 2);
    Add(out, e.deflated ? Z_DEFLATED : 0, 2);
    Add(out, kDosTime, 2);
    Add(out, kDosDate, 2);
    Add(out, crc, 4);
    Add(out, e.zip64 ? 0xFFFFFFFFu : stored, 4);
    Add(out, e.zip64 ? 0xFFFFFFFFu : claimed, 4);
    Add(out, e.name.size(), 2);
    Add(out, extraBytes, 2);
    return out;
}

// The archive's bytes; `records` receives the offset of each directory record.
std::string BuildZip(const RawArchive& archive, std::vector<size_t>* records = nullptr)
{
    std::string body, directory;
    for (const RawEntry& e : archive.entries) {
        std::string stored = e.deflated ? Deflate(e.data) : e.data;
        const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
        if (e.flippedByte >= 0)
            stored[e.flippedByte] = char(~stored[e.flippedByte]);
        const uint64_t claimed = e.claimedSize == kRealSize ? e.data.size() : e.claimedSize;
        std::string extra;
        if (e.zip64) {
            Add(extra, 1, 2);
            Add(extra, 16, 2);
            Add(extra, claimed, 8);
            Add(extra, stored.size(), 8);
        }
        const std::string fields = SharedFields(e, crc, stored.size(), claimed, static_cast<uint16_t>(extra.size()));

        if (records)
            records->push_back(directory.size());
        directory += "PK\x01\x02";
        Add(directory, e.zip64 ? 45 : 20, 2);   // made by MS-DOS
        directory += fields;
        Add(directory, 0, 2);                   // comment length
        Add(directory, 0, 2);                   // disk
        Add(directory, 0, 2);                   // internal attributes
        Add(directory, e.attributes, 4);
        Add(directory, body.size(), 4);         // where the local header begins
        directory += e.name + extra;

        body += "PK\x03\x04" + fields + e.name + extra + stored;
    }
    if (records)
        for (size_t& at : *records)
            at += archive.stub.size() + body.size();
    const uint64_t count = archive.endCount < 0 ? archive.entries.size() : uint64_t(archive.endCount);
    std::string end;
    if (archive.zip64End) {
        const uint64_t at = body.size() + directory.size();
        end += "PK\x06\x06";
        Add(end, 44, 8);
        Add(end, 45, 2);
        Add(end, 45, 2);
        Add(end, 0, 4);
        Add(end, 0, 4);
        Add(end, count, 8);
        Add(end, count, 8);
        Add(end, directory.size(), 8);
        Add(end, body.size(), 8);
        end += "PK\x06\x07";
        Add(end, 0, 4);
        Add(end, archive.stub.size() + at, 8);   // minizip takes this offset as it stands in the file
        Add(end, 1, 4);
    }
    end += "PK\x05\x06";
    Add(end, 0, 2);
    Add(end, 0, 2);
    Add(end, archive.zip64End ? 0xFFFF : count, 2);
    Add(end, archive.zip64End ? 0xFFFF : count, 2);
    Add(end, archive.zip64End ? 0xFFFFFFFFu : directory.size(), 4);
    Add(end, archive.zip64End ? 0xFFFFFFFFu : body.size(), 4);
    Add(end, 0, 2);
    return archive.stub + body + directory + end;
}

RawEntry File(const std::string& name, const std::string& data = "x")
{
    RawEntry e;
    e.name = name;
    e.data = data;
    return e;
}

std::string Pattern(size_t size)
{
    std::string out;
    for (size_t i = 0; i < size; ++i)
        out += char('a' + i * 7 % 26);
    return out;
}

const std::string kWen = "\xce\xc4";    // 文 in code page 936
const std::string kMing = "\xc3\xfb";   // 名 in code page 936

// --- zip64 sizes ---------------------------------------------------------------

TEST(UnzipDamaged, Zip64SizesAreComparedInFull)
{
    const std::string content = Pattern(80);
    struct Case {
        const char* what;
        bool deflated;
        uint64_t claimed;
        long flipped;
        bool extracts;
    };
    const uint64_t kWrapped = (1ull << 32) + 80;
    const Case cases[] = {
        {"true zip64 sizes, stored", false, kRealSize, -1, true},
        {"true zip64 sizes, deflated", true, kRealSize, -1, true},
        {"true zip64 sizes, a byte flipped: the CRC catches it", false, kRealSize, 5, false},
        {"2^32 + 80 claimed for 80 bytes", false, kWrapped, -1, false},
        {"2^32 + 80 claimed for 80 deflated bytes", true, kWrapped, -1, false},
        {"2^32 + 80 claimed for 80 bytes, a byte flipped", false, kWrapped, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        RawEntry big = File("big.bin", content);
        big.zip64 = true;
        big.deflated = c.deflated;
        big.claimedSize = c.claimed;
        big.flippedByte = c.flipped;
        ASSERT_TRUE(WriteFileBytes(w.archive, BuildZip({{File("first.txt", "first"), big, File("after.txt")}})));

        EXPECT_EQ(CUnzipper::Unzip(w.archive, w.target, false), c.extracts);
        EXPECT_EQ(ReadFileBytes(w.Out(L"first.txt")), "first");
        if (c.extracts) {
            EXPECT_EQ(ReadFileBytes(w.Out(L"big.bin")), content);
            EXPECT_EQ(Tree(w.target), (Paths{L"after.txt", L"big.bin", L"first.txt"}));
        } else {
            // Like any entry whose data fails its check, the partly written file
            // stays; nothing behind it is written.
            EXPECT_EQ(Tree(w.target), (Paths{L"big.bin", L"first.txt"}));
        }
    }
}

// --- where the walk ends ------------------------------------------------------

TEST(UnzipDamaged, TheWalkHasToEndWhereTheDirectoryEnds)
{
    const Paths all{L"one.txt", L"three.txt", L"two\\", L"two\\two.txt"};
    const Paths first{L"one.txt"};
    const Paths firstTwo{L"one.txt", L"two\\", L"two\\two.txt"};
    struct Case {
        const char* what;
        long long endCount;
        bool zip64End;
        bool damageSecondRecord;
        bool extracts;
        const Paths& written;   // what stays in the target
    };
    const Case cases[] = {
        {"counts right", -1, false, false, true, all},
        {"counts 0xFFFF, as when the real count does not fit: the walk runs to the end", 0xFFFF, false, false, true,
         all},
        {"counts 0xFFFF and the second directory record damaged", 0xFFFF, false, true, false, first},
        {"counts 1 for three entries", 1, false, false, false, first},
        {"counts 2 for three entries", 2, false, false, false, firstTwo},
        {"counts 5 for three entries", 5, false, false, false, all},
        {"zip64 end record, counts right", -1, true, false, true, all},
        {"zip64 end record, count 1 for three entries", 1, true, false, false, first},
        {"zip64 end record, the second directory record damaged", -1, true, true, false, first},
    };
    for (const Case& c : cases) {
        for (const std::string& stub : {std::string(), std::string(100, 'S')}) {
            SCOPED_TRACE(std::string(c.what) + (stub.empty() ? "" : ", behind a stub"));
            Workspace w;
            RawArchive archive{{File("one.txt", "1"), File("two/two.txt", "2"), File("three.txt", "3")}};
            archive.endCount = c.endCount;
            archive.zip64End = c.zip64End;
            archive.stub = stub;
            std::vector<size_t> records;
            std::string zip = BuildZip(archive, &records);
            if (c.damageSecondRecord)
                zip[records[1]] = 'X';
            ASSERT_TRUE(WriteFileBytes(w.archive, zip));

            EXPECT_EQ(CUnzipper::Unzip(w.archive, w.target, false), c.extracts);
            EXPECT_EQ(Tree(w.target), c.written) << "entries reached before the walk ended stay";
            if (c.extracts) {
                EXPECT_EQ(ReadFileBytes(w.Out(L"two\\two.txt")), "2");
            }
        }
    }
}

// --- names read whole --------------------------------------------------------

RawEntry Utf8Named(const std::string& name, const std::string& data = "x")
{
    RawEntry e = File(name, data);
    e.flags = 0x800;
    return e;
}

TEST(UnzipDamaged, NamesAreReadWholeAndHeldToTheirLengthInCharacters)
{
    // A name may hold 260 characters, whatever number of bytes they take, in a
    // joined path of at most 259. Cut to a fixed number of bytes, the longer
    // ones would lose their ".txt" or leave a last component of one letter;
    // over 260 characters they are refused, not cut.
    const std::string kWenUtf8 = "\xe6\x96\x87";   // 文 in UTF-8
    struct Case {
        const char* what;
        RawEntry entry;
        std::wstring written;   // empty: the entry fails
    };
    // In components of at most 85 Chinese characters: Linux, under Wine, keeps
    // at most 255 bytes of UTF-8 in one name.
    const Case cases[] = {
        {"260 bytes", File(Repeat(kWen, 64) + "/" + Repeat(kWen, 63) + "a.txt"),
         std::wstring(64, L'\u6587') + L"\\" + std::wstring(63, L'\u6587') + L"a.txt"},
        {"261 bytes", File(Repeat(kWen, 64) + "/" + Repeat(kWen, 63) + "ab.txt"),
         std::wstring(64, L'\u6587') + L"\\" + std::wstring(63, L'\u6587') + L"ab.txt"},
        {"131 characters of code page 936 and .txt: 267 bytes",
         File(Repeat(kWen, 80) + "/" + Repeat(kWen, 51) + ".txt"),
         std::wstring(80, L'\u6587') + L"\\" + std::wstring(51, L'\u6587') + L".txt"},
        {"the same in flagged UTF-8: 397 bytes", Utf8Named(Repeat(kWenUtf8, 80) + "/" + Repeat(kWenUtf8, 51) + ".txt"),
         std::wstring(80, L'\u6587') + L"\\" + std::wstring(51, L'\u6587') + L".txt"},
        {"268 bytes with a folder", File(Repeat(kMing, 80) + "/" + Repeat(kMing, 49) + "/setup.dll"),
         std::wstring(80, L'\u540d') + L"\\" + std::wstring(49, L'\u540d') + L"\\setup.dll"},
        {"261 characters", File(Repeat(kWen, 85) + "/" + Repeat(kWen, 85) + "/" + Repeat(kWen, 85) + "/a.b"), L""},
        {"261 characters of flagged UTF-8",
         Utf8Named(Repeat(kWenUtf8, 85) + "/" + Repeat(kWenUtf8, 85) + "/" + Repeat(kWenUtf8, 85) + "/a.b"), L""},
        {"65535 bytes", File(Repeat("n/", 32767) + "n"), L""},
        {"a zero byte inside", File(std::string("setup.dll\0.txt", 14)), L""},
        {"a zero byte inside flagged UTF-8", Utf8Named(std::string("setup.dll\0.txt", 14)), L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        RawEntry named = c.entry;
        named.data = "named";
        ASSERT_TRUE(WriteFileBytes(w.archive, BuildZip({{File("first.txt"), named, File("after.txt")}})));
        if (c.written.empty()) {
            EXPECT_FALSE(CUnzipper::Unzip(w.archive, w.target, false));
            EXPECT_EQ(Tree(w.target), Paths{L"first.txt"}) << "nothing under a cut name";
        } else {
            ASSERT_LT(w.Out(c.written).size(), size_t(MAX_PATH));
            EXPECT_TRUE(CUnzipper::Unzip(w.archive, w.target, false));
            EXPECT_EQ(ReadFileBytes(w.Out(c.written)), "named");
            Paths expected{L"after.txt", L"first.txt", c.written};
            for (size_t slash = c.written.find(L'\\'); slash != std::wstring::npos;
                 slash = c.written.find(L'\\', slash + 1))
                expected.push_back(c.written.substr(0, slash + 1));
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(Tree(w.target), expected);
        }
    }
}

TEST(UnzipDamaged, AFlaggedNameThatIsNotUtf8IsAFailedEntry)
{
    // Read leniently, these would become names with U+FFFD in them, or (an
    // overlong "/") a separator the maker never wrote.
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"code page 936 bytes under the flag", "\xcb\xb5\xc3\xf7.txt"},
        {"a lone continuation byte", "a\x80.txt"},
        {"a sequence cut short", "a\xe6\x96.txt"},
        {"a sequence cut short at the end", "a.txt\xe6"},
        {"an overlong slash", "a\xc0\xaf" "b.txt"},
        {"an encoded surrogate", "a\xed\xa0\x80.txt"},
        {"a byte UTF-8 never uses", "a\xff.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        ASSERT_TRUE(WriteFileBytes(
            w.archive, BuildZip({{File("first.txt"), Utf8Named(c.name, "named"), File("after.txt")}})));
        EXPECT_FALSE(CUnzipper::Unzip(w.archive, w.target, false));
        EXPECT_EQ(Tree(w.target), Paths{L"first.txt"});
    }

    // The flag alone decides: without it the same bytes are code page 936.
    Workspace w;
    ASSERT_TRUE(WriteFileBytes(w.archive, BuildZip({{File(cases[0].name, "named")}})));
    EXPECT_TRUE(CUnzipper::Unzip(w.archive, w.target, false));
    EXPECT_EQ(ReadFileBytes(w.Out(L"\u8bf4\u660e.txt")), "named");
}

// --- file or folder -----------------------------------------------------------

TEST(UnzipDamaged, AnEntryWithContentIsAFileAndANameEndingInSlashAFolder)
{
    struct Case {
        const char* what;
        RawEntry entry;
        std::wstring path;
        bool isFile;
    };
    RawEntry plugin = File("plugin.dll", Pattern(128));
    plugin.attributes = 0x10;
    RawEntry packedPlugin = plugin;
    packedPlugin.deflated = true;
    RawEntry emptyWithFolderBit = File("empty", "");
    emptyWithFolderBit.attributes = 0x10;
    RawEntry plainFolder = File("d/", "");
    plainFolder.attributes = 0;
    // Java's jar writes a folder entry as an empty deflated stream (two bytes).
    RawEntry jarFolder = File("META-INF/", "");
    jarFolder.attributes = 0;
    jarFolder.deflated = true;
    const Case cases[] = {
        {"128 bytes with the directory attribute", plugin, L"plugin.dll", true},
        {"128 deflated bytes with the directory attribute", packedPlugin, L"plugin.dll", true},
        {"no content and the directory attribute", emptyWithFolderBit, L"empty", false},
        {"a slash and attributes 0", plainFolder, L"d", false},
        {"a slash, attributes 0 and an empty deflated stream", jarFolder, L"META-INF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        ASSERT_TRUE(WriteFileBytes(w.archive, BuildZip({{File("first.txt"), c.entry, File("after.txt")}})));
        ASSERT_TRUE(CUnzipper::Unzip(w.archive, w.target, false));
        EXPECT_EQ(FileExists(w.Out(c.path)), c.isFile);
        EXPECT_EQ(FolderExists(w.Out(c.path)), !c.isFile);
        if (c.isFile) {
            EXPECT_EQ(ReadFileBytes(w.Out(c.path)), c.entry.data);
            EXPECT_EQ(GetFileAttributesW(w.Out(c.path).c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
        }
        EXPECT_TRUE(FileExists(w.Out(L"after.txt")));
    }
}

} // namespace
