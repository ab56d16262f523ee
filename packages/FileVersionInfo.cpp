/*
 * Reads an executable's version resource into CFileVersionInfo. Create loads the whole resource
 * block and copies the fixed file information. It then picks one language block from the
 * translation table through ChooseTranslation and FindTranslation, and queries each of the twelve
 * string values under that block's prefix. Every read begins with Reset, so no value from an
 * earlier file survives into a later one. The two lookup methods are static and touch no object
 * state.
 */
#include "packages/FileVersionInfo.h"

#include <cwchar>
#include <initializer_list>
#include <memory>
#include <new>

namespace {

// Pairs the name of a string value with the member it fills, so one loop can query all twelve
// values.
struct StringKey {
    const wchar_t* name;
    std::wstring CFileVersionInfo::*field;
};

constexpr LANGID kNeutralLanguage = 0;
constexpr LANGID kEnglish = 9;

} // namespace

CFileVersionInfo::CFileVersionInfo()
{
    // Reset gives the fixed file information defined zeros, since that member has no initializer
    // of its own.
    Reset();
}

CFileVersionInfo::~CFileVersionInfo() = default;

void CFileVersionInfo::Reset()
{
    ZeroMemory(&m_fixedInfo, sizeof(m_fixedInfo));
    for (std::wstring* field : {&m_companyName, &m_fileDescription, &m_fileVersion, &m_internalName,
                                &m_legalCopyright, &m_originalFileName, &m_productName, &m_productVersion,
                                &m_comments, &m_legalTrademarks, &m_privateBuild, &m_specialBuild})
        field->clear();
}

bool CFileVersionInfo::Create()
{
    wchar_t path[MAX_PATH] = {};
    // When the running executable's path cannot be read, the object is left empty, just as after a
    // failed Create(path).
    if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) {
        Reset();
        return false;
    }
    return Create(std::wstring(path));
}

bool CFileVersionInfo::Create(const std::wstring& path)
{
    // Cleared first, so every false return below leaves nothing from an earlier read.
    Reset();

    DWORD ignored = 0;
    // A size of zero means the file has no version resource or could not be read; the value
    // written to ignored is not used.
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return false;
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[size]);
    if (!block)
        return false;
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.get()))
        return false;

    void* value = nullptr;
    UINT length = 0;
    // The fixed part is copied only when it has exactly the expected size; otherwise it stays
    // zero, while the strings may still be read.
    if (VerQueryValueW(block.get(), L"\\", &value, &length) && length == sizeof(VS_FIXEDFILEINFO))
        memcpy(&m_fixedInfo, value, sizeof(m_fixedInfo));

    // Without a translation table there is no language block to name, so the
    // strings stay empty; the fixed part above still counts as a read.
    DWORD translation = 0;
    const DWORD* table = nullptr;
    UINT tableBytes = 0;
    if (VerQueryValueW(block.get(), L"\\VarFileInfo\\Translation", &value, &tableBytes))
        table = static_cast<const DWORD*>(value);
    if (!table || !ChooseTranslation(GetUserDefaultLangID(), table, tableBytes, &translation))
        return true;

    wchar_t prefix[40];
    // Writes the language first and the code page second, each as four upper-case hex digits: a
    // translation of 0x12345678 gives \StringFileInfo\56781234\.
    swprintf(prefix, 40, L"\\StringFileInfo\\%04X%04X\\", static_cast<unsigned>(LOWORD(translation)),
             static_cast<unsigned>(HIWORD(translation)));

    const StringKey keys[] = {
        {L"CompanyName", &CFileVersionInfo::m_companyName},
        {L"FileDescription", &CFileVersionInfo::m_fileDescription},
        {L"FileVersion", &CFileVersionInfo::m_fileVersion},
        {L"InternalName", &CFileVersionInfo::m_internalName},
        {L"LegalCopyright", &CFileVersionInfo::m_legalCopyright},
        {L"OriginalFileName", &CFileVersionInfo::m_originalFileName},
        {L"ProductName", &CFileVersionInfo::m_productName},
        {L"ProductVersion", &CFileVersionInfo::m_productVersion},
        {L"Comments", &CFileVersionInfo::m_comments},
        {L"LegalTrademarks", &CFileVersionInfo::m_legalTrademarks},
        {L"PrivateBuild", &CFileVersionInfo::m_privateBuild},
        {L"SpecialBuild", &CFileVersionInfo::m_specialBuild},
    };
    for (const StringKey& key : keys) {
        std::wstring query = std::wstring(prefix) + key.name;
        void* text = nullptr;
        UINT chars = 0;
        // A value that the chosen block lacks leaves its member empty.
        if (VerQueryValueW(block.get(), query.c_str(), &text, &chars) && text != nullptr)
            // The length counts the terminator when there is one; never read past it.
            this->*key.field = std::wstring(static_cast<const wchar_t*>(text),
                                            wcsnlen(static_cast<const wchar_t*>(text), chars));
    }
    return true;
}

bool CFileVersionInfo::FindTranslation(LANGID language, const DWORD* table, UINT tableBytes, DWORD* translation,
                                       bool acceptPrimaryMatch)
{
    // Only whole entries count: a 10-byte table has two entries.
    const UINT entries = table ? tableBytes / sizeof(DWORD) : 0;
    for (UINT i = 0; i < entries; ++i) {
        if (LOWORD(table[i]) == language) {
            *translation = table[i];
            return true;
        }
    }
    if (!acceptPrimaryMatch)
        return false;
    for (UINT i = 0; i < entries; ++i) {
        // Compares only the low eight bits of the entry's language, so two languages that differ
        // only above those bits are taken as a match.
        if ((table[i] & 0xFF) == (language & 0xFFu)) {
            *translation = table[i];
            return true;
        }
    }
    return false;
}

bool CFileVersionInfo::ChooseTranslation(LANGID userLanguage, const DWORD* table, UINT tableBytes, DWORD* translation)
{
    // A table shorter than one entry gives no choice; any longer table always gives one, falling
    // back to its first entry.
    if (!table || tableBytes < sizeof(DWORD))
        return false;
    // With acceptPrimaryMatch set, each call tries the exact language before the primary match, so
    // the neutral and English steps also prefer an exact entry.
    if (FindTranslation(userLanguage, table, tableBytes, translation, false) ||
        FindTranslation(userLanguage, table, tableBytes, translation, true) ||
        FindTranslation(kNeutralLanguage, table, tableBytes, translation, true) ||
        FindTranslation(kEnglish, table, tableBytes, translation, true))
        return true;
    *translation = table[0];
    return true;
}
