#pragma once
// Reads the version resource of an executable: its fixed file information and
// the twelve standard string values of the language block that suits the user
// best. The local scan takes the tool program's and Quorvane's own version and
// description from it.
#include <windows.h>

#include <string>

class CFileVersionInfo {
public:
    CFileVersionInfo();
    virtual ~CFileVersionInfo();

    // Zeroes the fixed file information and empties every string.
    virtual void Reset();

    // Reads the version resource of `path`; true when it was read. On false the
    // object holds nothing, whatever an earlier read left in it.
    bool Create(const std::wstring& path);
    // Reads the version resource of the running executable.
    bool Create();

    const VS_FIXEDFILEINFO& GetFixedFileInfo() const { return m_fixedInfo; }

    std::wstring GetCompanyName() const { return m_companyName; }
    std::wstring GetFileDescription() const { return m_fileDescription; }
    std::wstring GetFileVersion() const { return m_fileVersion; }
    std::wstring GetInternalName() const { return m_internalName; }
    std::wstring GetLegalCopyright() const { return m_legalCopyright; }
    std::wstring GetOriginalFileName() const { return m_originalFileName; }
    std::wstring GetProductName() const { return m_productName; }
    std::wstring GetProductVersion() const { return m_productVersion; }
    std::wstring GetComments() const { return m_comments; }
    std::wstring GetLegalTrademarks() const { return m_legalTrademarks; }
    std::wstring GetPrivateBuild() const { return m_privateBuild; }
    std::wstring GetSpecialBuild() const { return m_specialBuild; }

    // Looks `language` up in a translation table (32-bit entries: language in the
    // low word, code page in the high word; `tableBytes` long) and gives the first
    // whole entry whose language equals it. With `acceptPrimaryMatch`, an entry
    // whose lowest eight bits match is taken when no exact one exists.
    static bool FindTranslation(LANGID language, const DWORD* table, UINT tableBytes, DWORD* translation,
                                bool acceptPrimaryMatch);

    // The entry whose language block Create reads for a user of `userLanguage`:
    // the user's own language, then its primary language, then neutral, then
    // English, then the table's first entry. False for an empty table.
    static bool ChooseTranslation(LANGID userLanguage, const DWORD* table, UINT tableBytes, DWORD* translation);

private:
    VS_FIXEDFILEINFO m_fixedInfo;
    std::wstring m_companyName;
    std::wstring m_fileDescription;
    std::wstring m_fileVersion;
    std::wstring m_internalName;
    std::wstring m_legalCopyright;
    std::wstring m_originalFileName;
    std::wstring m_productName;
    std::wstring m_productVersion;
    std::wstring m_comments;
    std::wstring m_legalTrademarks;
    std::wstring m_privateBuild;
    std::wstring m_specialBuild;
};
