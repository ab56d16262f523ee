// The catalogue merge: every item of the nine category elements either updates
// the record of the installed package, when the catalogue's version is newer, or
// becomes a new record at the end of the package list. Runs on the download
// worker inside the catalogue fetch.
#include "packages/PackagesUpdater.h"

#include "manager_app/QuorvaneApp.h"
#include "packages/DebugLog.h"
#include "packages/Folders.h"
#include "packages/PackageList.h"
#include "packages/TextConversion.h"
#include "packages/XmlGuard.h"

#include <tinyxml.h>

#include <cstring>
#include <memory>

namespace {

enum class Base { ProgramFolder, ParentFolder, NoPath };

struct CatalogueCategory {
    const char* element;
    PackageCategory matches;   // category of the records an item updates
    PackageCategory created;   // category of the records it adds
    Base base;
    const wchar_t* folder;     // below the base, with a trailing backslash
};

const CatalogueCategory kCategories[] = {
    {"tools", PackageCategory::Tools, PackageCategory::Tools, Base::ProgramFolder, L""},
    {"projects", PackageCategory::ProjectTemplate, PackageCategory::ProjectTemplate, Base::ParentFolder,
     L"templates\\projects\\"},
    {"pages", PackageCategory::PageTemplates, PackageCategory::PageTemplates, Base::ParentFolder,
     L"templates\\pages\\"},
    {"controls", PackageCategory::ControlTemplates, PackageCategory::ControlTemplates, Base::ParentFolder,
     L"templates\\controls\\"},
    {"qels", PackageCategory::QelTemplates, PackageCategory::QelTemplates, Base::ParentFolder, L"templates\\qel\\"},
    {"interfaces", PackageCategory::InterfaceTemplate, PackageCategory::InterfaceTemplate, Base::ParentFolder,
     L"templates\\interfaces\\"},
    {"androidplugins", PackageCategory::AndroidPlugin, PackageCategory::AndroidPlugin, Base::ProgramFolder,
     L"plugins\\android\\"},
    {"iosplugins", PackageCategory::IosPlugin, PackageCategory::IosPlugin, Base::ProgramFolder, L"plugins\\ios\\"},
    // A new "updaters" record keeps the constructor's category None: no row, no
    // download.
    {"updaters", PackageCategory::Updater, PackageCategory::None, Base::NoPath, L""},
};

const CatalogueCategory* FindCategory(const char* element)
{
    for (const CatalogueCategory& c : kCategories) {
        if (std::strcmp(c.element, element) == 0)
            return &c;
    }
    return nullptr;
}

std::wstring InstallPathOf(const CatalogueCategory& category)
{
    switch (category.base) {
    case Base::ProgramFolder:
        return GetModuleDir() + category.folder;
    case Base::ParentFolder:
        return GetParentDir() + category.folder;
    case Base::NoPath:
        break;
    }
    return std::wstring();
}

// UTF-8 text to the ANSI code page and on to a wide string. The working area is
// sized to the text (the ANSI form is never longer than the UTF-8 one), so a
// name or description of any length arrives whole, as the local scan reads it.
std::wstring Utf8TextToWide(const char* text)
{
    size_t length = std::strlen(text);
    std::unique_ptr<char[]> area(new char[length + 1]);
    Utf8ToAnsi(area.get(), text, length);
    return AnsiToWide(area.get(), std::strlen(area.get()));
}

std::wstring AnsiTextToWide(const char* text)
{
    return AnsiToWide(text, std::strlen(text));
}

// The six values of one item. A value whose element is missing, or whose
// element holds no text, is empty: an empty URL offers nothing to install, an
// empty checksum matches no archive, an empty version is older than any.
struct ItemValues {
    std::wstring name, description, version, size, checksum, url;
};

ItemValues ReadItem(const TiXmlNode& item)
{
    struct Field {
        const wchar_t* element;
        std::wstring ItemValues::*value;
        bool utf8;
    };
    static const Field kFields[] = {
        {L"name", &ItemValues::name, true},         {L"description", &ItemValues::description, true},
        {L"version", &ItemValues::version, false},  {L"size", &ItemValues::size, false},
        {L"checksum", &ItemValues::checksum, false}, {L"url", &ItemValues::url, false},
    };
    ItemValues values;
    bool read[6] = {};
    for (const TiXmlNode* child = item.FirstChild(); child; child = child->NextSibling()) {
        // Comments and texts between the value elements are passed over.
        const TiXmlElement* element = child->ToElement();
        if (!element)
            continue;
        const std::wstring elementName = AnsiTextToWide(element->Value());
        for (size_t i = 0; i < 6; ++i) {
            if (read[i] || elementName != kFields[i].element)
                continue;
            read[i] = true;
            const char* text = element->GetText();
            if (text)
                values.*kFields[i].value = kFields[i].utf8 ? Utf8TextToWide(text) : AnsiTextToWide(text);
            break;
        }
    }
    return values;
}

// Code unit by code unit as unsigned 16-bit values; a prefix is lower.
bool IsLowerVersion(const std::wstring& installed, const std::wstring& offered)
{
    size_t n = installed.size() < offered.size() ? installed.size() : offered.size();
    for (size_t i = 0; i < n; ++i) {
        auto a = static_cast<uint16_t>(installed[i]);
        auto b = static_cast<uint16_t>(offered[i]);
        if (a != b)
            return a < b;
    }
    return installed.size() < offered.size();
}

} // namespace

void CPackagesUpdater::ParseXML(const char* text)
{
    const std::wstring url = GetCatalogueUrl();
    DebugLog(theApp.m_hConsole, L"ParseXML: %s\n", url.c_str());

    // The text passed the same check and parse in ValidateXML. Whatever reaches
    // TinyXML goes through the limits, so a text that they refuse would leave the
    // document empty and merge nothing.
    TiXmlDocument document;
    ParseXmlWithinLimits(document, text, kCatalogueLimits);

    ParseTools(document);
    ParseProject(document);
    ParsePage(document);
    ParseContorl(document);
    ParseQel(document);
    ParseInterface(document);
    ParseAndroidPlugins(document);
    ParseIosPlugins(document);
    ParseUpdater(document);

    Dialog->ClearTreeItems();
    Dialog->PopulateTree(true, false);
    Dialog->EnableFilterBoxes();
}

void CPackagesUpdater::ParseTools(TiXmlDocument& document)
{
    DebugLog(theApp.m_hConsole, L"ParseTools...\n");
    ParsePackages(document, "tools");
}

void CPackagesUpdater::ParseProject(TiXmlDocument& document)
{
    DebugLog(theApp.m_hConsole, L"ParseProject...\n");
    ParsePackages(document, "projects");
}

void CPackagesUpdater::ParsePage(TiXmlDocument& document)
{
    DebugLog(theApp.m_hConsole, L"ParsePage...\n");
    ParsePackages(document, "pages");
}

void CPackagesUpdater::ParseContorl(TiXmlDocument& document)
{
    DebugLog(theApp.m_hConsole, L"ParseContorl...\n");
    ParsePackages(document, "controls");
}

void CPackagesUpdater::ParseQel(TiXmlDocument& document)
{
    DebugLog(theApp.m_hConsole, L"ParseQel...\n");
    ParsePackages(document, "qels");
}

void CPackagesUpdater::ParseInterface(TiXmlDocument& document)
{
    DebugLog(theApp.m_hConsole, L"ParseInterface...\n");
    ParsePackages(document, "interfaces");
}

void CPackagesUpdater::ParseAndroidPlugins(TiXmlDocument& document)
{
    DebugLog(theApp.m_hConsole, L"ParseAndroidPlugins...\n");
    ParsePackages(document, "androidplugins");
}

void CPackagesUpdater::ParseIosPlugins(TiXmlDocument& document)
{
    DebugLog(theApp.m_hConsole, L"ParseIosPlugins...\n");
    ParsePackages(document, "iosplugins");
}

void CPackagesUpdater::ParseUpdater(TiXmlDocument& document)
{
    DebugLog(theApp.m_hConsole, L"ParseUpdater...\n");
    ParsePackages(document, "updaters");
}

void CPackagesUpdater::ParsePackages(TiXmlDocument& document, const char* name)
{
    const CatalogueCategory* category = FindCategory(name);
    // Only a top-level element counts; the first of its name wins.
    TiXmlNode* element = document.FirstChild(name);
    if (!category || !element)
        return;

    CPackageList& packages = Dialog->Packages();
    const std::wstring newInstallPath = InstallPathOf(*category);
    const bool isUpdaters = category->matches == PackageCategory::Updater;

    for (TiXmlNode* item = element->FirstChild(); item; item = item->NextSibling()) {
        // A comment or a text between the items names no package.
        if (!item->ToElement())
            continue;
        const ItemValues values = ReadItem(*item);

        int newerUpdaters = 0;
        {
            // One lock for the whole item: a reader sees a record either before
            // or after the item changed it, never half-way, and a new record only
            // once all of its fields are set.
            CPackageList::Lock hold(packages);
            bool known = false;
            for (CPackages* record : packages.Items()) {
                // Read in place: a copy of every name for every item is most of
                // the cost of this walk in a large catalogue.
                if (record->m_category != category->matches || record->m_name != values.name)
                    continue;
                known = true;
                if (!IsLowerVersion(record->GetVersion(), values.version))
                    continue;
                record->m_checksum = values.checksum;
                record->m_description = values.description;
                record->m_url = values.url;
                record->m_state = PackageState::UpdateAvailable;
                record->m_version = values.version;
                if (isUpdaters) {
                    UpdaterPackage = record;
                    ++newerUpdaters;
                }
            }
            if (!known) {
                CPackages* record = new CPackages();
                record->m_name = values.name;
                record->m_checksum = values.checksum;
                record->m_description = values.description;
                record->m_state = PackageState::NotInstalled;
                record->m_url = values.url;
                record->m_version = values.version;
                if (category->created != PackageCategory::None) {
                    record->m_category = category->created;
                    record->m_installPath = newInstallPath;
                }
                packages.Items().push_back(record);
            }
        }
        // Queued at once, before the next item, but with the lock let go.
        for (int i = 0; i < newerUpdaters; ++i)
            DownloadUpdater();
    }
    Dialog->SyncPackageRows();
}
