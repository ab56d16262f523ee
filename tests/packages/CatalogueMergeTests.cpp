// The catalogue merge, run on the download worker as the fetch runs it, against
// package lists as the local scan leaves them.
#include "EngineTestSupport.h"

#include "packages/Folders.h"

#include "XmlFixtures.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Queues the catalogue text on the engine's worker, blocks until the engine is idle, then returns
// a copy of every record in list order. The tests index that result by position, so the order of
// the list is part of what they check.
std::vector<RecordCopy> Merge(EngineUnderTest& e, const std::string& catalogue)
{
    e.QueueMerge(catalogue);
    e.WaitIdle();
    return e.Records();
}

CatalogueItem Item(const std::string& name, const std::string& version, const std::string& tag = "")
{
    return {name, "desc " + name + " " + version + tag, version, "SUM" + version + tag,
            "http://host/" + name + "-" + version + tag + ".zip"};
}

// Checks that every catalogue value reached the record, widened from the narrow XML text, together
// with the state the merge chose.
void ExpectOffered(const RecordCopy& r, const CatalogueItem& item, PackageState state)
{
    EXPECT_EQ(r.name, Widen(item.name));
    EXPECT_EQ(r.version, Widen(item.version));
    EXPECT_EQ(r.description, Widen(item.description));
    EXPECT_EQ(r.checksum, Widen(item.checksum));
    EXPECT_EQ(r.url, Widen(item.url));
    EXPECT_EQ(r.state, state);
}

// Plug-ins and Tools install under the module folder (M). Templates install under its parent (P),
// as the expected table of the category-order test shows.
const std::wstring& M() { return GetModuleDir(); }
std::wstring P() { return GetParentDir(); }

// A newer offer rewrites the installed record itself. Its pointer, install path, category and
// check box stay, only the catalogue values and the state change, and no updater package is
// picked.
TEST(CatalogueMerge, NewerVersionUpdatesTheInstalledRecordInPlace)
{
    EngineUnderTest e;
    CPackages* camera =
        e.AddRecord(L"camera", PackageCategory::AndroidPlugin, PackageState::Installed, L"1.0.4", M() + L"plugins\\android\\");
    camera->m_selected = true;
    const CatalogueItem offer = Item("camera", "1.0.5");
    std::vector<RecordCopy> records = Merge(e, kDeclaration + CategoryXml("androidplugins", {offer}));
    ASSERT_EQ(records.size(), 1u) << "no second record";
    EXPECT_EQ(records[0].record, camera);
    ExpectOffered(records[0], offer, PackageState::UpdateAvailable);
    EXPECT_EQ(records[0].installPath, M() + L"plugins\\android\\");
    EXPECT_EQ(records[0].category, PackageCategory::AndroidPlugin);
    EXPECT_TRUE(records[0].selected) << "the check box stays";
    EXPECT_EQ(e.Engine().UpdaterPackage, nullptr);
}

TEST(CatalogueMerge, VersionsCompareCodeUnitByCodeUnit)
{
    struct Row {
        const char* installed;
        const char* offered;
        bool newer;
    } rows[] = {
        {"1.0.4", "1.0.5", true},  {"1.0.4", "1.0.4", false}, {"1.0.9", "1.0.10", false},
        {"1.0.10", "1.0.9", true}, {"1.0.4", "1.0.4.1", true}, {"2.0", "10.0", false},
        {"1.0.4.1", "1.0.4", false}, {"", "0", true},          {"1.0", "", false},
    };
    EngineUnderTest e;
    std::vector<CatalogueItem> offers;
    int n = 0;
    for (const Row& row : rows) {
        // Distinct names tpl0 to tpl8 make each offer match only its own record, so records[i]
        // lines up with rows[i].
        const std::string name = "tpl" + std::to_string(n++);
        e.AddRecord(Widen(name), PackageCategory::ProjectTemplate, PackageState::Installed, Widen(row.installed),
                    P() + L"templates\\projects\\");
        offers.push_back(Item(name, row.offered));
    }
    std::vector<RecordCopy> records = Merge(e, kDeclaration + CategoryXml("projects", offers));
    ASSERT_EQ(records.size(), offers.size()) << "every item matched its record";
    for (size_t i = 0; i < offers.size(); ++i) {
        SCOPED_TRACE(std::string(rows[i].installed) + " against " + rows[i].offered);
        if (rows[i].newer) {
            ExpectOffered(records[i], offers[i], PackageState::UpdateAvailable);
        } else {
            // An offer that is not newer leaves the record exactly as AddRecord made it, with its
            // catalogue fields still empty.
            EXPECT_EQ(records[i].version, Widen(rows[i].installed)) << "left wholly unchanged";
            EXPECT_EQ(records[i].state, PackageState::Installed);
            EXPECT_TRUE(records[i].url.empty());
            EXPECT_TRUE(records[i].checksum.empty());
            EXPECT_TRUE(records[i].description.empty());
        }
    }
}

// New records follow the merge's fixed category order: tools, projects, pages, controls, qels,
// interfaces, Android plug-ins, iOS plug-ins, updaters. The document's own order plays no part.
TEST(CatalogueMerge, NewRecordsAreAppendedInTheMergesCategoryOrder)
{
    EngineUnderTest e;
    CPackages* scanned =
        e.AddRecord(L"shared", PackageCategory::AndroidPlugin, PackageState::Installed, L"1.0", M() + L"plugins\\android\\");
    // The document lists the categories in another order than the merge takes them.
    const std::string doc = kDeclaration + "<!-- catalogue -->\n" + CategoryXml("updaters", {Item("Other", "9")}) +
                            CategoryXml("iosplugins", {Item("shared", "1.0")}) +
                            CategoryXml("androidplugins", {Item("maps", "2")}) +
                            CategoryXml("interfaces", {Item("rest", "3")}) + CategoryXml("qels", {Item("qel", "4")}) +
                            CategoryXml("controls", {Item("ctl", "5")}) + CategoryXml("pages", {Item("pg", "6")}) +
                            CategoryXml("projects", {Item("web", "7")}) + CategoryXml("tools", {Item("Tools", "8")});
    std::vector<RecordCopy> records = Merge(e, doc);

    struct Expected {
        const char* name;
        const char* version;
        PackageCategory category;
        std::wstring installPath;
    } expected[] = {
        {"Tools", "8", PackageCategory::Tools, M()},
        {"web", "7", PackageCategory::ProjectTemplate, P() + L"templates\\projects\\"},
        {"pg", "6", PackageCategory::PageTemplates, P() + L"templates\\pages\\"},
        {"ctl", "5", PackageCategory::ControlTemplates, P() + L"templates\\controls\\"},
        {"qel", "4", PackageCategory::QelTemplates, P() + L"templates\\qel\\"},
        {"rest", "3", PackageCategory::InterfaceTemplate, P() + L"templates\\interfaces\\"},
        {"maps", "2", PackageCategory::AndroidPlugin, M() + L"plugins\\android\\"},
        // Same name as the Android plug-in, another category: a record of its own.
        {"shared", "1.0", PackageCategory::IosPlugin, M() + L"plugins\\ios\\"},
        {"Other", "9", PackageCategory::None, L""},
    };
    // One scanned record plus nine new ones. The scanned Android "shared" stays first and
    // untouched, because the iOS offer of that name does not match a record of another category.
    ASSERT_EQ(records.size(), 1 + sizeof(expected) / sizeof(expected[0]));
    EXPECT_EQ(records[0].record, scanned);
    EXPECT_EQ(records[0].state, PackageState::Installed);
    EXPECT_TRUE(records[0].url.empty());
    for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i) {
        SCOPED_TRACE(expected[i].name);
        const RecordCopy& r = records[i + 1];
        ExpectOffered(r, Item(expected[i].name, expected[i].version), PackageState::NotInstalled);
        EXPECT_EQ(r.category, expected[i].category);
        EXPECT_EQ(r.installPath, expected[i].installPath);
        EXPECT_FALSE(r.selected);
    }
    // The "updaters" record of another name gets no row and no download.
    EXPECT_EQ(records.back().item, nullptr);
    EXPECT_EQ(e.Engine().UpdaterPackage, nullptr);
    EXPECT_EQ(e.Engine().DownloadQueue.GetWaitingCount(), 0u);
    // The eight rows are the new records other than the updater one. The installed "shared" record
    // is not among them, as installed records are filtered from the rows.
    EXPECT_EQ(e.Window().Rows().size(), 8u) << "the new records of categories 0 to 7 are shown";
}

// Items of one name in one category share a record. The first creates it, and later ones are
// compared against whatever version that record then holds. "1.1" beats "1.0" and takes over,
// making the state UpdateAvailable. "1.05" then loses to "1.1" at the third unit ('0' < '1') and
// is ignored. No XML declaration is needed either.
TEST(CatalogueMerge, LaterItemsOfOneNameMatchTheRecordTheMergeMade)
{
    EngineUnderTest e;
    const CatalogueItem first = Item("dup", "1.0", "a");
    const CatalogueItem second = Item("dup", "1.1", "b");
    const CatalogueItem third = Item("dup", "1.05", "c");
    std::vector<RecordCopy> records = Merge(e, CategoryXml("androidplugins", {first, second, third}));
    ASSERT_EQ(records.size(), 1u);
    ExpectOffered(records[0], second, PackageState::UpdateAvailable);

    // Reversed, "1.0" is not newer than "1.1", so the record keeps the second item's values and
    // stays NotInstalled.
    EngineUnderTest lower;
    records = Merge(lower, CategoryXml("androidplugins", {second, first}));
    ASSERT_EQ(records.size(), 1u);
    ExpectOffered(records[0], second, PackageState::NotInstalled);
}

// Only direct children of the document are searched, and only the first element of each category
// name. So the repeated "tools" and the "pages" inside the wrapper add nothing, and one sync is
// recorded.
TEST(CatalogueMerge, OnlyTheFirstTopLevelElementOfANameCounts)
{
    EngineUnderTest e;
    const std::string doc = CategoryXml("tools", {Item("Tools", "1")}) + CategoryXml("tools", {Item("extra", "1")}) +
                            "<wrapper>" + CategoryXml("pages", {Item("deep", "1")}) + "</wrapper>";
    std::vector<RecordCopy> records = Merge(e, doc);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, L"Tools");
    EXPECT_EQ(e.Window().OperationsNamed(L"sync").size(), 1u) << "one category element found";
}

// Each top-level category element found produces one sync, whether it is self-closing, empty or
// holds only a comment. Once all are handled, the window is cleared, repopulated and given its
// filters, in that order.
TEST(CatalogueMerge, EveryCategoryElementFoundSyncsTheRowsThenTheTreeIsRebuilt)
{
    EngineUnderTest e;
    e.AddRecord(L"camera", PackageCategory::AndroidPlugin, PackageState::Installed, L"1.0", M() + L"plugins\\android\\");
    std::vector<RecordCopy> records = Merge(e, "<tools/>\n<pages></pages>\n<qels><!-- none yet --></qels>");
    EXPECT_EQ(records.size(), 1u);
    std::vector<TestUpdateWindow::Operation> ops = e.Window().Operations();
    ASSERT_EQ(ops.size(), 6u);
    EXPECT_EQ(ops[0].name, L"sync");
    EXPECT_EQ(ops[1].name, L"sync");
    EXPECT_EQ(ops[2].name, L"sync");
    EXPECT_EQ(ops[3].name, L"clear");
    EXPECT_EQ(ops[4].name, L"populate");
    EXPECT_EQ(ops[4].value, 2) << "(true, false)";
    EXPECT_EQ(ops[5].name, L"filters");
    EXPECT_TRUE(e.Window().Shown().filtersEnabled);
    EXPECT_TRUE(e.Window().Rows().empty()) << "the installed plug-in is filtered out";
}

// The merge parses the text itself, after the check; TinyXML sees no text past
// the limits there either. Runs in a process of its own, since the old parser
// ran the download worker out of stack.
PROGRAM_FOLDER_TEST(CatalogueMerge, ATextPastTheXmlLimitsMergesNothing)
{
    EngineUnderTest e;
    e.AddRecord(L"camera", PackageCategory::AndroidPlugin, PackageState::Installed, L"1.0", M() + L"plugins\\android\\");
    // The valid category sits before the over-deep nesting, yet nothing of it merges. The whole
    // text is rejected, not just the part after the point where it fails.
    std::vector<RecordCopy> records =
        Merge(e, CategoryXml("androidplugins", {Item("camera", "2.0")}) + NestedElements(kStackBreakingDepth));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].version, L"1.0");
    EXPECT_EQ(records[0].state, PackageState::Installed);
    EXPECT_TRUE(e.Window().OperationsNamed(L"sync").empty()) << "no category element found";
    EXPECT_TRUE(e.Window().Shown().filtersEnabled) << "the merge still ends as always";
}

// Within an item, each value comes from the first child element with exactly that lowercase name,
// in any order. If that element is empty or starts with something other than text, the value is
// empty. Unknown elements, comments and stray text are skipped, and entities such as &amp; are
// decoded.
TEST(CatalogueMerge, ItemsAndValueElementsAsTheyStand)
{
    struct Case {
        const char* what;
        std::string item;
        const wchar_t* name;
        const wchar_t* version;
        const wchar_t* description;
        const wchar_t* checksum;
        const wchar_t* url;
    } cases[] = {
        {"any item element name", "<item><name>a</name><version>1</version><url>u</url></item>", L"a", L"1", L"", L"", L"u"},
        {"values in any order",
         "<x><url>u</url><checksum>C</checksum><size>9</size><description>d</description><version>2</version>"
         "<name>b</name></x>",
         L"b", L"2", L"d", L"C", L"u"},
        {"the first of two names", "<package><name>first</name><name>second</name></package>", L"first", L"", L"",
         L"", L""},
        {"a capital letter is another element", "<package><Name>big</Name><name>small</name></package>", L"small",
         L"", L"", L"", L""},
        {"a name that reads url", "<package><name>url</name><url>http://host/u.zip</url></package>", L"url", L"", L"",
         L"", L"http://host/u.zip"},
        {"missing values are empty", "<package><name>bare</name></package>", L"bare", L"", L"", L"", L""},
        {"no name at all", "<package><version>3</version></package>", L"", L"3", L"", L"", L""},
        {"an empty element counts as the first",
         "<package><name>e</name><version/><version>4</version></package>", L"e", L"", L"", L"", L""},
        {"an element whose first child is no text",
         "<package><name>f</name><version><b>5</b></version><url><!-- c -->u</url></package>", L"f", L"", L"", L"",
         L""},
        {"comments and texts between values",
         "<package>text<!-- c --><name>g</name>more<description>a &amp; b</description></package>", L"g", L"", L"a & b",
         L"", L""},
        {"an unknown element", "<package><name>h</name><homepage>x</homepage></package>", L"h", L"", L"", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh engine per case, so each item can only create a new record.
        EngineUnderTest e;
        std::vector<RecordCopy> records =
            Merge(e, "<androidplugins><!-- a comment -->text between items" + c.item + "</androidplugins>");
        ASSERT_EQ(records.size(), 1u) << "neither the comment nor the text is an item";
        EXPECT_EQ(records[0].name, c.name);
        EXPECT_EQ(records[0].version, c.version);
        EXPECT_EQ(records[0].description, c.description);
        EXPECT_EQ(records[0].checksum, c.checksum);
        EXPECT_EQ(records[0].url, c.url);
        EXPECT_EQ(records[0].category, PackageCategory::AndroidPlugin);
    }
}

TEST(CatalogueMerge, NamesAndDescriptionsArriveInTheAnsiCodePage)
{
    EngineUnderTest e;
    // U+0E01 is not in code page 936: its place takes the replacement.
    std::vector<RecordCopy> records =
        Merge(e, kDeclaration + CategoryXml("pages", {{"页面模板", "安装插件\xE0\xB8\x81", "1", "C", "http://host/p.zip"}}));
    // The Chinese text survives the round trip from UTF-8 through the ANSI code page to wide text;
    // only the character outside the code page is lost.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, L"页面模板");
    EXPECT_EQ(records[0].description, L"安装插件?");
}

// The 150 copies of "模" take 450 bytes in UTF-8 and 300 in code page 936, before "-tail" is added.
// Both exceed 260. The second item's name differs only by a trailing "2", so a comparison cut
// short would wrongly merge it into the installed record.
TEST(CatalogueMerge, LongNamesAndDescriptionsAreKeptWhole)
{
    // Longer than the 260-byte working area in UTF-8 and in the ANSI code page:
    // the long name still matches the record the local scan made of it.
    std::string longName;
    std::wstring wideName;
    for (int i = 0; i < 150; ++i) {
        longName += "模";
        wideName += L"模";
    }
    longName += "-tail";
    wideName += L"-tail";
    const std::string longDescription = std::string(5000, 'd') + "描述";

    EngineUnderTest e;
    e.AddRecord(wideName, PackageCategory::InterfaceTemplate, PackageState::Installed, L"1.0",
                P() + L"templates\\interfaces\\");
    std::vector<RecordCopy> records = Merge(
        e, kDeclaration + CategoryXml("interfaces", {{longName, longDescription, "1.1", "C", "http://host/i.zip"},
                                                     {longName + "2", "x", "1", "C", "http://host/j.zip"}}));
    // One in-place update of the installed record and one new record for the name ending in "2".
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, wideName);
    EXPECT_EQ(records[0].state, PackageState::UpdateAvailable);
    EXPECT_EQ(records[0].description, Widen(longDescription));
    EXPECT_EQ(records[1].name, wideName + L"2");
}

} // namespace
