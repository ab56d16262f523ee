// The real Quorvane.exe in an IDE folder of the test's own, with a catalogue and
// archives served on loopback, driven from this process through real clicks,
// keys and messages: the start-up state and the catalogue merge, the whole road
// of an install, the three ways to close, closing while work is under way, a
// second instance, and the self-update through Pivotine.
#include "QuorvaneFixtures.h"
#include "QuorvaneWindow.h"

#include "ChildProcess.h"
#include "TempDir.h"
#include "TestServer.h"

#include <gtest/gtest.h>


#include <algorithm>

using namespace quorvanetest;
using namespace testsupport;

namespace {

constexpr int kInstall = IDOK;
constexpr int kCancel = IDCANCEL;
constexpr int kShowNew = 1005;
constexpr int kShowInstalled = 1006;
constexpr int kStatus = 1011;

// Nothing listens on port 1: the catalogue fetch fails at once.
const char kNoCatalogue[] = "http://127.0.0.1:1/update-zadudadu/3.1/wuj/updateinfo.xml";

std::string RandomBytes(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    unsigned state = seed;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

std::string InfoXml(const std::string& version, const std::string& description)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vaqplugins><plugin version=\"" + version +
           "\" build=\"2\"><description>" + description + "</description></plugin></vaqplugins>\n";
}

ZipEntrySpec Entry(const std::string& name, const std::string& data, const char* method = "deflated",
                   long long repeat = 0)
{
    ZipEntrySpec entry;
    entry.name = name;
    entry.data = data;
    entry.method = method;
    entry.repeat = repeat;
    return entry;
}

// What an archive installs: its entries below the top folder, "\" separated.
std::map<std::wstring, std::string> Installed(const std::vector<ZipEntrySpec>& entries)
{
    std::map<std::wstring, std::string> files;
    for (const ZipEntrySpec& e : entries) {
        std::wstring name = Wide(e.name.substr(e.name.find('/') + 1));
        std::replace(name.begin(), name.end(), L'/', L'\\');
        std::string data;
        for (long long i = 0; i < std::max(e.repeat, 1LL); ++i)
            data += e.data;
        files[name] = data;
    }
    return files;
}

// Waits until every process started from `image` has ended.
bool NoProcessFrom(const std::wstring& image, DWORD timeoutMs)
{
    return WaitUntil([&] { return ProcessesStartedFrom(image).empty(); }, timeoutMs, 50);
}

// A Quorvane.exe of an IDE folder, started with the "url" switch, and its window.
class QuorvaneRun {
public:
    bool Start(const IdeFolder& ide, const std::string& catalogueUrl)
    {
        m_program = ide.Program() + L"Quorvane.exe";
        return m_process.Start(Quote(m_program) + L" -url:" + Wide(catalogueUrl), ide.Program()) &&
               window.Attach(m_process.Id(), 30000);
    }
    // The exit code once the process has ended within ms; -1 while it runs.
    long EndsWithin(DWORD ms)
    {
        DWORD code = 0;
        return m_process.Wait(ms, &code) ? static_cast<long>(code) : -1;
    }
    DWORD Id() const { return m_process.Id(); }

    QuorvaneWindow window;

private:
    std::wstring m_program;
    ChildProcess m_process;
};

bool WaitForText(const QuorvaneWindow& window, int id, const std::wstring& text, DWORD ms = 20000)
{
    return WaitUntil([&] { return window.Text(id) == text; }, ms, 10);
}

std::wstring StateOf(const QuorvaneWindow& window, const std::wstring& name)
{
    for (const TreeRow& row : window.Rows()) {
        if (!row.isRoot && row.Cell(0) == name)
            return row.Cell(2);
    }
    return L"(no row)";
}

// A click on the window's close box: the pointer moved there and the button
// pressed and released, as a user does.
bool ClickCloseBox(HWND window)
{
    RECT frame;
    GetWindowRect(window, &frame);
    const int y = frame.top + GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    for (int x = frame.right - 1; x > frame.right - 80; --x) {
        if (SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) != HTCLOSE)
            continue;
        // The middle of the close box.
        int left = x;
        while (SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(left - 1, y)) == HTCLOSE)
            --left;
        SetCursorPos((left + x) / 2, y);
        Sleep(50);
        INPUT press[2] = {};
        press[0].type = INPUT_MOUSE;
        press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        press[1].type = INPUT_MOUSE;
        press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(1, &press[0], sizeof(INPUT));
        Sleep(50);
        SendInput(1, &press[1], sizeof(INPUT));
        return true;
    }
    return false;
}

// --- the whole road ---------------------------------------------------------

TEST(QuorvaneProgram, StartUpCatalogueMergeAndTheWholeRoadOfAnInstall)
{
    IdeFolder ide;
    ASSERT_TRUE(ide.CopyProgram(BinFolder() + L"Quorvane.exe"));
    ide.AddPlugin(L"android", "camera", "1.1.0", "相机插件",
                  {{"libs/camera.jar", "camera 1.1.0\n"}, {"old.txt", "not in the new version\n"}});
    ide.AddPlugin(L"android", "maps", "3.0.0", "地图插件");
    ide.AddTemplateSet(L"pages", "页面模板", "1.0.0", "常用页面模板集", {{"list/list.html", "<ul></ul>\n"}});

    ServedFolder served;
    const std::vector<ZipEntrySpec> cameraEntries = {
        Entry("camera/info.xml", InfoXml("1.2.0", "相机插件：拍照与录像")),
        Entry("camera/libs/camera.jar", RandomBytes(300000, 1), "stored")};
    const std::vector<ZipEntrySpec> bluetoothEntries = {
        Entry("bluetooth/info.xml", InfoXml("1.0.0", "蓝牙通信插件")),
        Entry("bluetooth/libs/bluetooth.jar", RandomBytes(40000, 2), "stored")};
    ServedFolder::Archive camera = served.AddArchive("camera.zip", cameraEntries);
    ServedFolder::Archive bluetooth = served.AddArchive("bluetooth.zip", bluetoothEntries);
    // The progress bar has time to move.
    served.ServeSlowly("camera.zip", 20000, 0.1);
    // A newer Quorvane whose download holds the download queue for a few
    // seconds after the merge, so that the install's own "正在更新..." stays
    // in view until the first package download starts. Its checksum never
    // matches, so closing starts nothing.
    served.AddFile("Quorvane-new.exe", RandomBytes(50 * 10000, 3));
    served.ServeSlowly("Quorvane-new.exe", 10000, 0.1);
    const std::string catalogue = CatalogueXml({
        {"androidplugins",
         {{"camera", "相机插件：拍照与录像", "1.2.0", camera.md5, camera.url},
          {"bluetooth", "蓝牙通信插件", "1.0.0", bluetooth.md5, bluetooth.url}}},
        {"iosplugins", {{"push", "消息推送插件", "2.0.1", std::string(32, 'A'), served.UrlOf("push.zip")}}},
        {"projects", {{"空白应用", "空白应用项目模板", "1.0.0", std::string(32, 'A'), served.UrlOf("blank.zip")}}},
        {"pages", {{"页面模板", "常用页面模板集", "1.0.1", std::string(32, 'A'), served.UrlOf("pages.zip")}}},
        {"updaters", {{"Quorvane", "Quorvane", "9.9.9", std::string(32, '0'), served.UrlOf("Quorvane-new.exe")}}},
    });
    served.AddFile("updateinfo.xml", catalogue);
    // Held back a few seconds, so that the start-up state can be seen first.
    served.ServeSlowly("updateinfo.xml", static_cast<int>(catalogue.size() / 2 + 1), 4.0);

    QuorvaneRun run;
    ASSERT_TRUE(run.Start(ide, served.UrlOf("updateinfo.xml")));
    const QuorvaneWindow& w = run.window;

    // Start-up: every installed package, the boxes as the filter flags say but
    // disabled, nothing to install, no status, no progress.
    std::vector<std::wstring> outline = w.Outline();
    // The plug-ins in the order the folder lists them.
    if (outline.size() == 5 && outline[3] == L"  maps")
        std::swap(outline[3], outline[4]);
    EXPECT_EQ(outline, (std::vector<std::wstring>{L"页面模板", L"  页面模板", L"Android插件", L"  camera", L"  maps"}));
    EXPECT_TRUE(w.Checked(kShowNew));
    EXPECT_FALSE(w.Checked(kShowInstalled));
    EXPECT_FALSE(w.Enabled(kShowNew));
    EXPECT_FALSE(w.Enabled(kShowInstalled));
    EXPECT_FALSE(w.Enabled(kInstall));
    EXPECT_EQ(w.Text(kInstall), L"安装更新");
    EXPECT_EQ(w.Text(kStatus), L"");
    EXPECT_EQ(w.Progress(), 0);

    // The catalogue arrives: the tree is rebuilt with (true, false) and both
    // boxes are enabled.
    ASSERT_TRUE(WaitUntil([&] { return w.Enabled(kShowNew) && w.Enabled(kShowInstalled); }, 30000));
    EXPECT_EQ(w.Outline(), (std::vector<std::wstring>{L"项目模板", L"  空白应用", L"页面模板", L"  页面模板",
                                                      L"Android插件", L"  camera", L"  bluetooth", L"Ios插件",
                                                      L"  push"}));
    EXPECT_TRUE(w.Checked(kShowNew));
    EXPECT_FALSE(w.Checked(kShowInstalled));
    for (const TreeRow& row : w.Rows()) {
        if (row.Cell(0) == L"camera") {
            EXPECT_EQ(row.text, L"camera\t1.2.0\t有更新\t相机插件：拍照与录像\t");
        }
        if (row.Cell(0) == L"bluetooth") {
            EXPECT_EQ(row.text, L"bluetooth\t1.0.0\t未安装\t蓝牙通信插件\t");
        }
    }
    Sleep(200);
    EXPECT_TRUE(CaptureFromScreen(w.Dialog()).Save(treetest::ArtifactFolder() + L"quorvane_after_merge.bmp"));

    // Tick two packages.
    ASSERT_TRUE(w.ClickCheckBox(w.FindRow(L"camera")));
    EXPECT_TRUE(WaitForText(w, kInstall, L"安装1个更新"));
    ASSERT_TRUE(w.ClickCheckBox(w.FindRow(L"bluetooth")));
    EXPECT_TRUE(WaitForText(w, kInstall, L"安装2个更新"));
    EXPECT_TRUE(w.Enabled(kInstall));

    // Install, and watch the status line and the bar until the downloads end.
    w.ClickControl(kInstall);
    std::vector<std::wstring> statuses;
    bool buttonsDisabledWhileUpdating = false;
    bool progressBetween = false;
    const bool finished = WaitUntil([&] {
        const std::wstring status = w.Text(kStatus);
        if (statuses.empty() || statuses.back() != status) {
            statuses.push_back(status);
            if (status == L"正在更新...")
                buttonsDisabledWhileUpdating = !w.Enabled(kInstall) && !w.Enabled(kCancel);
        }
        const int position = w.Progress();
        progressBetween = progressBetween || (position > 0 && position < 100);
        return status == L"更新成功";
    }, 60000, 5);
    ASSERT_TRUE(finished);
    statuses.erase(std::remove(statuses.begin(), statuses.end(), L""), statuses.end());
    EXPECT_EQ(statuses, (std::vector<std::wstring>{L"正在更新...", L"正在更新camera...", L"正在更新bluetooth...",
                                                   L"更新成功"}));
    EXPECT_TRUE(buttonsDisabledWhileUpdating);
    EXPECT_TRUE(progressBetween) << "the bar followed the transfer";
    // The last download's job, right after the status: cancel enabled, the
    // install button disabled with its plain caption.
    EXPECT_TRUE(WaitUntil([&] { return w.Text(kInstall) == L"安装更新" && !w.Enabled(kInstall); }, 5000));
    EXPECT_TRUE(w.Enabled(kCancel));

    // The installs run after their downloads and refresh the rows.
    EXPECT_TRUE(WaitUntil([&] {
        return StateOf(w, L"camera") == L"已安装" && StateOf(w, L"bluetooth") == L"已安装";
    }, 30000, 50));
    for (const TreeRow& row : w.Rows()) {
        if (row.Cell(0) == L"camera") {
            EXPECT_EQ(row.Cell(1), L"1.2.0");
            EXPECT_TRUE(row.checked) << "a row's check box stays as it was";
        }
    }
    const std::wstring plugins = ide.Program() + L"plugins\\android\\";
    EXPECT_EQ(IdeFolder::Files(plugins + L"camera\\"), Installed(cameraEntries)) << "the old version's files are gone";
    EXPECT_EQ(IdeFolder::Files(plugins + L"bluetooth\\"), Installed(bluetoothEntries));
    EXPECT_FALSE(FolderExists(plugins + L"camera_bak"));
    EXPECT_FALSE(FileExists(ide.Program() + L"temp\\camera.zip"));
    EXPECT_FALSE(FileExists(ide.Program() + L"temp\\bluetooth.zip"));
    Sleep(200);
    EXPECT_TRUE(CaptureFromScreen(w.Dialog()).Save(treetest::ArtifactFolder() + L"quorvane_after_install.bmp"));

    // The cancel button ends the program; the offered Quorvane did not match.
    const std::string installedProgram = ReadFileBytes(ide.Program() + L"Quorvane.exe");
    w.ClickControl(kCancel);
    EXPECT_EQ(run.EndsWithin(10000), 0);
    Sleep(500);
    EXPECT_TRUE(ProcessesStartedFrom(ide.Program() + L"temp\\Pivotine.exe").empty());
    EXPECT_EQ(ReadFileBytes(ide.Program() + L"Quorvane.exe"), installedProgram);
}

// --- closing ------------------------------------------------------------------

TEST(QuorvaneProgram, CloseBoxCancelButtonAndEscapeEndTheProgramWithExitCodeZero)
{
    enum class Way { CloseBox, CancelButton, EscapeKey };
    for (Way way : {Way::CloseBox, Way::CancelButton, Way::EscapeKey}) {
        SCOPED_TRACE(way == Way::CloseBox ? "close box" : way == Way::CancelButton ? "cancel button" : "Escape");
        IdeFolder ide;
        ASSERT_TRUE(ide.CopyProgram(BinFolder() + L"Quorvane.exe"));
        ide.AddPlugin(L"android", "camera", "1.1.0", "相机插件");
        QuorvaneRun run;
        ASSERT_TRUE(run.Start(ide, kNoCatalogue));

        if (way == Way::CloseBox) {
            // A second Quorvane while this one runs ends at once, showing nothing.
            ChildProcess second;
            ASSERT_TRUE(second.Start(Quote(ide.Program() + L"Quorvane.exe") + L" -url:" + Wide(kNoCatalogue)));
            bool windowSeen = false;
            DWORD code = 1;
            EXPECT_TRUE(WaitUntil([&] {
                windowSeen = windowSeen || !TopLevelWindowsOf(second.Id(), false).empty();
                return second.Wait(0, &code);
            }, 20000, 5));
            EXPECT_EQ(code, 0u);
            EXPECT_FALSE(windowSeen);
            EXPECT_EQ(run.EndsWithin(0), -1) << "the first one runs on";
            ASSERT_TRUE(ClickCloseBox(run.window.Dialog()));
        } else if (way == Way::CancelButton) {
            run.window.ClickControl(kCancel);
        } else {
            run.window.PressKey(VK_ESCAPE);
        }
        EXPECT_EQ(run.EndsWithin(10000), 0);
    }
}

TEST(QuorvaneProgram, ClosingWhileAPackageIsDownloadedOrInstalledLeavesItWholeOrAsItWas)
{
    // A package big enough that its install takes a moment.
    std::vector<ZipEntrySpec> entries = {Entry("big/info.xml", InfoXml("2.0.0", "大插件"))};
    for (int i = 0; i < 12; ++i)
        entries.push_back(Entry("big/data/part" + std::to_string(i) + ".bin", RandomBytes(64 * 1024, 10 + i), "stored", 16));
    const std::map<std::string, std::string> oldFiles = {{"data/part0.bin", "old part\n"}, {"readme.txt", "old\n"}};

    for (bool duringDownload : {true, false}) {
        SCOPED_TRACE(duringDownload ? "during the download" : "once the download is done");
        IdeFolder ide;
        ASSERT_TRUE(ide.CopyProgram(BinFolder() + L"Quorvane.exe"));
        ide.AddPlugin(L"android", "big", "1.0.0", "大插件", oldFiles);
        const std::wstring folder = ide.Program() + L"plugins\\android\\big\\";
        const std::map<std::wstring, std::string> before = IdeFolder::Files(folder);

        ServedFolder served;
        ServedFolder::Archive archive = served.AddArchive("big.zip", entries);
        if (duringDownload)
            served.ServeSlowly("big.zip", 128 * 1024, 0.2);
        served.AddFile("updateinfo.xml", CatalogueXml({{"androidplugins", {{"big", "大插件", "2.0.0", archive.md5, archive.url}}}}));

        QuorvaneRun run;
        ASSERT_TRUE(run.Start(ide, served.UrlOf("updateinfo.xml")));
        const QuorvaneWindow& w = run.window;
        ASSERT_TRUE(WaitUntil([&] { return w.FindRow(L"big") != nullptr && w.Enabled(kShowNew); }, 30000));
        ASSERT_TRUE(w.ClickCheckBox(w.FindRow(L"big")));
        ASSERT_TRUE(WaitForText(w, kInstall, L"安装1个更新"));
        w.ClickControl(kInstall);

        DWORD asked = 0;
        if (duringDownload) {
            ASSERT_TRUE(WaitUntil([&] { return w.Progress() > 0; }, 30000, 5));
            asked = GetTickCount();
            ASSERT_TRUE(ClickCloseBox(w.Dialog()));
        } else {
            // The install job is queued right after "更新成功" is shown: the close
            // may come before it begins, and must not drop it.
            ASSERT_TRUE(WaitForText(w, kStatus, L"更新成功", 60000));
            asked = GetTickCount();
            w.ClickControl(kCancel);
        }
        EXPECT_EQ(run.EndsWithin(60000), 0);
        const DWORD took = GetTickCount() - asked;

        const std::map<std::wstring, std::string> after = IdeFolder::Files(folder);
        const bool asBefore = after == before;
        const bool whole = after == Installed(entries);
        EXPECT_TRUE(asBefore || whole) << after.size() << " files";
        if (!duringDownload) {
            EXPECT_TRUE(whole) << "a complete download is installed, whenever the close comes";
        }
        EXPECT_FALSE(FolderExists(ide.Program() + L"plugins\\android\\big_bak"));
        if (duringDownload) {
            EXPECT_TRUE(asBefore);
            EXPECT_LT(took, 5000u) << "a running transfer is cut short";
            EXPECT_FALSE(FileExists(ide.Program() + L"temp\\big.zip")) << "no partial archive is left";
        }
        std::printf("closing %s: the package is %s; the program ended %lu ms after the request\n",
                    duringDownload ? "during the download" : "after the download", whole ? "installed" : "as before",
                    static_cast<unsigned long>(took));
    }
}

// The cancel button is the natural next step once "更新成功" is shown, but the
// installs may still wait in their queue then: a big one runs, two more wait
// behind it. Closing cuts no install: all three end installed, byte for byte.
TEST(QuorvaneProgram, ClosingRightAfterUpdateSucceededInstallsEveryDownloadedPackage)
{
    // Small to download, long to install: 64 MiB that compress to almost nothing.
    std::vector<ZipEntrySpec> bigEntries = {Entry("big/info.xml", InfoXml("2.0.0", "大插件"))};
    for (int i = 0; i < 64; ++i)
        bigEntries.push_back(Entry("big/data/part" + std::to_string(i) + ".bin", std::string(64 * 1024, 'a' + i % 26),
                                   "deflated", 16));
    const std::vector<ZipEntrySpec> alphaEntries = {Entry("alpha/info.xml", InfoXml("1.0.0", "甲插件")),
                                                    Entry("alpha/libs/alpha.jar", RandomBytes(200000, 21), "stored")};
    const std::vector<ZipEntrySpec> betaEntries = {Entry("beta/info.xml", InfoXml("1.0.0", "乙插件")),
                                                   Entry("beta/libs/beta.jar", RandomBytes(200000, 22), "stored")};
    IdeFolder ide;
    ASSERT_TRUE(ide.CopyProgram(BinFolder() + L"Quorvane.exe"));
    ServedFolder served;
    ServedFolder::Archive big = served.AddArchive("big.zip", bigEntries);
    ServedFolder::Archive alpha = served.AddArchive("alpha.zip", alphaEntries);
    ServedFolder::Archive beta = served.AddArchive("beta.zip", betaEntries);
    served.AddFile("updateinfo.xml", CatalogueXml({{"androidplugins",
                                                    {{"big", "大插件", "2.0.0", big.md5, big.url},
                                                     {"alpha", "甲插件", "1.0.0", alpha.md5, alpha.url},
                                                     {"beta", "乙插件", "1.0.0", beta.md5, beta.url}}}}));

    QuorvaneRun run;
    ASSERT_TRUE(run.Start(ide, served.UrlOf("updateinfo.xml")));
    const QuorvaneWindow& w = run.window;
    ASSERT_TRUE(WaitUntil([&] { return w.FindRow(L"beta") != nullptr && w.Enabled(kShowNew); }, 30000));
    for (const wchar_t* name : {L"big", L"alpha", L"beta"})
        ASSERT_TRUE(w.ClickCheckBox(w.FindRow(name)));
    ASSERT_TRUE(WaitForText(w, kInstall, L"安装3个更新"));
    w.ClickControl(kInstall);

    ASSERT_TRUE(WaitUntil([&] { return w.Text(kStatus) == L"更新成功" && w.Enabled(kCancel); }, 60000, 2));
    const std::wstring plugins = ide.Program() + L"plugins\\android\\";
    // The moment the test is about: the big install runs, the other two wait.
    ASSERT_TRUE(FolderExists(ide.Program() + L"temp\\big.unzip")) << "the big install ended too soon";
    ASSERT_FALSE(FolderExists(plugins + L"alpha"));
    ASSERT_TRUE(FileExists(ide.Program() + L"temp\\alpha.zip"));
    const DWORD asked = GetTickCount();
    w.ClickControl(kCancel);
    EXPECT_EQ(run.EndsWithin(60000), 0);
    std::printf("closing with installs queued: the program ended %lu ms after the request\n",
                static_cast<unsigned long>(GetTickCount() - asked));

    EXPECT_EQ(IdeFolder::Files(plugins + L"big\\"), Installed(bigEntries));
    EXPECT_EQ(IdeFolder::Files(plugins + L"alpha\\"), Installed(alphaEntries));
    EXPECT_EQ(IdeFolder::Files(plugins + L"beta\\"), Installed(betaEntries));
    for (const char* name : {"big", "alpha", "beta"}) {
        EXPECT_FALSE(FileExists(ide.Program() + L"temp\\" + Wide(name) + L".zip")) << name;
        EXPECT_FALSE(FolderExists(ide.Program() + L"temp\\" + Wide(name) + L".unzip")) << name;
    }
}

// --- the self-update ----------------------------------------------------------

TEST(QuorvaneProgram, AVerifiedNewerQuorvaneIsHandedToPivotineWhichReplacesTheProgram)
{
    IdeFolder ide;
    ASSERT_TRUE(ide.CopyProgram(BinFolder() + L"Quorvane.exe"));
    ServedFolder served;
    const std::string newProgram = RandomBytes(300000, 7);
    const std::string md5 = served.AddFile("Quorvane-9.exe", newProgram);
    served.AddFile("updateinfo.xml",
                   CatalogueXml({{"updaters", {{"Quorvane", "Quorvane", "9.0.0", md5, served.UrlOf("Quorvane-9.exe")}}}}));

    QuorvaneRun run;
    ASSERT_TRUE(run.Start(ide, served.UrlOf("updateinfo.xml")));
    const std::wstring downloaded = ide.Program() + L"temp\\Quorvane.exe";
    ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(downloaded) == newProgram; }, 30000, 50));
    // The download's job has ended once the merge's boxes are on and the file is whole.
    ASSERT_TRUE(WaitUntil([&] { return run.window.Enabled(kShowNew); }, 30000));

    const DWORD asked = GetTickCount();
    run.window.ClickControl(kCancel);
    EXPECT_EQ(run.EndsWithin(10000), 0);
    const DWORD took = GetTickCount() - asked;
    EXPECT_LT(took, 2000u) << "ended well before Pivotine copies, 3 s after its start";
    std::printf("the program ended %lu ms after the close request\n", static_cast<unsigned long>(took));

    const std::wstring helper = ide.Program() + L"temp\\Pivotine.exe";
    EXPECT_FALSE(ProcessesStartedFrom(helper).empty()) << "Pivotine is waiting to copy";
    EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(ide.Program() + L"Quorvane.exe") == newProgram; }, 20000, 100))
        << "Pivotine replaced the installed program";
    EXPECT_TRUE(NoProcessFrom(helper, 20000));
}

} // namespace
