// Times the engine's download and install jobs, run from the folder it is copied
// to (the engine works in that program folder):
//   engine_bench download <url>             one archive's download, ticked and
//                                           queued by InstallSelected, until the
//                                           window is told the downloads ended
//   engine_bench install <archive> <name>   the install job of a not yet
//                                           installed Android plug-in <name>
//   engine_bench copy <from> <to>           CopyDirectory alone
// The window operations go, as in Quorvane, as sent messages to a window of a
// UI thread of its own. Prints seconds, MB/s and the progress positions sent,
// and for a download the status that the end of the downloads showed.
#include "manager_app/QuorvaneApp.h"
#include "packages/DebugLog.h"
#include "packages/FileMd5.h"
#include "packages/Folders.h"
#include "packages/PackageList.h"
#include "packages/PackagesUpdater.h"
#include "packages/TextConversion.h"
#include "platform/mfc/CodePageText.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

const UINT kRun = WM_APP + 1;

long long FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

class BenchWindow : public IUpdateWindow {
public:
    BenchWindow()
    {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = std::thread([this, ready] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = Proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"EngineBenchWindow";
            RegisterClassW(&wc);
            // Message-only: it is never shown, and Wine makes it without a
            // display too (a top-level window would fail there, and every
            // operation sent to it with it).
            m_window = CreateWindowW(wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                     wc.hInstance, nullptr);
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
            m_threadId = GetCurrentThreadId();
            SetEvent(ready);
            while (GetMessageW(&msg, nullptr, 0, 0) > 0)
                DispatchMessageW(&msg);
            DestroyWindow(m_window);
        });
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
    }
    ~BenchWindow() override
    {
        PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }

    void SetStatusText(const std::wstring& text) override
    {
        Send([] {});
        // The status that the end of the downloads shows comes right after
        // the buttons.
        if (m_ended.load() && endStatus.empty())
            endStatus = text;
    }
    void SetProgressPos(int) override
    {
        Send([] {});
        ++progressUpdates;
    }
    // The first window operation of the end of the downloads: the archive is
    // complete, its install not yet queued.
    void EnableInstallAndCancel() override
    {
        QueryPerformanceCounter(&endOfDownloads);
        archiveBytes = FileSize(GetModuleDir() + L"temp\\big.zip");
        m_ended = true;
        Send([] {});
    }
    void EnableInstallButton(bool) override { Send([] {}); }
    void SetInstallButtonText(const std::wstring&) override { Send([] {}); }
    void EnableFilterBoxes() override { Send([] {}); }
    void ClearTreeItems() override { Send([] {}); }
    void PopulateTree(bool, bool) override { Send([] {}); }
    void SyncPackageRows() override { Send([] {}); }
    void RefreshPackageRow(CPackages*) override
    {
        // Reads the row's cells under the lock, as the tree does.
        Send([this] { CPackageList::Lock hold(m_packages); });
    }
    CPackageList& Packages() override { return m_packages; }

    // Runs `work` on the window's UI thread, as the window's own calls run.
    void OnUiThread(const std::function<void()>& work) { Send(work); }
    bool DownloadsEnded() const { return m_ended.load(); }

    std::atomic<int> progressUpdates{0};
    // Written by the download worker before the engine is idle, read after.
    LARGE_INTEGER endOfDownloads = {};
    long long archiveBytes = -1;
    std::wstring endStatus;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == kRun) {
            (*reinterpret_cast<const std::function<void()>*>(lParam))();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    void Send(const std::function<void()>& work) { SendMessageW(m_window, kRun, 0, reinterpret_cast<LPARAM>(&work)); }

    CPackageList m_packages;
    std::thread m_thread;
    HWND m_window = nullptr;
    DWORD m_threadId = 0;
    std::atomic<bool> m_ended{false};
};

// The moments at which the install job logged its steps, to split its time.
LARGE_INTEGER g_start;
std::vector<std::pair<double, std::wstring>> g_steps;
double Seconds(const LARGE_INTEGER& start);
void Observe(const wchar_t* text)
{
    g_steps.emplace_back(Seconds(g_start), text);
}
double StepAt(const wchar_t* step)
{
    for (const auto& s : g_steps) {
        if (s.second.find(step) != std::wstring::npos)
            return s.first;
    }
    return 0;
}

double SecondsBetween(const LARGE_INTEGER& start, const LARGE_INTEGER& end)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(end.QuadPart - start.QuadPart) / frequency.QuadPart;
}

double Seconds(const LARGE_INTEGER& start)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return SecondsBetween(start, now);
}

// Texts go out as UTF-8, which holds every character exactly.
std::string Utf8(const std::wstring& text)
{
    std::string out;
    ToCodePageExactly(CP_UTF8, text, &out);
    return out;
}

std::wstring Arg(const char* text)
{
    return AnsiToWide(text, std::strlen(text));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    BenchWindow window;
    CPackagesUpdater engine(&window);
    CPackages* record = new CPackages();
    record->m_category = PackageCategory::AndroidPlugin;
    record->m_state = PackageState::NotInstalled;
    record->m_installPath = GetModuleDir() + L"plugins\\android\\";
    window.Packages().Append(record);
    CreateDirectoryPath(GetModuleDir() + L"temp\\");

    LARGE_INTEGER start;
    if (mode == "download") {
        record->m_name = L"big";
        record->m_url = Arg(argv[2]);
        // A checksum that no archive has: the install that follows stops at it.
        record->m_checksum = L"-";
        record->m_selected = true;
        // The way the install button starts a batch; the download runs on the
        // engine's download worker, which tells the window when it ends.
        QueryPerformanceCounter(&start);
        window.OnUiThread([&engine] { engine.InstallSelected(); });
        engine.WaitUntilIdle();
        if (!window.DownloadsEnded()) {
            std::printf("download: the end of the downloads was never shown\n");
            return 1;
        }
        const double seconds = SecondsBetween(start, window.endOfDownloads);
        const long long bytes = window.archiveBytes;
        std::printf("download %lld bytes %.3f s %.1f MB/s progress-updates %d end-of-downloads-shown %s\n", bytes,
                    seconds, bytes / 1e6 / seconds, window.progressUpdates.load(), Utf8(window.endStatus).c_str());
        return bytes > 0 ? 0 : 1;
    }
    if (mode == "install" && argc >= 4) {
        record->m_name = Arg(argv[3]);
        record->m_url = L"unused";
        const std::wstring archive = GetModuleDir() + L"temp\\" + record->m_name + L".zip";
        if (!CopyFileW(Arg(argv[2]).c_str(), archive.c_str(), FALSE))
            return 1;
        // The catalogue's checksum is the archive's own: computed here, untimed.
        std::unique_ptr<char[]> md5 = GetFileMd5(WideToAnsi(archive).c_str());
        std::wstring checksum = AnsiToWide(md5.get(), std::strlen(md5.get()));
        for (wchar_t& c : checksum)
            c = static_cast<wchar_t>(towupper(c));
        record->m_checksum = checksum;
        // The log goes nowhere (no console) but reaches the observer.
        HANDLE sink = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        theApp.m_hConsole = sink;
        SetDebugLogObserver(Observe);
        QueryPerformanceCounter(&start);
        g_start = start;
        engine.UnZipFileThread(record);
        double seconds = Seconds(start);
        SetDebugLogObserver(nullptr);
        theApp.m_hConsole = nullptr;
        CloseHandle(sink);
        bool installed = record->m_state == PackageState::Installed;
        double checked = StepAt(L"MD5 Authentication");
        double unzip = StepAt(L"Unzip success");
        double copy = StepAt(L"CopyDirectory");
        std::printf("install %s %.3f s md5 %.3f unzip %.3f copy %.3f clean-up %.3f\n", installed ? "ok" : "FAILED",
                    seconds, checked, unzip - checked, copy - unzip, seconds - copy);
        return installed ? 0 : 1;
    }
    if (mode == "copy" && argc >= 4) {
        QueryPerformanceCounter(&start);
        bool copied = CPackagesUpdater::CopyDirectory(Arg(argv[2]), Arg(argv[3]));
        std::printf("copy %s %.3f s\n", copied ? "ok" : "FAILED", Seconds(start));
        return copied ? 0 : 1;
    }
    return 2;
}
