// The engine against a UI thread that keeps reading the package list while the
// workers write it: every window operation waits for that thread, which itself
// takes the list's lock in its handlers and in its walks. A deadlock fails the
// bounded wait; a record read half-written fails the walk's check.
#include "EngineTestSupport.h"

#include "packages/Folders.h"
#include "packages/LocalScan.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace testsupport;

namespace {

// Every catalogue value of item k carries k, so a record whose values do not
// all carry the same number was read between two of its writes.
CatalogueItem TaggedItem(const std::string& name, int k)
{
    const std::string tag = std::to_string(k);
    return {name, "description " + tag, "2.0." + tag, "SUM" + tag, "http://host/" + tag + ".zip"};
}

std::string TagOf(const std::wstring& text, const std::wstring& prefix)
{
    if (text.compare(0, prefix.size(), prefix) != 0)
        return "?";
    return Narrow(text.substr(prefix.size()));
}

std::string CheckTagged(const RecordCopy& r)
{
    if (r.state == PackageState::Installed) {
        if (!r.url.empty() || r.version != L"1.0")
            return "an installed record with catalogue values";
        return std::string();
    }
    const std::string tag = TagOf(r.version, L"2.0.");
    if (tag == "?" || TagOf(r.description, L"description ") != tag || TagOf(r.checksum, L"SUM") != tag ||
        r.url != L"http://host/" + Widen(tag) + L".zip")
        return "a record read half-way through its update";
    if (r.name.empty())
        return "a record without its name";
    return std::string();
}

TEST(EngineConcurrency, MergeWritesWhileTheUiThreadReads)
{
    const std::string prefix = UniquePrefix();
    const int scanned = 400;
    const int offered = 3000;
    std::vector<CatalogueItem> plugins;
    std::vector<CatalogueItem> templates;
    for (int k = 0; k < offered; ++k) {
        // The first `scanned` names are installed: their items update them in place.
        if (k % 2 == 0)
            plugins.push_back(TaggedItem("plugin" + std::to_string(k / 2), k));
        else
            templates.push_back(TaggedItem("template" + std::to_string(k), k));
    }
    const std::wstring url = Widen(ServeText(
        prefix, "/big.xml", CategoryXml("projects", templates) + CategoryXml("androidplugins", plugins)));

    EngineUnderTest e(url);
    for (int i = 0; i < scanned; ++i)
        e.AddRecord(L"plugin" + std::to_wstring(i), PackageCategory::AndroidPlugin, PackageState::Installed, L"1.0",
                    GetModuleDir() + L"plugins\\android\\");
    e.Window().SetRecordCheck(CheckTagged);
    e.QueueFetch();
    e.WaitIdle(120000);

    const size_t total = scanned + offered - scanned;
    std::vector<RecordCopy> records = e.Records();
    ASSERT_EQ(records.size(), total);
    for (const RecordCopy& r : records)
        EXPECT_EQ(CheckTagged(r), "");
    EXPECT_EQ(records[0].state, PackageState::UpdateAvailable);
    EXPECT_EQ(e.Window().Faults(), std::vector<std::string>());
    EXPECT_GT(e.Window().WalksDuringGrowth(total), 0u) << "the UI thread read the list while it grew";
    EXPECT_TRUE(e.Window().Shown().filtersEnabled);
    for (const TestUpdateWindow::Operation& op : e.Window().Operations())
        EXPECT_NE(op.callerThread, e.Window().UiThreadId());
}

// The whole road in a program folder of its own: the local scan, the start, the
// merge, the ticks, then downloads and installs on both workers, while the UI
// thread keeps reading the list and counting, and writes the check boxes.
PROGRAM_FOLDER_TEST(EngineConcurrency, DownloadsAndInstallsWhileTheUiThreadReadsAndTicks)
{
    const std::string prefix = UniquePrefix();
    const std::wstring m = GetModuleDir();
    const int count = 8;
    std::vector<CatalogueItem> items;
    for (int i = 0; i < count; ++i) {
        const std::string name = "plugin" + std::to_string(i);
        // Half of them are installed already, at version 1.0.
        if (i % 2 == 0) {
            MakeFolders(m + L"plugins\\android\\" + Widen(name));
            ASSERT_TRUE(WriteFileBytes(m + L"plugins\\android\\" + Widen(name) + L"\\info.xml",
                                       "<vaqplugins><plugin version=\"1.0\" build=\"1\"><text>old</text></plugin>"
                                       "</vaqplugins>"));
        }
        std::vector<ZipEntrySpec> entries = {{name + "/"}, {name + "/info.xml", "<vaqplugins/>"},
                                             {name + "/lib/code.bin", std::string(20000, static_cast<char>('a' + i))}};
        ServedArchive archive = ServeArchive(prefix, name + ".zip", entries);
        CatalogueItem item = TaggedItem(name, i);
        item.checksum = Narrow(archive.md5);
        item.url = Narrow(archive.url);
        items.push_back(item);
    }
    const std::wstring url = Widen(ServeText(prefix, "/updateinfo.xml", CategoryXml("androidplugins", items)));

    EngineUnderTest e(url);
    // As the dialog's start-up: the scan on the UI thread, then the engine's start.
    PackageList scanned;
    e.Window().OnUiThread([&] {
        PackageList collector;
        scanned = ScanLocalPackages(collector);
        e.Packages().Assign(scanned);
    });
    ASSERT_EQ(scanned.size(), static_cast<size_t>(count / 2 + 1)) << "the plug-ins and Quorvane itself";
    e.StartOnUiThread();
    e.WaitIdle();

    // Whatever the moment, a record is either as the merge left it or installed.
    e.Window().SetRecordCheck([](const RecordCopy& r) -> std::string {
        if (r.category != PackageCategory::AndroidPlugin)
            return std::string();
        if ((r.state == PackageState::Installed) != r.url.empty())
            return "state and URL out of step";
        return std::string();
    });
    e.Window().OnUiThread([&] {
        CPackageList::Lock hold(e.Packages());
        for (CPackages* record : e.Packages().Items())
            record->m_selected = record->m_category == PackageCategory::AndroidPlugin;
    });
    ASSERT_EQ(e.CountSelectedOnUiThread(), count);
    e.Window().ClearOperations();
    e.InstallSelectedOnUiThread();

    // Meanwhile the check hook's work: tick and untick a row that has nothing to
    // download, and recount.
    std::atomic<bool> done{false};
    std::thread ticker([&] {
        while (!done) {
            e.Window().OnUiThread([&] {
                CPackageList::Lock hold(e.Packages());
                for (CPackages* record : e.Packages().Items()) {
                    if (record->m_category == PackageCategory::Updater)
                        record->m_selected = !record->m_selected;
                }
            });
            e.CountSelectedOnUiThread();
            Sleep(1);
        }
    });
    e.WaitIdle(120000);
    done = true;
    ticker.join();

    for (const RecordCopy& r : e.Records()) {
        if (r.category != PackageCategory::AndroidPlugin)
            continue;
        SCOPED_TRACE(Narrow(r.name));
        EXPECT_EQ(r.state, PackageState::Installed);
        EXPECT_TRUE(r.url.empty());
        EXPECT_EQ(ReadFileBytes(m + L"plugins\\android\\" + r.name + L"\\info.xml"), "<vaqplugins/>");
    }
    EXPECT_EQ(e.Window().Faults(), std::vector<std::string>());
    EXPECT_GT(e.Window().Walks(), 0u);

    DWORD downloadWorker = 0;
    DWORD installWorker = 0;
    for (const TestUpdateWindow::Operation& op : e.Window().Operations()) {
        EXPECT_NE(op.callerThread, e.Window().UiThreadId()) << Narrow(op.name);
        if (op.name == L"refresh")
            installWorker = op.callerThread;
        if (op.name == L"progress")
            downloadWorker = op.callerThread;
    }
    EXPECT_NE(downloadWorker, 0u);
    EXPECT_NE(installWorker, 0u);
    EXPECT_EQ(e.Window().OperationsNamed(L"refresh").size(), static_cast<size_t>(count));
}

} // namespace
