#include "packages/LocalScan.h"

#include "packages/FileVersionInfo.h"
#include "packages/Folders.h"
#include "packages/TextConversion.h"
#include "packages/XmlGuard.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Printed for every plug-in or project template whose description file does not
// load. Its text is fixed: it names "demotest.xml" whichever file failed.
const char kLoadFailureLine[] = "Could not load test file 'demotest.xml'. Error='%s'. Exiting.\n";

enum class LoadFailure { Report, Silent };

// A template's name or a description: UTF-8 in the file, shown as the ANSI code
// page renders it. The working area is sized to the text, so a long text is kept
// whole instead of being cut.
std::wstring FromUtf8ViaAnsi(const char* utf8)
{
    if (utf8 == nullptr)
        return std::wstring();
    const size_t length = strlen(utf8);
    std::unique_ptr<char[]> ansi(new (std::nothrow) char[length + 1]);
    if (!ansi)
        return std::wstring();
    Utf8ToAnsi(ansi.get(), utf8, length);
    return AnsiToWide(ansi.get(), strlen(ansi.get()));
}

// "version" and "build" are read as ANSI text directly.
std::wstring FromAnsi(const char* text)
{
    return text == nullptr ? std::wstring() : AnsiToWide(text, strlen(text));
}

// A file that does not load, or that goes past the XML limits, gives no record.
bool LoadDescriptionFile(TiXmlDocument& document, const std::wstring& path, LoadFailure failure)
{
    std::string error;
    if (LoadXmlFileWithinLimits(document, path, kDescriptionFileLimits, &error))
        return true;
    if (failure == LoadFailure::Report) {
        std::printf(kLoadFailureLine, error.c_str());
        std::fflush(stdout);
    }
    return false;
}

// info.xml: <vaqplugins><plugin version=".." build=".."><description>text</..>.
// The element names below the root are not looked at. A document without the
// root is not a plug-in description and gives no record; missing parts below it
// leave their fields empty, so an installed plug-in still shows as installed.
bool ReadPluginDescription(const TiXmlDocument& document, CPackages& record)
{
    const TiXmlElement* root = document.FirstChildElement("vaqplugins");
    if (root == nullptr)
        return false;
    const TiXmlElement* plugin = root->FirstChildElement();
    if (plugin == nullptr)
        return true;
    record.m_version = FromAnsi(plugin->Attribute("version"));
    record.m_build = FromAnsi(plugin->Attribute("build"));
    if (const TiXmlElement* description = plugin->FirstChildElement())
        record.m_description = FromUtf8ViaAnsi(description->GetText());
    return true;
}

// template.xml: <template name=".." version=".." description=".."/>, with the
// same rule for a missing root or missing attributes.
bool ReadTemplateDescription(const TiXmlDocument& document, CPackages& record)
{
    const TiXmlElement* root = document.FirstChildElement("template");
    if (root == nullptr)
        return false;
    record.m_name = FromUtf8ViaAnsi(root->Attribute("name"));
    record.m_version = FromAnsi(root->Attribute("version"));
    record.m_description = FromUtf8ViaAnsi(root->Attribute("description"));
    return true;
}

void Append(PackageList& collector, std::unique_ptr<CPackages> record, PackageCategory category,
            const std::wstring& installPath)
{
    record->m_state = PackageState::Installed;
    record->m_category = category;
    record->SetInstallPath(installPath);
    // Records live until the process ends; the lists only point at them.
    collector.push_back(record.release());
}

void ScanPluginFolder(PackageList& collector, const std::wstring& folder, PackageCategory category)
{
    CDirectoryEnumerator entries(folder);
    while (entries.Next()) {
        TiXmlDocument document;
        if (!LoadDescriptionFile(document, entries.GetFilePath() + L"\\info.xml", LoadFailure::Report))
            continue;
        std::unique_ptr<CPackages> record(new CPackages);
        if (!ReadPluginDescription(document, *record))
            continue;
        record->m_name = entries.GetFileName();
        Append(collector, std::move(record), category, folder);
    }
}

void ScanTemplateFolder(PackageList& collector, const std::wstring& folder, PackageCategory category,
                        LoadFailure failure)
{
    CDirectoryEnumerator entries(folder);
    while (entries.Next()) {
        TiXmlDocument document;
        if (!LoadDescriptionFile(document, entries.GetFilePath() + L"\\template.xml", failure))
            continue;
        std::unique_ptr<CPackages> record(new CPackages);
        if (!ReadTemplateDescription(document, *record))
            continue;
        record->m_templateFolder = entries.GetFilePath();
        Append(collector, std::move(record), category, folder);
    }
}

void ScanTemplateSet(PackageList& collector, const std::wstring& folder, PackageCategory category)
{
    TiXmlDocument document;
    if (!LoadDescriptionFile(document, folder + L"template.xml", LoadFailure::Silent))
        return;
    std::unique_ptr<CPackages> record(new CPackages);
    if (ReadTemplateDescription(document, *record))
        Append(collector, std::move(record), category, folder);
}

// The version is shown in three parts; the fourth part of the file version is
// not part of a package's version.
void AppendVersionRecord(PackageList& collector, const CFileVersionInfo& info, const wchar_t* name,
                         PackageCategory category)
{
    const VS_FIXEDFILEINFO& fixed = info.GetFixedFileInfo();
    wchar_t version[32];
    swprintf(version, 32, L"%u.%u.%u", static_cast<unsigned>(HIWORD(fixed.dwFileVersionMS)),
             static_cast<unsigned>(LOWORD(fixed.dwFileVersionMS)),
             static_cast<unsigned>(HIWORD(fixed.dwFileVersionLS)));
    std::unique_ptr<CPackages> record(new CPackages);
    record->m_name = name;
    record->m_version = version;
    record->m_description = info.GetFileDescription();
    Append(collector, std::move(record), category, GetModuleDir());
}

} // namespace

PackageList ScanLocalPackages(PackageList& collector)
{
    collector.clear();
    ScanAndroidPlugins(collector);
    ScanIosPlugins(collector);
    ScanTools(collector);
    ScanUpdater(collector);
    ScanProjectTemplates(collector);
    ScanPageTemplates(collector);
    ScanControlTemplates(collector);
    ScanQelTemplates(collector);
    ScanInterfaceTemplates(collector);
    return collector;
}

void ScanAndroidPlugins(PackageList& collector)
{
    ScanPluginFolder(collector, GetModuleDir() + L"plugins\\android\\", PackageCategory::AndroidPlugin);
}

void ScanIosPlugins(PackageList& collector)
{
    ScanPluginFolder(collector, GetModuleDir() + L"plugins\\ios\\", PackageCategory::IosPlugin);
}

void ScanTools(PackageList& collector)
{
    CFileVersionInfo info;
    if (info.Create(GetModuleDir() + L"utility_jq.exe"))
        AppendVersionRecord(collector, info, L"Tools", PackageCategory::Tools);
}

void ScanUpdater(PackageList& collector)
{
    CFileVersionInfo info;
    if (info.Create())
        AppendVersionRecord(collector, info, L"Quorvane", PackageCategory::Updater);
}

void ScanProjectTemplates(PackageList& collector)
{
    ScanTemplateFolder(collector, GetParentDir() + L"templates\\projects\\", PackageCategory::ProjectTemplate,
                       LoadFailure::Report);
}

void ScanPageTemplates(PackageList& collector)
{
    ScanTemplateSet(collector, GetParentDir() + L"templates\\pages\\", PackageCategory::PageTemplates);
}

void ScanControlTemplates(PackageList& collector)
{
    ScanTemplateSet(collector, GetParentDir() + L"templates\\controls\\", PackageCategory::ControlTemplates);
}

void ScanQelTemplates(PackageList& collector)
{
    ScanTemplateSet(collector, GetParentDir() + L"templates\\qel\\", PackageCategory::QelTemplates);
}

void ScanInterfaceTemplates(PackageList& collector)
{
    ScanTemplateFolder(collector, GetParentDir() + L"templates\\interfaces\\", PackageCategory::InterfaceTemplate,
                       LoadFailure::Silent);
}

bool ReadTemplateName(const std::wstring& file, std::wstring* name)
{
    TiXmlDocument document;
    CPackages record;
    if (!LoadDescriptionFile(document, file, LoadFailure::Silent) || !ReadTemplateDescription(document, record))
        return false;
    *name = record.m_name;
    return true;
}

std::wstring FindTemplateFolder(const std::wstring& categoryFolder, const std::wstring& name)
{
    CDirectoryEnumerator entries(categoryFolder);
    while (entries.Next()) {
        std::wstring named;
        if (ReadTemplateName(entries.GetFilePath() + L"\\template.xml", &named) && named == name)
            return entries.GetFilePath();
    }
    return std::wstring();
}
