#pragma once
// Unpacks a zip archive into a folder through the minizip reader: the folder
// structure of the entry names, the recorded modification times (taken as local
// times) and the recorded file attributes. Silent: the only answer is a bool.
#include <windows.h>
#include <unzip.h>

#include <string>

// What the archive's central directory says about one entry.
struct ZipEntryInfo {
    // Name and comment are UTF-8 when the entry carries the flag for it (bit 11
    // of the flags), else in the ANSI code page of the calling thread; cut to
    // what the record holds. In the name "/" is made "\".
    wchar_t m_name[261];
    wchar_t m_comment[256];
    DWORD m_versionMadeBy;
    DWORD m_versionNeeded;
    DWORD m_flags;                // general-purpose bit flags
    DWORD m_compressionMethod;
    DWORD m_dosDateTime;          // MS-DOS date in the high word, time in the low word
    DWORD m_crc32;
    DWORD m_compressedSize;       // zip64 sizes: their low 32 bits
    DWORD m_uncompressedSize;
    DWORD m_internalAttributes;
    DWORD m_externalAttributes;   // MS-DOS attributes in the low byte; archives made on
                                  // Unix carry the file mode in the high 16 bits
    // A name that ends in "/" whatever its attributes (Java's jar tools and
    // Python's ZipInfo write folder entries without any), or an entry without
    // content that carries the MS-DOS directory attribute (0x10).
    bool m_isFolder;
};

class CUnzipper {
public:
    CUnzipper();
    virtual ~CUnzipper();
    CUnzipper(const CUnzipper&) = delete;
    CUnzipper& operator=(const CUnzipper&) = delete;

    // Opens the archive, extracts every entry into `targetFolder`, closes it.
    // True only when the archive opened and every entry was extracted. With
    // `flatten`, files land directly in the target folder under their own names.
    static bool Unzip(const std::wstring& archivePath, const std::wstring& targetFolder, bool flatten);

    // Closes whatever is open, then opens the archive at `path`.
    bool OpenArchive(const std::wstring& path);
    // Safe to call when nothing is open.
    void CloseArchive();

    // Extracts every entry in central-directory order; stops at the first that
    // fails. Also false when the walk through the directory ended anywhere but
    // where the end record says the directory ends (a count too small, a damaged
    // record), since entries were left behind.
    bool ExtractAll(const std::wstring& targetFolder, bool flatten);

    // Make the first or next entry current. A non-empty filter (an extension
    // without its dot, any case) skips entries with another extension.
    bool MoveToFirstEntry(const std::wstring& extensionFilter = std::wstring());
    bool MoveToNextEntry(const std::wstring& extensionFilter = std::wstring());

    // A name longer than the record holds is cut there. False for a name that
    // claims to be UTF-8 and is not.
    bool ReadEntryInfo(ZipEntryInfo& info);
    // Fails for a name that did not fit the record (or holds a zero byte), that
    // would lead outside the target folder, holds a ":" or names a device in
    // any of its components, for data that does not come out at the claimed
    // size with the claimed CRC, and when the file it made stands under another
    // path below the target folder than the entry's (the file system cut a name
    // short, or found an existing file by its short name); that file is removed
    // again. Letter case aside, as the file system compares names: entries that
    // differ only in letter case land in one file or folder, as when Windows
    // extracts the archive, and a later entry of one file overwrites it.
    bool ExtractEntry(const std::wstring& targetFolder, bool flatten);

    // Creates every missing folder of `folder`. False also when a folder it
    // made did not get the name it asked for (letter case aside); that folder
    // is removed.
    static bool EnsureFolder(const std::wstring& folder);
    // Creates the folder that is to hold `filePath`.
    static bool EnsureParentFolder(const std::wstring& filePath);
    // Sets the creation and last-write times of an existing file from an MS-DOS
    // date (high word) and time (low word) taken as local time.
    static bool SetFileTimeFromDos(const std::wstring& filePath, DWORD dosDateTime);

private:
    bool EntryMatches(const std::wstring& extensionFilter);

    unzFile m_archive;
    // Where the open archive's central directory ends by its end record; the
    // walk through the entries has to end exactly there.
    ZPOS64_T m_directoryEnd;
};
