#pragma once
// What the tests of the real Quorvane need around it: an IDE folder of the
// test's own with Quorvane.exe in it and packages installed beside it, and a
// catalogue with its archives served on the loopback server.
#include "TempDir.h"
#include "TestServer.h"

#include <map>
#include <string>
#include <vector>

namespace quorvanetest {

// <temp>\Tovrin\ with the program folder Quorvane\ in it, as an installed IDE
// has them: plug-ins below the program folder, templates below its parent.
class IdeFolder {
public:
    IdeFolder();
    // M and P, with a trailing backslash.
    std::wstring Program() const { return m_program; }
    std::wstring Parent() const { return m_parent; }
    // Copies the built Quorvane.exe (or another program) in as M\Quorvane.exe.
    bool CopyProgram(const std::wstring& source);
    // M + "plugins\<kind>\<name>\" with an info.xml and the given files.
    void AddPlugin(const std::wstring& kind, const std::string& name, const std::string& version,
                   const std::string& description, const std::map<std::string, std::string>& files = {});
    // P + "templates\<folder>\" with a template.xml and the given files.
    void AddTemplateSet(const std::wstring& folder, const std::string& name, const std::string& version,
                        const std::string& description, const std::map<std::string, std::string>& files = {});
    // Every file below a folder by relative path ("\" separated) with its bytes.
    static std::map<std::wstring, std::string> Files(const std::wstring& folder);

private:
    testsupport::TempDir m_temp;
    std::wstring m_parent;
    std::wstring m_program;
};

// A folder of the test's own on the loopback server, removed at the end.
class ServedFolder {
public:
    ServedFolder();
    ~ServedFolder();
    ServedFolder(const ServedFolder&) = delete;
    ServedFolder& operator=(const ServedFolder&) = delete;

    // The server's path and URL of a file in the folder.
    std::string PathOf(const std::string& file) const { return m_prefix + "/" + file; }
    std::string UrlOf(const std::string& file) const { return testsupport::ServerUrl() + PathOf(file); }
    std::wstring FileOf(const std::string& file) const;

    struct Archive {
        std::string url;
        std::string md5;      // upper case, as the catalogue carries it
        std::wstring file;
        std::string bytes;
    };
    // A zip archive made by Python's zipfile, served as a file.
    Archive AddArchive(const std::string& file, const std::vector<testsupport::ZipEntrySpec>& entries);
    // Any bytes, served as a file; the upper-case MD5 comes back.
    std::string AddFile(const std::string& file, const std::string& bytes);
    // Serves the file at its path slowly: `piece` bytes every `delay` seconds.
    void ServeSlowly(const std::string& file, int piece, double delay);

private:
    std::string m_prefix;
    std::wstring m_folder;
};

// Catalogue text: category elements side by side, each with its items.
struct CatalogueEntry {
    std::string name, description, version, checksum, url;
};
std::string CatalogueXml(const std::vector<std::pair<std::string, std::vector<CatalogueEntry>>>& categories);

// UTF-8 <-> wide, for the tests' texts.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

} // namespace quorvanetest
