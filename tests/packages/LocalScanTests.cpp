/*
 * Tests ScanLocalPackages by running it in a child probe copied into a program folder M inside a
 * parent P, which ScanTree lays out, and comparing the records the probe writes to a file. Each
 * line holds seven hex-coded wide fields, with "-" for empty, then state, category, selected and
 * withoutItems; a last "end" line shows the scan finished. The expected order is: Android plugins,
 * iOS plugins, Tools, Quorvane, project templates, page, control and qel sets, then interface
 * templates. Within a scanner folder, entries follow the file system's order, which
 * AppendInFolderOrder reproduces. Description files that do not load are checked through the exact
 * lines the probe prints.
 */
#include "packages/LocalScan.h"

#include "packages/Folders.h"
#include "packages/TextConversion.h"

#include "ChildProcess.h"
#include "TempDir.h"
#include "TestServer.h"
#include "XmlFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <sstream>
#include <vector>

using namespace testsupport;

namespace {

// One record as the probe reports it.
struct Record {
    std::wstring name, version, build, description, checksum, url, installPath;
    int state = -1;
    int category = -1;
    bool selected = true;
    bool withoutItems = false;

    // Compares every field, so a wrong selected or withoutItems flag also fails a test.
    bool operator==(const Record& o) const
    {
        return name == o.name && version == o.version && build == o.build && description == o.description &&
               checksum == o.checksum && url == o.url && installPath == o.installPath && state == o.state &&
               category == o.category && selected == o.selected && withoutItems == o.withoutItems;
    }
};

// Two calls: the first gets the UTF-8 length and the second fills the string; an empty input gives
// length 0 and an empty string.
std::string Narrow(const std::wstring& w)
{
    std::string out;
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    out.resize(n);
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// Lets gtest print readable records when a comparison fails; " | with items" appears only when
// withoutItems is false.
void PrintTo(const Record& r, std::ostream* os)
{
    *os << "{" << Narrow(r.name) << " | " << Narrow(r.version) << " | " << Narrow(r.build) << " | "
        << Narrow(r.description) << " | " << Narrow(r.checksum) << " | " << Narrow(r.url) << " | "
        << UnixPath(r.installPath) << " | state " << r.state << " | category " << r.category
        << (r.selected ? " | selected" : "") << (r.withoutItems ? "" : " | with items") << "}";
}

// Every four hex digits make one UTF-16 unit, for example "00410042" gives L"AB"; "-" stands for
// an empty field, and fewer than four digits left at the end are dropped.
std::wstring FromHex(const std::string& field)
{
    std::wstring out;
    if (field == "-")
        return out;
    for (size_t i = 0; i + 4 <= field.size(); i += 4)
        out += static_cast<wchar_t>(std::stoul(field.substr(i, 4), nullptr, 16));
    return out;
}

// Each line splits on whitespace into the seven hex fields followed by four integers, in the
// probe's order.
std::vector<Record> ParseRecords(const std::string& text)
{
    std::vector<Record> records;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string name, version, build, description, checksum, url, installPath;
        Record r;
        int selected = 0, withoutItems = 0;
        f >> name >> version >> build >> description >> checksum >> url >> installPath >> r.state >> r.category >>
            selected >> withoutItems;
        r.name = FromHex(name);
        r.version = FromHex(version);
        r.build = FromHex(build);
        r.description = FromHex(description);
        r.checksum = FromHex(checksum);
        r.url = FromHex(url);
        r.installPath = FromHex(installPath);
        r.selected = selected != 0;
        r.withoutItems = withoutItems != 0;
        records.push_back(r);
    }
    return records;
}

// The record the scan gives for an installed package: no checksum or URL, not selected, and
// without items.
Record Installed(const std::wstring& name, const std::wstring& version, const std::wstring& build,
                 const std::wstring& description, PackageCategory category, const std::wstring& installPath)
{
    Record r;
    r.name = name;
    r.version = version;
    r.build = build;
    r.description = description;
    r.installPath = installPath;
    r.state = static_cast<int>(PackageState::Installed);
    r.category = static_cast<int>(category);
    r.selected = false;
    r.withoutItems = true;
    return r;
}

std::string InfoXml(const std::string& version, const std::string& build, const std::string& description)
{
    // Element names below the root are free; nodes besides the first elements
    // are ignored.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!-- plug-in description -->\n"
           "<vaqplugins>\n"
           "  <plugin version=\"" + version + "\" build=\"" + build + "\" name=\"ignored\">\n"
           "    <!-- the first element holds the description -->\n"
           "    <text>" + description + "</text>\n"
           "    <more>ignored</more>\n"
           "  </plugin>\n"
           "  <second version=\"9.9.9\" build=\"99\"><text>ignored</text></second>\n"
           "</vaqplugins>\n";
}

// The template scanners read name, version and description from the root's attributes; author and
// the child page are there to be ignored.
std::string TemplateXml(const std::string& name, const std::string& version, const std::string& description)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<template name=\"" + name + "\" version=\"" + version + "\" description=\"" + description +
           "\" author=\"ignored\">\n"
           "  <page name=\"ignored\" version=\"0\"/>\n"
           "</template>\n";
}

// The probe's own format for a description file that does not load; %s is replaced with the
// loader's error text.
const char kLoadFailure[] = "Could not load test file 'demotest.xml'. Error='%s'. Exiting.\n";

// The line as it reaches the pipe: the C runtime writes standard output in text
// mode, so its line feed arrives as CR LF.
std::string LoadFailureLine(const std::string& error)
{
    std::string line = kLoadFailure;
    line.replace(line.find("%s"), 2, error);
    // The final "\n" becomes "\r\n", for example "...Exiting.\n" becomes "...Exiting.\r\n".
    return line.replace(line.size() - 1, 1, "\r\n");
}

// A program folder (M) inside a parent folder (P), each with a trailing
// backslash, for the probe to scan from.
class ScanTree {
public:
    ScanTree() : m_dir(L"scan"), m_program(m_dir / L"Tovrin\\Quorvane\\"), m_parent(m_dir / L"Tovrin\\")
    {
        MakeFolders(m_program);
    }

    const std::wstring& M() const { return m_program; }
    const std::wstring& P() const { return m_parent; }
    // The folders of the four folder scanners.
    std::wstring Android() const { return m_program + L"plugins\\android\\"; }
    std::wstring Ios() const { return m_program + L"plugins\\ios\\"; }
    std::wstring Projects() const { return m_parent + L"templates\\projects\\"; }
    std::wstring Interfaces() const { return m_parent + L"templates\\interfaces\\"; }

    // Makes the file's folders first; the path is printed in Unix form when the write fails.
    void Write(const std::wstring& path, const std::string& bytes)
    {
        size_t slash = path.rfind(L'\\');
        MakeFolders(path.substr(0, slash));
        ASSERT_TRUE(WriteFileBytes(path, bytes)) << UnixPath(path);
    }

    // The Tools record that Tool() describes appears only when this file is in M, as the test
    // without it shows.
    void InstallTool()
    {
        ASSERT_TRUE(CopyFileW((ProgramFolder() + L"version_tool.exe").c_str(), (m_program + L"utility_jq.exe").c_str(),
                              FALSE));
    }

    // Runs the scan in a fresh process of the probe copied into M; gives what it
    // printed and the records it reported.
    std::string Scan(std::vector<Record>* records)
    {
        // The probe is copied into M as Quorvane.exe, so to the scan the program folder is M and
        // its parent is P.
        std::wstring probe = m_program + L"Quorvane.exe";
        std::wstring out = m_dir / L"records.txt";
        EXPECT_TRUE(CopyFileW((ProgramFolder() + L"local_scan_probe.exe").c_str(), probe.c_str(), FALSE));
        ProcessResult r = RunProcess(Quote(probe) + L" " + Quote(out), 60000);
        EXPECT_TRUE(r.started);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0u) << r.output;
        DeleteFileW(probe.c_str());
        std::string lines = ReadFileBytes(out);
        const std::string end = "end\n";
        // The file must end in "end\n"; without it the scan stopped early, and the lines it did
        // write are still parsed, so they show in the failure.
        const bool ended = lines.size() >= end.size() && lines.compare(lines.size() - end.size(), end.size(), end) == 0;
        EXPECT_TRUE(ended) << "the scan did not end: " << r.output;
        *records = ParseRecords(ended ? lines.substr(0, lines.size() - end.size()) : lines);
        DeleteFileW(out.c_str());
        return r.output;
    }

    Record Quorvane() const
    {
        return Installed(L"Quorvane", L"1.0.4", L"", L"Quorvane", PackageCategory::Updater, m_program);
    }
    Record Tool() const
    {
        return Installed(L"Tools", L"65535.0.10", L"", L"jq 数据处理工具", PackageCategory::Tools, m_program);
    }

private:
    TempDir m_dir;
    std::wstring m_program;
    std::wstring m_parent;
};

// Entry names of a folder in the order the file system gives them.
std::vector<std::wstring> EntriesOf(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    CDirectoryEnumerator e(folder);
    while (e.Next())
        names.push_back(e.GetFileName());
    return names;
}

// The records a folder scanner gives, in the folder's own order.
void AppendInFolderOrder(std::vector<Record>* expected, const std::wstring& folder,
                         const std::map<std::wstring, Record>& byEntry)
{
    // Entries with no record in byEntry are skipped, so the map's sorted order never leaks into
    // the expectation.
    for (const std::wstring& name : EntriesOf(folder)) {
        auto it = byEntry.find(name);
        if (it != byEntry.end())
            expected->push_back(it->second);
    }
}

// Every scanner has entries, so the order between scanners and the category and install folder
// each one sets are all checked at once.
TEST(ScanLocalPackages, EveryScannerInItsOrderWithItsFields)
{
    ScanTree tree;
    const std::wstring android = tree.M() + L"plugins\\android\\";
    const std::wstring ios = tree.M() + L"plugins\\ios\\";
    const std::wstring projects = tree.P() + L"templates\\projects\\";
    const std::wstring interfaces = tree.P() + L"templates\\interfaces\\";

    // U+0E01 is not in code page 936: the description arrives as that code page
    // renders it, with its default character.
    tree.Write(android + L"alpha\\info.xml", InfoXml("1.2.0", "7", "安装插件\xE0\xB8\x81"));
    tree.Write(android + L"beta\\info.xml", InfoXml("2.0.1", "12", "Beta plug-in"));
    tree.Write(android + L"charlie\\info.xml", InfoXml("0.9", "3", "第三个"));
    tree.Write(ios + L"gamma\\info.xml", InfoXml("1.0", "1", "iOS 插件"));
    tree.InstallTool();
    tree.Write(projects + L"web\\template.xml", TemplateXml("网页项目", "3.1", "项目模板"));
    tree.Write(projects + L"app\\template.xml", TemplateXml("App", "1.0.0", "an app"));
    tree.Write(tree.P() + L"templates\\pages\\template.xml", TemplateXml("页面模板", "1.1", "pages"));
    tree.Write(tree.P() + L"templates\\controls\\template.xml", TemplateXml("Controls", "2.2", "控件"));
    tree.Write(tree.P() + L"templates\\qel\\template.xml", TemplateXml("Qel", "3.3", "qel set"));
    tree.Write(interfaces + L"rest\\template.xml", TemplateXml("REST 接口", "4.0", "rest"));
    tree.Write(interfaces + L"soap\\template.xml", TemplateXml("SOAP", "4.1", "soap"));

    // Makes a record maker bound to a category and folder; the install path is the scanner's
    // folder, not the package's own subfolder.
    const auto in = [](PackageCategory category, const std::wstring& folder) {
        return [category, folder](const wchar_t* name, const wchar_t* version, const wchar_t* build,
                                  const wchar_t* description) {
            return Installed(name, version, build, description, category, folder);
        };
    };
    const auto androidPlugin = in(PackageCategory::AndroidPlugin, android);
    const auto projectTemplate = in(PackageCategory::ProjectTemplate, projects);
    const auto interfaceTemplate = in(PackageCategory::InterfaceTemplate, interfaces);

    std::vector<Record> expected;
    AppendInFolderOrder(&expected, android,
                        {{L"alpha", androidPlugin(L"alpha", L"1.2.0", L"7", L"安装插件?")},
                         {L"beta", androidPlugin(L"beta", L"2.0.1", L"12", L"Beta plug-in")},
                         {L"charlie", androidPlugin(L"charlie", L"0.9", L"3", L"第三个")}});
    // A single iOS entry needs no folder-order helper.
    expected.push_back(Installed(L"gamma", L"1.0", L"1", L"iOS 插件", PackageCategory::IosPlugin, ios));
    expected.push_back(tree.Tool());
    expected.push_back(tree.Quorvane());
    AppendInFolderOrder(&expected, projects,
                        {{L"web", projectTemplate(L"网页项目", L"3.1", L"", L"项目模板")},
                         {L"app", projectTemplate(L"App", L"1.0.0", L"", L"an app")}});
    const std::wstring templates = tree.P() + L"templates\\";
    expected.push_back(in(PackageCategory::PageTemplates, templates + L"pages\\")(L"页面模板", L"1.1", L"", L"pages"));
    expected.push_back(in(PackageCategory::ControlTemplates, templates + L"controls\\")(L"Controls", L"2.2", L"", L"控件"));
    expected.push_back(in(PackageCategory::QelTemplates, templates + L"qel\\")(L"Qel", L"3.3", L"", L"qel set"));
    AppendInFolderOrder(&expected, interfaces,
                        {{L"rest", interfaceTemplate(L"REST 接口", L"4.0", L"", L"rest")},
                         {L"soap", interfaceTemplate(L"SOAP", L"4.1", L"", L"soap")}});

    std::vector<Record> records;
    // Empty output: no file failed to load.
    EXPECT_EQ(tree.Scan(&records), "") << "a clean scan prints nothing";
    EXPECT_EQ(records, expected);
}

TEST(ScanLocalPackages, MissingAndEmptyFoldersGiveNoRecordsAndTheRestGoesOn)
{
    {
        ScanTree tree;  // nothing installed beside the program
        std::vector<Record> records;
        EXPECT_EQ(tree.Scan(&records), "");
        EXPECT_EQ(records, std::vector<Record>{tree.Quorvane()}) << "no Tools record without utility_jq.exe";
    }
    {
        ScanTree tree;
        // An empty scanner folder gives nothing, just like a missing one, and the scan goes on to
        // the next scanner.
        MakeFolders(tree.M() + L"plugins\\android");
        tree.Write(tree.M() + L"plugins\\ios\\one\\info.xml", InfoXml("1.0", "1", "one"));
        MakeFolders(tree.P() + L"templates\\projects");
        tree.Write(tree.P() + L"templates\\interfaces\\api\\template.xml", TemplateXml("API", "5", "api"));
        std::vector<Record> records;
        EXPECT_EQ(tree.Scan(&records), "");
        EXPECT_EQ(records,
                  (std::vector<Record>{
                      Installed(L"one", L"1.0", L"1", L"one", PackageCategory::IosPlugin, tree.M() + L"plugins\\ios\\"),
                      tree.Quorvane(),
                      Installed(L"API", L"5", L"", L"api", PackageCategory::InterfaceTemplate,
                                tree.P() + L"templates\\interfaces\\")}));
    }
    {
        ScanTree tree;
        tree.Write(tree.M() + L"plugins\\android\\a\\info.xml", InfoXml("1", "2", "a"));
        MakeFolders(tree.M() + L"plugins\\ios");
        tree.InstallTool();
        MakeFolders(tree.P() + L"templates\\pages");  // a set folder without its file
        tree.Write(tree.P() + L"templates\\qel\\template.xml", TemplateXml("Qel", "1", "q"));
        std::vector<Record> records;
        EXPECT_EQ(tree.Scan(&records), "");
        EXPECT_EQ(records,
                  (std::vector<Record>{
                      Installed(L"a", L"1", L"2", L"a", PackageCategory::AndroidPlugin,
                                tree.M() + L"plugins\\android\\"),
                      tree.Tool(), tree.Quorvane(),
                      Installed(L"Qel", L"1", L"", L"q", PackageCategory::QelTemplates,
                                tree.P() + L"templates\\qel\\")}));
    }
}

// The Android entry's end tag is missing, the iOS entry is a plain file with no info.xml under it,
// the project template is empty, the page template is cut short and one interface template does
// not close; only the first three scanners print their failures, in scanner order.
TEST(ScanLocalPackages, FilesThatDoNotLoadAreReportedByThreeScannersAndSkipped)
{
    ScanTree tree;
    const std::wstring android = tree.M() + L"plugins\\android\\";
    const std::wstring interfaces = tree.P() + L"templates\\interfaces\\";
    tree.Write(android + L"broken\\info.xml", "<vaqplugins><plugin version=\"1\" build=\"2\"><d>x</d></vaqplugins>");
    tree.Write(android + L"fine\\info.xml", InfoXml("1.0", "5", "fine"));
    tree.Write(tree.M() + L"plugins\\ios\\readme.txt", "a plain file is an entry too");
    MakeFolders(tree.P() + L"templates\\projects\\empty");
    tree.Write(tree.P() + L"templates\\projects\\empty\\template.xml", "");
    tree.Write(tree.P() + L"templates\\pages\\template.xml", "<template name=\"p\" version=\"1\"");
    tree.Write(interfaces + L"bad\\template.xml",
               "<template name=\"b\" version=\"1\" description=\"b\"><x></template>");
    tree.Write(interfaces + L"good\\template.xml", TemplateXml("Good", "1", "good"));

    std::vector<Record> records;
    std::string output = tree.Scan(&records);
    EXPECT_EQ(output, LoadFailureLine("Error reading end tag.") + LoadFailureLine("Failed to open file") +
                          LoadFailureLine("Error document empty."))
        << "the Android, iOS and project scanners report; the others stay silent";
    EXPECT_EQ(records,
              (std::vector<Record>{
                  Installed(L"fine", L"1.0", L"5", L"fine", PackageCategory::AndroidPlugin, android),
                  tree.Quorvane(),
                  Installed(L"Good", L"1", L"", L"good", PackageCategory::InterfaceTemplate, interfaces)}));
}

TEST(ScanLocalPackages, APluginFolderNameTheCodePageLacksDoesNotLoad)
{
    ScanTree tree;
    // The description file's path is narrowed to code page 936 for TinyXML.
    tree.Write(tree.M() + L"plugins\\android\\\u0E01\u0E02\\info.xml", InfoXml("1", "1", "unreachable"));
    std::vector<Record> records;
    EXPECT_EQ(tree.Scan(&records), LoadFailureLine("Failed to open file"));
    EXPECT_EQ(records, std::vector<Record>{tree.Quorvane()});
}

// A folder name whose only form in code page 936 is a best-fit look-alike:
// U+00AA becomes "a", the name of the folder beside it.
TEST(ScanLocalPackages, AFolderWhoseNameHasNoExactAnsiFormGivesNoRecord)
{
    ScanTree tree;
    const std::wstring android = tree.Android();
    const std::wstring projects = tree.Projects();
    const std::wstring interfaces = tree.Interfaces();
    // The Android and project scanners each print an open failure for this folder, the interface
    // scanner stays silent, and only the plain "a" entries give records.
    tree.Write(android + L"\u00AA\\info.xml", InfoXml("9.9", "9", "feminine ordinal"));
    tree.Write(android + L"a\\info.xml", InfoXml("1.0", "1", "plain a"));
    tree.Write(projects + L"\u00AA\\template.xml", TemplateXml("Ordinal", "9", "feminine ordinal"));
    tree.Write(projects + L"a\\template.xml", TemplateXml("A", "1", "plain a"));
    tree.Write(interfaces + L"\u00AA\\template.xml", TemplateXml("Ordinal", "9", "feminine ordinal"));
    tree.Write(interfaces + L"a\\template.xml", TemplateXml("A", "2", "plain a"));

    std::vector<Record> records;
    EXPECT_EQ(tree.Scan(&records), LoadFailureLine("Failed to open file") + LoadFailureLine("Failed to open file"))
        << "a path that does not survive the conversion is a file that does not open";
    EXPECT_EQ(records,
              (std::vector<Record>{
                  Installed(L"a", L"1.0", L"1", L"plain a", PackageCategory::AndroidPlugin, android), tree.Quorvane(),
                  Installed(L"A", L"1", L"", L"plain a", PackageCategory::ProjectTemplate, projects),
                  Installed(L"A", L"2", L"", L"plain a", PackageCategory::InterfaceTemplate, interfaces)}));
}

// The scan runs in a child process: a stack overflow there fails the test.
TEST(ScanLocalPackages, DeeplyNestedDescriptionFilesGiveNoRecordAndTheScanGoesOn)
{
    ScanTree tree;
    const std::wstring android = tree.Android();
    const std::wstring ios = tree.Ios();
    const std::wstring projects = tree.Projects();
    const std::wstring interfaces = tree.Interfaces();
    // A depth beyond what the loader accepts; kTooDeep is the error text expected for it.
    const std::string deep = NestedElements(kStackBreakingDepth);
    const std::string unclosed = NestedElements(kStackBreakingDepth, false);
    const std::string plugin = "<vaqplugins><plugin version='1' build='1'><text>deep</text>";
    const std::string templateRoot = "<template name='n' version='1'>";

    tree.Write(android + L"deep\\info.xml", plugin + deep + "</plugin></vaqplugins>");
    tree.Write(android + L"fine\\info.xml", InfoXml("1.0", "5", "fine"));
    tree.Write(ios + L"unclosed\\info.xml", plugin + unclosed);
    tree.Write(ios + L"fine\\info.xml", InfoXml("2.0", "6", "fine too"));
    tree.InstallTool();
    tree.Write(projects + L"deep\\template.xml", templateRoot + deep + "</template>");
    tree.Write(projects + L"unclosed\\template.xml", templateRoot + unclosed);
    tree.Write(projects + L"web\\template.xml", TemplateXml("Web", "3.1", "web"));
    tree.Write(tree.P() + L"templates\\pages\\template.xml", templateRoot + deep + "</template>");
    tree.Write(tree.P() + L"templates\\controls\\template.xml", TemplateXml("Controls", "2.2", "controls"));
    tree.Write(tree.P() + L"templates\\qel\\template.xml", templateRoot + unclosed);
    tree.Write(interfaces + L"deep\\template.xml", templateRoot + deep + "</template>");
    tree.Write(interfaces + L"rest\\template.xml", TemplateXml("REST", "4.0", "rest"));

    std::vector<Record> records;
    const std::string output = tree.Scan(&records);
    // Failures from Android deep, iOS unclosed, and project deep and unclosed; the deep page
    // template, the unclosed qel template and the deep interface template are skipped without
    // output.
    EXPECT_EQ(output, LoadFailureLine(kTooDeep) + LoadFailureLine(kTooDeep) + LoadFailureLine(kTooDeep) +
                          LoadFailureLine(kTooDeep))
        << "Android, iOS and the two project templates report the file that does not load";
    EXPECT_EQ(records,
              (std::vector<Record>{
                  Installed(L"fine", L"1.0", L"5", L"fine", PackageCategory::AndroidPlugin, android),
                  Installed(L"fine", L"2.0", L"6", L"fine too", PackageCategory::IosPlugin, ios), tree.Tool(),
                  tree.Quorvane(),
                  Installed(L"Web", L"3.1", L"", L"web", PackageCategory::ProjectTemplate, projects),
                  Installed(L"Controls", L"2.2", L"", L"controls", PackageCategory::ControlTemplates,
                            tree.P() + L"templates\\controls\\"),
                  Installed(L"REST", L"4.0", L"", L"rest", PackageCategory::InterfaceTemplate, interfaces)}));
}

// One description file with the refusal text expected for it.
struct LimitCase {
    const wchar_t* entry;
    std::string xml;
    const char* refusal;  // null: the file loads
};

// A template named `name` whose root holds `content`, padded with a comment to
// `size` bytes.
std::string TemplateOfSize(const std::string& name, size_t size)
{
    // The file is head + "<!--" + filler + "-->", so its length is exactly `size`; `size` must be
    // at least head's length plus 7, or the filler count would wrap around.
    const std::string head = "<template name='" + name + "' version='1' description='d'></template>";
    const std::string open = "<!--", close = "-->";
    return head + open + std::string(size - head.size() - open.size() - close.size(), 'x') + close;
}

std::string TemplateWithAttributes(const std::string& name, int n)
{
    // The root gets its three fixed attributes plus what Attributes(3, n) adds; the cases pass 256
    // and 257.
    return "<template name='" + name + "' version='1' description='d'" + Attributes(3, n) + "/>";
}

std::string TemplateOfDepth(const std::string& name, int depth)
{
    // The root counts as one level, so depth 256 is the root with 255 nested elements inside it.
    return "<template name='" + name + "' version='1' description='d'>" + NestedElements(depth - 1) + "</template>";
}

// Each limit holds at its value and refuses one past it.
TEST(ScanLocalPackages, DescriptionFilesAtTheLimitsLoadAndOnePastThemDoNot)
{
    ScanTree tree;
    const std::wstring projects = tree.Projects();
    // 1 MiB, the same 1048576 bytes the refusal message names.
    const size_t kMaxBytes = 1024 * 1024;
    const LimitCase cases[] = {
        {L"depth-256", TemplateOfDepth("depth-256", 256), nullptr},
        {L"depth-257", TemplateOfDepth("depth-257", 257), kTooDeep},
        {L"attributes-256", TemplateWithAttributes("attributes-256", 256), nullptr},
        {L"attributes-257", TemplateWithAttributes("attributes-257", 257), kTooManyAttributes},
        {L"size-1MiB", TemplateOfSize("size-1MiB", kMaxBytes), nullptr},
        {L"size-1MiB+1", TemplateOfSize("size-1MiB+1", kMaxBytes + 1), "Error document larger than 1048576 bytes."},
    };
    std::map<std::wstring, Record> loaded;
    std::map<std::wstring, std::string> refused;
    for (const LimitCase& c : cases) {
        tree.Write(projects + c.entry + L"\\template.xml", c.xml);
        if (c.refusal)
            refused[c.entry] = c.refusal;
        else
            loaded[c.entry] = Installed(c.entry, L"1", L"", L"d", PackageCategory::ProjectTemplate, projects);
    }
    // Only the project scanner has entries, so Quorvane comes first.
    std::vector<Record> expected{tree.Quorvane()};
    AppendInFolderOrder(&expected, projects, loaded);
    std::string expectedOutput;
    // Refusals are printed in folder order too, so the expected output is built from the same
    // walk.
    for (const std::wstring& entry : EntriesOf(projects)) {
        if (refused.count(entry))
            expectedOutput += LoadFailureLine(refused[entry]);
    }
    std::vector<Record> records;
    EXPECT_EQ(tree.Scan(&records), expectedOutput);
    EXPECT_EQ(records, expected);
}

// The file is read once and checked before TinyXML parses it; what TinyXML's
// own file loader did to line breaks still happens.
TEST(ScanLocalPackages, LineBreaksAreReadAsFromTinyXmlsFileLoader)
{
    ScanTree tree;
    tree.Write(tree.P() + L"templates\\qel\\template.xml",
               "<?xml version='1.0'?>\r\n<template name='Qel' version='1'\r\n description='one\r\ntwo\rthree\n'>\r\n"
               "</template>\r\n");
    std::vector<Record> records;
    EXPECT_EQ(tree.Scan(&records), "");
    EXPECT_EQ(records, (std::vector<Record>{tree.Quorvane(),
                                            Installed(L"Qel", L"1", L"", L"one\ntwo\nthree\n",
                                                      PackageCategory::QelTemplates, tree.P() + L"templates\\qel\\")}));
}

// Markup in which a reading that counted every "<a>" would find deep nesting,
// but where TinyXML builds no element: none of these files may be refused.
TEST(ScanLocalPackages, MarkupThatHoldsNoElementsIsNotCounted)
{
    ScanTree tree;
    const std::wstring projects = tree.Projects();
    // 1000 unclosed tags; counted as elements they would be far too deep.
    const std::string tags = NestedElements(1000, false);
    const std::string root = "<template name='Fine' version='1' description='d'>";
    const std::pair<const wchar_t*, std::string> cases[] = {
        {L"declaration-doctype-pi",
         "<?xml version='1.0' encoding='UTF-8'?>\n<!DOCTYPE template SYSTEM 'template.dtd'>\n<?editor <<<< ?>\n" +
             root + "</template>"},
        {L"comments", "<!-- " + tags + " -->" + root + "<!--" + tags + "--></template>"},
        {L"cdata", root + "<![CDATA[" + tags + "]]></template>"},
        {L"processing-instructions", root + "<?a <a <a <a ?><?b <b/ ?></template>"},
        {L"quoted-values", "<template name='Fine' version='1' description='d' text=\"" + std::string(1000, '<') +
                               "/>/" + std::string(1000, '>') + "'\" other='" + tags + "\"/>'>" + "</template>"},
        {L"empty-elements", root + [] {
             std::string siblings;
             // 5000 siblings, alternating two forms of empty element; sibling count is not depth.
             for (int i = 0; i < 5000; ++i)
                 siblings += i % 2 ? "<a/>" : "<b x='/'  />";
             return siblings;
         }() + "</template>"},
        {L"entities", root + [] {
             std::string text;
             for (int i = 0; i < 1000; ++i)
                 text += "&lt;a&gt;&#60;a&#x3e;";
             return text;
         }() + "</template>"},
        {L"utf8-text", "\xEF\xBB\xBF" + root + "中文<a>字</a>" + NestedElements(200) + "</template>"},
    };
    std::map<std::wstring, Record> expectedRecords;
    for (const auto& c : cases) {
        tree.Write(projects + c.first + L"\\template.xml", c.second);
        expectedRecords[c.first] =
            Installed(L"Fine", L"1", L"", L"d", PackageCategory::ProjectTemplate, projects);
    }
    std::vector<Record> expected{tree.Quorvane()};
    AppendInFolderOrder(&expected, projects, expectedRecords);
    std::vector<Record> records;
    EXPECT_EQ(tree.Scan(&records), "");
    EXPECT_EQ(records, expected);
}

// Deep nesting that a reading by the XML standard would take for the inside of
// a comment or a processing instruction, where TinyXML reads elements: its
// "<?...>" and "<!...>" nodes end at the first '>', an entity runs to the next
// ';', and in UTF-8 a lead byte takes the bytes after it whatever they are, a 0
// byte too (and TinyXML then reads on behind the end of its text).
TEST(ScanLocalPackages, ElementsThatTinyXmlReadsWhereTheStandardReadsNoneAreCounted)
{
    ScanTree tree;
    const std::wstring projects = tree.Projects();
    const std::string deep = NestedElements(kStackBreakingDepth);
    const std::string root = "<template name='n' version='1' description='d'>";
    const std::string utf8 = "<?xml version='1.0' encoding='UTF-8'?>";
    const LimitCase cases[] = {
        {L"processing-instruction", "<?editor > " + root + deep + "</template> ?>", kTooDeep},
        {L"doctype-quote", "<!DOCTYPE template \"> " + root + deep + "</template> \">", kTooDeep},
        {L"entity-in-text", root + "&#x<!--x;" + deep + "--></template>", kTooDeep},
        {L"entity-in-value", "<template name='n' version='1' description='&#x'><!--x;'>" + deep + "--></template>",
         kTooDeep},
        {L"utf8-lead-byte", utf8 + root + "\xE4<!-- " + deep + " --></template>", kTooDeep},
        {L"utf8-lead-byte-before-0", utf8 + root + std::string("\xE4\0x", 3) + deep + "</template>",
         "Error document ends inside a UTF-8 sequence."},
    };
    std::map<std::wstring, std::string> refused;
    for (const LimitCase& c : cases) {
        tree.Write(projects + c.entry + L"\\template.xml", c.xml);
        refused[c.entry] = c.refusal;
    }
    std::string expectedOutput;
    // Every entry is refused, so each gives one line in folder order.
    for (const std::wstring& entry : EntriesOf(projects))
        expectedOutput += LoadFailureLine(refused[entry]);
    std::vector<Record> records;
    EXPECT_EQ(tree.Scan(&records), expectedOutput);
    EXPECT_EQ(records, std::vector<Record>{tree.Quorvane()});
}

// One description file, and, when `recorded` is true, the record expected from it.
struct DescriptionCase {
    const wchar_t* entry;
    const char* xml;
    bool recorded;
    Record record;
};

// What a description file that loads but lacks a part gives: without its root
// element it is no description and is skipped silently; below the root, what is
// missing stays empty and the package is still recorded.
TEST(ScanLocalPackages, DescriptionFilesWithMissingParts)
{
    ScanTree tree;
    const std::wstring android = tree.M() + L"plugins\\android\\";
    const std::wstring projects = tree.P() + L"templates\\projects\\";
    const auto plugin = [&](const wchar_t* name, const wchar_t* version, const wchar_t* build, const wchar_t* text) {
        return Installed(name, version, build, text, PackageCategory::AndroidPlugin, android);
    };
    // Below the root, element names are free (p, d); what counts is the first element and its
    // first child.
    const DescriptionCase plugins[] = {
        {L"no-root", "<plugins><p version=\"1\" build=\"1\"><d>t</d></p></plugins>", false, {}},
        {L"comment-before-root",
         "<!--vaqplugins--><vaqplugins><p version=\"1.0\" build=\"3\"><d>t</d></p></vaqplugins>", true,
         plugin(L"comment-before-root", L"1.0", L"3", L"t")},
        {L"no-plugin-element", "<vaqplugins>text only</vaqplugins>", true, plugin(L"no-plugin-element", L"", L"", L"")},
        {L"no-description", "<vaqplugins><p version=\"1.1\" build=\"2\"/></vaqplugins>", true,
         plugin(L"no-description", L"1.1", L"2", L"")},
        {L"empty-description", "<vaqplugins><p version=\"1.2\" build=\"2\"><d/></p></vaqplugins>", true,
         plugin(L"empty-description", L"1.2", L"2", L"")},
        {L"description-not-text", "<vaqplugins><p version=\"1.3\" build=\"2\"><d><b>bold</b></d></p></vaqplugins>",
         true, plugin(L"description-not-text", L"1.3", L"2", L"")},
        {L"no-attributes", "<vaqplugins><p><d>only text</d></p></vaqplugins>", true,
         plugin(L"no-attributes", L"", L"", L"only text")},
    };
    // A root other than template is skipped the same way; a template root with no attributes still
    // gives a record with every field empty.
    const DescriptionCase templates[] = {
        {L"no-root", "<templates name=\"x\" version=\"1\" description=\"x\"/>", false, {}},
        {L"no-attributes", "<template/>", true,
         Installed(L"", L"", L"", L"", PackageCategory::ProjectTemplate, projects)},
        {L"only-name", "<template name=\"名字\"/>", true,
         Installed(L"名字", L"", L"", L"", PackageCategory::ProjectTemplate, projects)},
    };
    std::map<std::wstring, Record> pluginRecords, templateRecords;
    for (const auto& c : plugins) {
        tree.Write(android + c.entry + L"\\info.xml", c.xml);
        if (c.recorded)
            pluginRecords[c.entry] = c.record;
    }
    for (const auto& c : templates) {
        tree.Write(projects + c.entry + L"\\template.xml", c.xml);
        if (c.recorded)
            templateRecords[c.entry] = c.record;
    }
    std::vector<Record> expected;
    AppendInFolderOrder(&expected, android, pluginRecords);
    expected.push_back(tree.Quorvane());
    AppendInFolderOrder(&expected, projects, templateRecords);

    std::vector<Record> records;
    EXPECT_EQ(tree.Scan(&records), "") << "files that load are never reported";
    EXPECT_EQ(records, expected);
}

// Names and descriptions longer than the scanners' 264-byte working area in the
// ANSI code page are kept whole.
TEST(ScanLocalPackages, LongNamesAndDescriptionsAreKeptWhole)
{
    // 300 copies of a CJK character take two bytes each in code page 936, far beyond 264 bytes,
    // with "end" marking the tail that must survive.
    std::string longUtf8;
    std::wstring longWide;
    for (int i = 0; i < 300; ++i) {
        longUtf8 += "长";
        longWide += L"长";
    }
    longUtf8 += "end";
    longWide += L"end";
    ScanTree tree;
    tree.Write(tree.M() + L"plugins\\android\\long\\info.xml", InfoXml("1", "1", longUtf8));
    tree.Write(tree.P() + L"templates\\qel\\template.xml", TemplateXml(longUtf8, "2", longUtf8 + "描述"));

    std::vector<Record> records;
    EXPECT_EQ(tree.Scan(&records), "");
    EXPECT_EQ(records,
              (std::vector<Record>{
                  Installed(L"long", L"1", L"1", longWide, PackageCategory::AndroidPlugin,
                            tree.M() + L"plugins\\android\\"),
                  tree.Quorvane(),
                  Installed(longWide, L"2", L"", longWide + L"描述", PackageCategory::QelTemplates,
                            tree.P() + L"templates\\qel\\")}));
}

// ScanLocalPackages must clear the collector without deleting its records, fill it with new
// Installed records and return that same list.
TEST(ScanLocalPackages, EmptiesTheCollectorWithoutDeletingAndReturnsItsList)
{
    // Records on the stack: deleting one would break the heap.
    CPackages before1, before2;
    before1.m_name = L"kept";
    PackageList collector{&before1, &before2};
    PackageList result = ScanLocalPackages(collector);
    EXPECT_EQ(result, collector);
    for (CPackages* p : collector) {
        EXPECT_NE(p, &before1);
        EXPECT_NE(p, &before2);
        EXPECT_EQ(p->m_state, PackageState::Installed);
    }
    // The record itself is untouched, so it was neither overwritten nor reused.
    EXPECT_EQ(before1.m_name, L"kept");
}

TEST(CPackages, StartsEmptyUnsetWithoutCategoryOrRow)
{
    CPackages p;
    for (const std::wstring* s : {&p.m_name, &p.m_version, &p.m_build, &p.m_description, &p.m_checksum, &p.m_url,
                                  &p.m_installPath})
        EXPECT_EQ(*s, L"");
    // The default state and category are checked as their raw 32-bit values.
    EXPECT_EQ(static_cast<int32_t>(p.m_state), 3);
    EXPECT_EQ(static_cast<int32_t>(p.m_category), 9);
    EXPECT_FALSE(p.m_selected);
    EXPECT_EQ(p.m_hItem, nullptr);
    EXPECT_EQ(p.m_hRootItem, nullptr);
    static_assert(sizeof(p.m_state) == 4 && sizeof(p.m_category) == 4, "32-bit state and category");

    // The setters store exactly what the getters return.
    p.SetUrl(L"http://host/a.zip");
    p.SetInstallPath(L"C:\\x\\");
    EXPECT_EQ(p.GetUrl(), L"http://host/a.zip");
    EXPECT_EQ(p.GetInstallPath(), L"C:\\x\\");
}

} // namespace
