// Times the catalogue merge in a real Quorvane window, run from the program
// folder of an IDE layout that it is copied to (bench/merge_bench.sh makes one):
//   merge_bench <catalogue url> [steps]
// The window opens as Quorvane's does; its engine fetches and checks the
// catalogue and merges it on the download worker, which sends the rows after
// each category and the rebuild of the tree to this UI thread. Meanwhile a probe
// asks the package tree to repaint every 20 ms: the longest wait for such a
// repaint says whether the window kept painting. Prints one line of seconds and
// a digest of the rows (texts, check boxes, records) that the merge left; with
// "steps" also the digest after each window operation of the merge (slower).
#include "manager_app/QuorvaneApp.h"
#include "manager_app/QuorvaneDlg.h"
#include "packages/DebugLog.h"
#include "packages/TextConversion.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

long long Now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double Seconds(long long from, long long to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to - from) / frequency.QuadPart;
}

// The moments at which the engine logged the start of the fetch and of the merge.
std::atomic<long long> g_fetchStart{0};
std::atomic<long long> g_mergeStart{0};
void Observe(const wchar_t* text)
{
    if (std::wcsncmp(text, L"FetchXmlFile:", 13) == 0)
        g_fetchStart = Now();
    else if (std::wcsncmp(text, L"ParseXML:", 9) == 0)
        g_mergeStart = Now();
}

// FNV-1a over what the tree shows: every root and row in tree order with its
// text, its check box and its record's state.
struct Digest {
    unsigned long long hash = 1469598103934665603ull;
    unsigned rows = 0;
    unsigned roots = 0;
    void Add(const void* data, size_t size)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
};

Digest TreeDigest(CQuorvaneDlg& dialog)
{
    Digest digest;
    dialog.m_tree.RunOnTreeThread([&] {
        CCustomTreeChildCtrl& tree = dialog.m_tree.m_childTree;
        auto add = [&](HTREEITEM item) {
            const std::wstring text = tree.GetItemText(item);
            digest.Add(text.data(), text.size() * sizeof(wchar_t));
            const int checked = tree.GetCheck(item) ? 1 : 0;
            digest.Add(&checked, sizeof(checked));
            int state = -1;
            if (CPackages* record = reinterpret_cast<CPackages*>(tree.GetItemData(item))) {
                CPackageList::Lock hold(dialog.m_packages);
                state = static_cast<int>(record->m_state) + (record->m_hItem == item ? 10 : 20);
            }
            digest.Add(&state, sizeof(state));
        };
        for (HTREEITEM root = tree.GetRootItem(); root; root = tree.GetNextSiblingItem(root)) {
            ++digest.roots;
            add(root);
            for (HTREEITEM row = tree.GetChildItem(root); row; row = tree.GetNextSiblingItem(row)) {
                ++digest.rows;
                add(row);
            }
        }
    });
    return digest;
}

// The real dialog, with its window operations timed as the worker sees them:
// from the call to the return, which comes once the UI thread has done it.
class TimedDialog : public CQuorvaneDlg {
public:
    struct Operation {
        const char* name;
        double seconds;
    };

    void SyncPackageRows() override
    {
        Timed("sync", [this] { CQuorvaneDlg::SyncPackageRows(); });
    }
    void ClearTreeItems() override
    {
        Timed("clear", [this] { CQuorvaneDlg::ClearTreeItems(); });
    }
    void PopulateTree(bool showNew, bool showInstalled) override
    {
        Timed("populate", [=] { CQuorvaneDlg::PopulateTree(showNew, showInstalled); });
    }
    void EnableFilterBoxes() override
    {
        Timed("filters", [this] { CQuorvaneDlg::EnableFilterBoxes(); });
        m_mergeEnd = Now();
        m_merged = true;
    }

    bool Merged() const { return m_merged.load(); }
    long long MergeEnd() const { return m_mergeEnd; }
    std::vector<Operation> Operations()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_operations;
    }
    bool m_steps = false;

private:
    void Timed(const char* name, const std::function<void()>& operation)
    {
        const long long start = Now();
        operation();
        const double seconds = Seconds(start, Now());
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_operations.push_back({name, seconds});
        }
        if (m_steps) {
            const Digest digest = TreeDigest(*this);
            std::printf("  after %-8s %7.3f s  roots %u rows %u digest %016llx\n", name, seconds, digest.roots,
                        digest.rows, digest.hash);
        }
    }

    std::mutex m_lock;
    std::vector<Operation> m_operations;
    std::atomic<bool> m_merged{false};
    long long m_mergeEnd = 0;
};

// The repaint probe: every kProbeInterval ms the tree is asked to repaint, and
// its window procedure, chained in front of its own, notes when it does.
constexpr DWORD kProbeInterval = 20;
WNDPROC g_treeProcedure = nullptr;
std::atomic<long long> g_repaintAskedAt{0};
std::atomic<long long> g_longestRepaintWait{0};
std::atomic<unsigned> g_repaints{0};
std::atomic<long long> g_paintTime{0};

LRESULT CALLBACK ProbedTreeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT)
        return CallWindowProcW(g_treeProcedure, window, message, wParam, lParam);
    const long long start = Now();
    const long long asked = g_repaintAskedAt.exchange(0);
    if (asked != 0 && start - asked > g_longestRepaintWait.load())
        g_longestRepaintWait = start - asked;
    ++g_repaints;
    const LRESULT result = CallWindowProcW(g_treeProcedure, window, message, wParam, lParam);
    g_paintTime += Now() - start;
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const bool steps = argc >= 3 && std::strcmp(argv[2], "steps") == 0;

    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    theApp.m_catalogueUrl = AnsiToWide(argv[1], std::strlen(argv[1]));
    // The log goes nowhere (no console) but reaches the observer.
    HANDLE sink = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    theApp.m_hConsole = sink;
    SetDebugLogObserver(Observe);

    const long long opened = Now();
    TimedDialog* dialog = new TimedDialog;
    dialog->m_steps = steps;
    theApp.m_pMainWnd = dialog;
    if (!dialog->Create(CQuorvaneDlg::IDD))
        return 1;
    dialog->SetWindowPos(HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    const HWND tree = dialog->m_tree.m_childTree.m_hWnd;
    g_treeProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ProbedTreeProcedure)));

    std::atomic<bool> stop{false};
    std::thread probe([&] {
        while (!stop) {
            Sleep(kProbeInterval);
            long long none = 0;
            g_repaintAskedAt.compare_exchange_strong(none, Now());
            RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE);
        }
    });

    // The dialog's own loop, until the merge has enabled the filter boxes and the
    // window has painted what it then shows; at most 15 minutes.
    long long doneAt = 0;
    for (;;) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessageW(dialog->m_hWnd, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
        if (dialog->Merged() && doneAt == 0)
            doneAt = Now();
        if ((doneAt != 0 && Seconds(doneAt, Now()) > 0.2) || Seconds(opened, Now()) > 900)
            break;
    }
    stop = true;
    probe.join();
    if (!dialog->Merged()) {
        std::printf("merge did not end within 900 s\n");
        std::fflush(stdout);
        ExitProcess(1);
    }

    double sync = 0, rebuild = 0, longest = 0;
    int syncs = 0;
    for (const TimedDialog::Operation& op : dialog->Operations()) {
        if (std::strcmp(op.name, "sync") == 0) {
            sync += op.seconds;
            ++syncs;
        } else if (std::strcmp(op.name, "clear") == 0 || std::strcmp(op.name, "populate") == 0) {
            rebuild += op.seconds;
        }
        longest = std::max(longest, op.seconds);
    }
    const double merge = Seconds(g_mergeStart, dialog->MergeEnd());
    const Digest digest = TreeDigest(*dialog);
    std::printf("merge %.3f s | fetch+check %.3f items %.3f rows-per-category %.3f (%d) rebuild %.3f | from window "
                "open %.3f s | longest window operation %.3f s, longest repaint wait %.3f s, %u repaints of %.1f ms | "
                "roots %u rows %u digest %016llx\n",
                merge, Seconds(g_fetchStart, g_mergeStart), merge - sync - rebuild, sync, syncs, rebuild,
                Seconds(opened, dialog->MergeEnd()), longest, Seconds(0, g_longestRepaintWait.load()), g_repaints.load(),
                g_repaints.load() ? 1000 * Seconds(0, g_paintTime.load()) / g_repaints.load() : 0.0, digest.roots,
                digest.rows, digest.hash);
    std::fflush(stdout);
    // As Quorvane ends: at once, without taking the window down.
    ExitProcess(0);
}
