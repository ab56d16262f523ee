#pragma once
// Quorvane's one record of a package: a plug-in, a template or template set, the
// tool program or Quorvane itself. Records are made with new by the local scan
// and the catalogue merge and live until the process ends; every list holds
// plain pointers, and one record may stand in several lists at once.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class PackageState : int32_t {
    NotInstalled = 0,     // offered by the catalogue, not found locally
    Installed = 1,        // found by the local scan, or installed in this run
    UpdateAvailable = 2,  // found locally, and the catalogue offers a newer version
    Unset = 3,            // not yet set: its row shows no state text
};

// Categories 0 to 7 each get a root in the package tree; Updater and None never
// show there.
enum class PackageCategory : int32_t {
    AndroidPlugin = 0,
    IosPlugin = 1,
    ProjectTemplate = 2,
    PageTemplates = 3,
    ControlTemplates = 4,
    QelTemplates = 5,
    InterfaceTemplate = 6,
    Tools = 7,
    Updater = 8,
    None = 9,
};

class CPackages {
public:
    CPackages();

    std::wstring GetName() const { return m_name; }
    std::wstring GetVersion() const { return m_version; }
    std::wstring GetDescription() const { return m_description; }
    std::wstring GetChecksum() const { return m_checksum; }
    std::wstring GetUrl() const { return m_url; }
    std::wstring GetInstallPath() const { return m_installPath; }

    void SetUrl(std::wstring url) { m_url = std::move(url); }
    void SetInstallPath(std::wstring installPath) { m_installPath = std::move(installPath); }

    std::wstring m_name;         // with m_category, identifies the package in the catalogue merge
    std::wstring m_version;      // installed version as text (1.0.4), or the catalogue's newer one
    std::wstring m_build;        // a plug-in's "build" attribute; empty for every other record
    std::wstring m_description;  // one line, shown in the tree's last column
    std::wstring m_checksum;     // the catalogue's MD5 of the archive, 32 hexadecimal digits
    std::wstring m_url;          // download address; non-empty means there is something to install
    std::wstring m_installPath;  // folder the package lives in, with a trailing backslash
    // A project or interface template's own folder, without a trailing
    // backslash: where the local scan found its template.xml, or where this
    // run installed it. A template is known by the name in that file, not by
    // its folder's, and several folders may hold templates of one name, each
    // with a record of its own: each record's update goes into its own folder.
    // Empty for every other record, and for a template not installed yet.
    std::wstring m_templateFolder;
    PackageState m_state;
    PackageCategory m_category;
    bool m_selected;             // the row's check box: ticked for installation
    HTREEITEM m_hItem;           // the tree row that shows the record, null while it has none
    HTREEITEM m_hRootItem;       // the category root that row was put under
};

// A list of records that does not own them.
using PackageList = std::vector<CPackages*>;
