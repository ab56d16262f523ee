#include "packages/Unzipper.h"

#include "packages/DeviceNames.h"
#include "packages/FileOwners.h"
#include "packages/MadeNames.h"
#include "packages/ZipDirectoryEnd.h"
#include "platform/mfc/CodePageText.h"

#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const size_t kMaxPathChars = MAX_PATH - 1;   // 259 characters and the terminator
const size_t kMaxNameChars = 260;
const size_t kMaxCommentChars = 255;
// General-purpose flag bit 11: the entry's name and comment are UTF-8, not
// bytes of the code page of the system that made the archive.
const uLong kUtf8Flag = 0x800;
const DWORD kPieceBytes = 2048;
const DWORD kFolderAttribute = 0x10;
// The MS-DOS attributes an extracted file takes over. The directory bit is no
// file's, the other low bits are not for an archive to set (device, reparse
// point, compressed, encrypted; 7-Zip's 0x8000 marks a Unix mode), and the
// high 16 bits hold the file mode in archives made on Unix.
const DWORD kFileAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// An entry's text as its maker wrote it: UTF-8 when the entry carries the flag,
// else bytes in the calling thread's ANSI code page. With `strict`, bytes that
// are not well-formed UTF-8 are refused rather than turned into replacement
// characters, which would name another file than the maker's.
bool DecodeEntryText(const std::string& bytes, bool utf8, bool strict, std::wstring* text)
{
    text->clear();
    if (bytes.empty())
        return true;
    const UINT codePage = utf8 ? CP_UTF8 : CP_THREAD_ACP;
    const DWORD flags = utf8 && strict ? MB_ERR_INVALID_CHARS : 0;
    const int length = static_cast<int>(bytes.size());   // at most 65535 bytes
    const int chars = MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
    if (chars <= 0)
        return false;
    text->resize(static_cast<size_t>(chars));
    return MultiByteToWideChar(codePage, flags, bytes.data(), length, &(*text)[0], chars) == chars;
}

// At most `maxChars` characters of `text` and a terminator into `out`.
void CopyCut(const std::wstring& text, wchar_t* out, size_t maxChars)
{
    const size_t n = std::min(text.size(), maxChars);
    std::memcpy(out, text.data(), n * sizeof(wchar_t));
    out[n] = L'\0';
}

// The path in the calling thread's ANSI code page; false when a character has no
// exact counterpart there (a best-fit substitute could name another file).
bool ToThreadAnsi(const std::wstring& path, std::string* out)
{
    return ToCodePageExactly(CP_THREAD_ACP, path, out);
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name)
{
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        return folder + name;
    return folder + L"\\" + name;
}

// Names that would place a file anywhere but in a file or folder of its own
// below the target folder (the name arrives with "\" separators): a leading
// backslash; a ":" anywhere, a drive in front, behind a name an NTFS alternate
// data stream of the file or folder before it; a ".." component; and a
// component that names a device (nul.txt, a\COM¹\b.txt), which opens the device.
bool NameLeadsOutside(const std::wstring& name)
{
    if (!name.empty() && name[0] == L'\\')
        return true;
    if (name.find(L':') != std::wstring::npos)
        return true;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find(L'\\', start);
        const std::wstring component = name.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (component == L".." || IsDeviceName(component))
            return true;
        if (end == std::wstring::npos)
            return false;
        start = end + 1;
    }
}

std::wstring FullPath(const std::wstring& path)
{
    DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return std::wstring();
    std::vector<wchar_t> buffer(needed + 1);
    DWORD got = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (got == 0 || got >= buffer.size())
        return std::wstring();
    std::wstring full(buffer.data(), got);
    while (!full.empty() && full.back() == L'\\')
        full.pop_back();
    return full;
}

// Whether Windows resolves `path` to the folder itself or to something below it:
// the joined path as the system itself reads it, behind the name rules above
// (a device name it resolves would swallow the data and count as extracted).
// `below` receives the rest of that reading behind the folder (empty for the
// folder itself), the names as the file system is asked to make them: "."
// components, doubled separators and the trailing dots it drops are gone.
bool ResolvesInside(const std::wstring& folder, const std::wstring& path, std::wstring* below)
{
    below->clear();
    std::wstring fullFolder = FullPath(folder);
    std::wstring fullPath = FullPath(path);
    if (fullFolder.empty() || fullPath.size() < fullFolder.size())
        return false;
    if (_wcsnicmp(fullPath.c_str(), fullFolder.c_str(), fullFolder.size()) != 0)
        return false;
    if (fullPath.size() == fullFolder.size())
        return true;
    if (fullPath[fullFolder.size()] != L'\\')
        return false;
    *below = fullPath.substr(fullFolder.size() + 1);
    return true;
}

std::wstring LastComponent(const std::wstring& name)
{
    size_t slash = name.rfind(L'\\');
    return slash == std::wstring::npos ? name : name.substr(slash + 1);
}

// Whether the folder just made at `folder` carries the name it was asked for,
// letter case aside as the file system compares names; one that came out under
// another name is removed again, by what it really is.
bool MadeFolderHasItsName(const std::wstring& folder)
{
    const std::wstring name = LastComponent(FullPath(folder));
    FileHandle made(CreateFileW(folder.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!made.IsOpen())
        return false;
    if (OpenPathEndsWith(made.Get(), name))
        return true;
    RemoveWhenClosed(made.Get());
    return false;
}

// This minizip is built without bzip2: for such entries it would hand out the
// compressed bytes as if they were the content, so only the two methods it
// really decodes are let through.
bool IsDecodedMethod(DWORD method)
{
    return method == 0 || method == Z_DEFLATED;
}

// What extraction needs beyond the record.
struct EntryFacts {
    // The sizes in full: a zip64 entry's do not fit the record's 32 bits.
    ZPOS64_T uncompressedSize = 0;
    // The name fits the record whole and holds no zero byte. Anything else, cut
    // to fit, would name another file: a longer name loses its extension, or its
    // last component becomes a single letter.
    bool nameWhole = false;
};

// Fills the record (and the facts, when asked) for the current entry. False
// also for a flagged name that is not UTF-8.
bool ReadCurrentEntry(unzFile archive, ZipEntryInfo& info, EntryFacts* facts)
{
    std::memset(&info, 0, sizeof info);
    // First the lengths, then name and comment whole: a name's limit is one of
    // characters, and a multibyte name of 260 characters takes up to 780 bytes.
    unz_file_info64 entry;
    if (unzGetCurrentFileInfo64(archive, &entry, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    std::string name(entry.size_filename, '\0');
    std::string comment(entry.size_file_comment, '\0');
    if (unzGetCurrentFileInfo64(archive, &entry, &name[0], static_cast<uLong>(name.size()), nullptr, 0,
                                &comment[0], static_cast<uLong>(comment.size())) != UNZ_OK ||
        entry.size_filename != name.size() || entry.size_file_comment != comment.size())
        return false;
    const bool utf8 = (entry.flag & kUtf8Flag) != 0;
    std::wstring wideName, wideComment;
    if (!DecodeEntryText(name, utf8, true, &wideName))
        return false;
    // The comment is only carried: a damaged one costs its own text, not the entry.
    DecodeEntryText(comment, utf8, false, &wideComment);
    CopyCut(wideName, info.m_name, kMaxNameChars);
    CopyCut(wideComment, info.m_comment, kMaxCommentChars);
    info.m_versionMadeBy = entry.version;
    info.m_versionNeeded = entry.version_needed;
    info.m_flags = entry.flag;
    info.m_compressionMethod = entry.compression_method;
    info.m_dosDateTime = entry.dosDate;
    info.m_crc32 = entry.crc;
    info.m_compressedSize = static_cast<DWORD>(entry.compressed_size);
    info.m_uncompressedSize = static_cast<DWORD>(entry.uncompressed_size);
    info.m_internalAttributes = entry.internal_fa;
    info.m_externalAttributes = entry.external_fa;
    size_t length = 0;
    for (wchar_t* c = info.m_name; *c; ++c, ++length)
        if (*c == L'/')
            *c = L'\\';
    const bool endsInSeparator = length > 0 && info.m_name[length - 1] == L'\\';
    info.m_isFolder =
        endsInSeparator || ((info.m_externalAttributes & kFolderAttribute) != 0 && entry.uncompressed_size == 0);
    if (facts) {
        facts->uncompressedSize = entry.uncompressed_size;
        facts->nameWhole = wideName.size() <= kMaxNameChars && name.find('\0') == std::string::npos;
    }
    return true;
}

// Where the current entry's directory record ends, in minizip's count of
// directory offsets; 0 when it cannot be told.
ZPOS64_T CurrentRecordEnd(unzFile archive)
{
    const ZPOS64_T kFixedRecordBytes = 46;
    unz_file_info64 entry;
    if (unzGetCurrentFileInfo64(archive, &entry, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return 0;
    return unzGetOffset64(archive) + kFixedRecordBytes + entry.size_filename + entry.size_file_extra +
           entry.size_file_comment;
}

} // namespace

CUnzipper::CUnzipper() : m_archive(nullptr), m_directoryEnd(0)
{
}

CUnzipper::~CUnzipper()
{
    CloseArchive();
}

bool CUnzipper::Unzip(const std::wstring& archivePath, const std::wstring& targetFolder, bool flatten)
{
    CUnzipper unzipper;
    if (!unzipper.OpenArchive(archivePath)) {
        unzipper.CloseArchive();
        return false;
    }
    bool extracted = unzipper.ExtractAll(targetFolder, flatten);
    unzipper.CloseArchive();
    return extracted;
}

bool CUnzipper::OpenArchive(const std::wstring& path)
{
    CloseArchive();
    if (path.empty())
        return false;
    wchar_t full[MAX_PATH];
    DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH)
        return false;
    std::string narrow;
    if (!ToThreadAnsi(full, &narrow))
        return false;
    m_archive = unzOpen(narrow.c_str());
    if (!m_archive)
        return false;
    // By the name minizip opened, as its C runtime opens it (the ANSI file
    // functions, sharing read and write): the end record has to be the one of
    // the file that minizip reads.
    FileHandle file(CreateFileA(narrow.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen() || !ReadZipDirectoryEnd(file.Get(), &m_directoryEnd)) {
        CloseArchive();
        return false;
    }
    return true;
}

void CUnzipper::CloseArchive()
{
    if (!m_archive)
        return;
    unzCloseCurrentFile(m_archive);
    unzClose(m_archive);
    m_archive = nullptr;
    m_directoryEnd = 0;
}

bool CUnzipper::ExtractAll(const std::wstring& targetFolder, bool flatten)
{
    if (!m_archive)
        return false;
    if (!EnsureFolder(targetFolder))
        return false;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(m_archive, &global) != UNZ_OK || global.number_entry == 0)
        return false;
    if (!MoveToFirstEntry())
        return false;
    ZPOS64_T extracted = 0;
    ZPOS64_T walkedTo = 0;
    for (;;) {
        if (!ExtractEntry(targetFolder, flatten))
            return false;
        ++extracted;
        walkedTo = CurrentRecordEnd(m_archive);
        if (!MoveToNextEntry())
            break;
    }
    // minizip ends the walk at the end record's count, or, for the count 0xFFFF
    // that a classic end record carries when the real one did not fit, at the
    // first record it cannot read; a damaged record ends it as well. Only a walk
    // that reached the end of the directory has seen every entry.
    if (walkedTo != m_directoryEnd)
        return false;
    return global.number_entry == 0xFFFF || extracted == global.number_entry;
}

bool CUnzipper::EntryMatches(const std::wstring& extensionFilter)
{
    if (extensionFilter.empty())
        return true;
    ZipEntryInfo info;
    if (!ReadEntryInfo(info))
        return false;
    const wchar_t* extension = PathFindExtensionW(info.m_name);
    return *extension == L'.' && _wcsicmp(extension + 1, extensionFilter.c_str()) == 0;
}

bool CUnzipper::MoveToFirstEntry(const std::wstring& extensionFilter)
{
    if (!m_archive || unzGoToFirstFile(m_archive) != UNZ_OK)
        return false;
    return EntryMatches(extensionFilter) || MoveToNextEntry(extensionFilter);
}

bool CUnzipper::MoveToNextEntry(const std::wstring& extensionFilter)
{
    if (!m_archive)
        return false;
    for (;;) {
        if (unzGoToNextFile(m_archive) != UNZ_OK)
            return false;
        if (EntryMatches(extensionFilter))
            return true;
    }
}

bool CUnzipper::ReadEntryInfo(ZipEntryInfo& info)
{
    if (!m_archive)
        return false;
    return ReadCurrentEntry(m_archive, info, nullptr);
}

namespace {
// Gives an open output file the entry's times (creation and last write from the
// DOS stamp, last access unchanged) and attributes in one call. False when the
// platform refuses, for example attributes it does not accept; the caller then
// takes the path-based way.
bool StampOpenFile(HANDLE file, DWORD dosDateTime, DWORD attributes)
{
    FILETIME local, utc;
    if (!DosDateTimeToFileTime(HIWORD(dosDateTime), LOWORD(dosDateTime), &local) ||
        !LocalFileTimeToFileTime(&local, &utc))
        return false;
    FILE_BASIC_INFO basic = {};
    basic.CreationTime.LowPart = utc.dwLowDateTime;
    basic.CreationTime.HighPart = static_cast<LONG>(utc.dwHighDateTime);
    basic.LastWriteTime = basic.CreationTime;
    // 0 leaves the last-access time as it is; attributes of 0 would mean "keep",
    // so an entry without any asks for the normal attribute explicitly.
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof(basic)) != FALSE;
}
} // namespace

bool CUnzipper::ExtractEntry(const std::wstring& targetFolder, bool flatten)
{
    if (!m_archive)
        return false;
    if (!EnsureFolder(targetFolder))
        return false;
    ZipEntryInfo info;
    EntryFacts facts;
    if (!ReadCurrentEntry(m_archive, info, &facts) || !facts.nameWhole)
        return false;

    const std::wstring name = info.m_name;
    std::wstring outputPath = JoinPath(targetFolder, name);
    std::wstring below;
    if (outputPath.size() > kMaxPathChars || NameLeadsOutside(name) ||
        !ResolvesInside(targetFolder, outputPath, &below))
        return false;

    if (info.m_isFolder)
        return EnsureFolder(outputPath);

    if (flatten) {
        outputPath = JoinPath(targetFolder, LastComponent(name));
        if (!ResolvesInside(targetFolder, outputPath, &below))
            return false;
    }
    if (!EnsureParentFolder(outputPath))
        return false;

    // DELETE access lets a file that came out under another name than its
    // entry's (cut short, or an existing file found by its short name) be
    // removed again through this handle. Letter case does not count: the file
    // system finds "Res\b.txt" in the folder "res" that an earlier entry made,
    // and opens an earlier "A.txt" for "a.txt", whose bytes then replace it.
    FileHandle output(CreateFileW(outputPath.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output.IsOpen())
        return false;
    if (!OpenPathEndsWith(output.Get(), below)) {
        RemoveWhenClosed(output.Get());
        return false;
    }
    if (!IsDecodedMethod(info.m_compressionMethod) || unzOpenCurrentFile(m_archive) != UNZ_OK)
        return false;

    bool copied = true;
    ZPOS64_T total = 0;
    char piece[kPieceBytes];
    for (;;) {
        int got = unzReadCurrentFile(m_archive, piece, kPieceBytes);
        if (got == 0)
            break;
        DWORD written = 0;
        if (got < 0 || !WriteFile(output.Get(), piece, static_cast<DWORD>(got), &written, nullptr) ||
            written != static_cast<DWORD>(got)) {
            copied = false;
            break;
        }
        total += written;
    }
    // minizip checks the CRC only once the recorded size has been delivered, so
    // data that ends early must be caught by its length, in full: a zip64 size
    // of 2^32 + 80 for 80 real bytes matches modulo 2^32, and its CRC would
    // never be checked.
    if (total != facts.uncompressedSize)
        copied = false;
    // The CRC verdict arrives here: a mismatch means the written bytes are not
    // the archived ones.
    if (unzCloseCurrentFile(m_archive) != UNZ_OK)
        copied = false;
    // Setting the stamp through the handle that is still open saves reopening
    // every file, which costs more than its data on archives of many small files.
    const DWORD attributes = info.m_externalAttributes & kFileAttributes;
    bool stamped = copied && StampOpenFile(output.Get(), info.m_dosDateTime, attributes);
    bool closed = output.Close();
    if (!copied || !closed)
        return false;
    if (!stamped) {
        // The time first: the attributes may make the file read-only.
        SetFileTimeFromDos(outputPath, info.m_dosDateTime);
        SetFileAttributesW(outputPath.c_str(), attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL);
    }
    return true;
}

bool CUnzipper::EnsureFolder(const std::wstring& folder)
{
    if (PathFileExistsW(folder.c_str()))
        return true;
    size_t slash = folder.rfind(L'\\');
    if (slash == std::wstring::npos)
        return true;
    if (!EnsureFolder(folder.substr(0, slash)))
        return false;
    if (PathFileExistsW(folder.c_str()))
        return true;
    // A folder that was there already is taken as it is; one made here must
    // have the name it was made for.
    return CreateDirectoryW(folder.c_str(), nullptr) != FALSE && MadeFolderHasItsName(folder);
}

bool CUnzipper::EnsureParentFolder(const std::wstring& filePath)
{
    size_t slash = filePath.rfind(L'\\');
    if (slash == std::wstring::npos)
        return false;
    return EnsureFolder(filePath.substr(0, slash));
}

bool CUnzipper::SetFileTimeFromDos(const std::wstring& filePath, DWORD dosDateTime)
{
    FileHandle file(CreateFileW(filePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.IsOpen())
        return false;
    FILETIME created, accessed, written;
    if (!GetFileTime(file.Get(), &created, &accessed, &written))
        return false;
    FILETIME local, utc;
    if (!DosDateTimeToFileTime(HIWORD(dosDateTime), LOWORD(dosDateTime), &local) ||
        !LocalFileTimeToFileTime(&local, &utc))
        return false;
    if (!SetFileTime(file.Get(), &utc, &accessed, &utc))
        return false;
    return file.Close();
}
