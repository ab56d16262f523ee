/*
 * Builds the fixtures for tests of the real program: an IDE folder tree in a temporary directory
 * holding the executable, plug-ins and template sets, and a per-test folder on the loopback server
 * whose files are served plainly or slowly. IdeFolder's constructor lays out the parent and
 * program folders, so each Add call only creates its own subfolder below them. ServedFolder takes
 * a unique prefix, mirrors it as a disk folder under the server root, and on destruction hands the
 * prefix to Reset and removes that folder. Files reads a folder back as relative paths and bytes,
 * for comparison with what an archive should install.
 */
#include "QuorvaneFixtures.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <functional>

using namespace testsupport;

namespace quorvanetest {

std::wstring Wide(const std::string& utf8)
{
    // Empty input returns early because a zero length makes the conversion call fail.
    if (utf8.empty())
        return std::wstring();
    // The first call, with no buffer, returns the needed count; the second fills it. The length is
    // passed explicitly, so no terminating null is counted: "相机" is 6 bytes and gives n = 2.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
    return wide;
}

std::string Utf8(const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], n, nullptr, nullptr);
    return utf8;
}

namespace {

// Turns relative names such as "libs/camera.jar" into Windows paths, so the parent-folder search
// in WriteFiles finds a backslash.
std::wstring Backslashed(std::wstring path)
{
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

void WriteFiles(const std::wstring& folder, const std::map<std::string, std::string>& files)
{
    for (const auto& file : files) {
        const std::wstring path = folder + Backslashed(Wide(file.first));
        // For "libs/camera.jar" under F\, this creates F\libs; for "old.txt" it creates F itself.
        MakeFolders(path.substr(0, path.find_last_of(L'\\')));
        WriteFileBytes(path, file.second);
    }
}

std::string UpperCase(std::string text)
{
    // Hex digests are upper-cased to match the checksums the catalogue carries.
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return static_cast<char>(toupper(c)); });
    return text;
}

} // namespace

IdeFolder::IdeFolder() : m_temp(L"ide")
{
    // The parent path ends in a backslash, so folder names can be appended directly.
    m_parent = m_temp / L"Tovrin\\";
    m_program = m_parent + L"Quorvane\\";
    MakeFolders(m_program);
}

bool IdeFolder::CopyProgram(const std::wstring& source)
{
    return CopyFileW(source.c_str(), (m_program + L"Quorvane.exe").c_str(), FALSE) != FALSE;
}

void IdeFolder::AddPlugin(const std::wstring& kind, const std::string& name, const std::string& version,
                          const std::string& description, const std::map<std::string, std::string>& files)
{
    const std::wstring folder = m_program + L"plugins\\" + kind + L"\\" + Wide(name) + L"\\";
    MakeFolders(folder);
    // Version and description are inserted unescaped, so they must not contain XML special
    // characters.
    WriteFileBytes(folder + L"info.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vaqplugins><plugin version=\"" +
                                             version + "\" build=\"1\"><description>" + description +
                                             "</description></plugin></vaqplugins>\n");
    WriteFiles(folder, files);
}

void IdeFolder::AddTemplateSet(const std::wstring& folder, const std::string& name, const std::string& version,
                               const std::string& description, const std::map<std::string, std::string>& files)
{
    // Template sets go below the parent folder, not below the program folder.
    const std::wstring path = m_parent + L"templates\\" + folder + L"\\";
    MakeFolders(path);
    WriteFileBytes(path + L"template.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<template name=\"" + name +
                                               "\" version=\"" + version + "\" description=\"" + description +
                                               "\"/>\n");
    WriteFiles(path, files);
}

std::map<std::wstring, std::string> IdeFolder::Files(const std::wstring& folder)
{
    std::map<std::wstring, std::string> files;
    std::function<void(const std::wstring&)> walk = [&](const std::wstring& relative) {
        WIN32_FIND_DATAW data;
        // The folder must end in a backslash; a missing folder yields an empty map.
        HANDLE find = FindFirstFileW((folder + relative + L"*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return;
        do {
            const std::wstring name = data.cFileName;
            // Skipping these entries keeps the walk from recursing into itself or its parent.
            if (name == L"." || name == L"..")
                continue;
            // Keys are relative and backslash-separated, such as "libs\camera.jar".
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                walk(relative + name + L"\\");
            else
                files[relative + name] = ReadFileBytes(folder + relative + name);
        } while (FindNextFileW(find, &data));
        FindClose(find);
    };
    walk(L"");
    return files;
}

ServedFolder::ServedFolder() : m_prefix(UniquePrefix())
{
    // A '/' in the prefix becomes a subfolder on disk.
    m_folder = ServerRoot() + Backslashed(Wide(m_prefix)) + L"\\";
    MakeFolders(m_folder);
}

ServedFolder::~ServedFolder()
{
    Reset(m_prefix);
    RemoveTree(m_folder);
}

std::wstring ServedFolder::FileOf(const std::string& file) const
{
    return m_folder + Backslashed(Wide(file));
}

ServedFolder::Archive ServedFolder::AddArchive(const std::string& file, const std::vector<ZipEntrySpec>& entries)
{
    Archive archive;
    archive.file = FileOf(file);
    MakeZip(archive.file, entries);
    // The bytes and hash are read from the finished zip on disk, so they match what is served.
    archive.bytes = ReadFileBytes(archive.file);
    archive.md5 = UpperCase(PythonMd5(archive.file));
    archive.url = UrlOf(file);
    return archive;
}

std::string ServedFolder::AddFile(const std::string& file, const std::string& bytes)
{
    WriteFileBytes(FileOf(file), bytes);
    return UpperCase(PythonMd5(FileOf(file)));
}

void ServedFolder::ServeSlowly(const std::string& file, int piece, double delay)
{
    ScriptedReply reply;
    reply.path = PathOf(file);
    // The body is read at call time, so the file must already have been added.
    reply.body = ReadFileBytes(FileOf(file));
    reply.mode = "slow";
    reply.piece = piece;
    reply.delay = delay;
    reply.headers = {{"Content-Type", "application/octet-stream"}};
    Script(reply);
}

std::string CatalogueXml(const std::vector<std::pair<std::string, std::vector<CatalogueEntry>>>& categories)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    for (const auto& category : categories) {
        xml += "<" + category.first + ">\n";
        for (const CatalogueEntry& e : category.second)
            xml += "  <item><name>" + e.name + "</name><description>" + e.description + "</description><version>" +
                   e.version + "</version><size>1</size><checksum>" + e.checksum + "</checksum><url>" + e.url +
                   "</url></item>\n";
        xml += "</" + category.first + ">\n";
    }
    return xml;
}

} // namespace quorvanetest
