#pragma once
// The main window as the engine's tests stand it in: every window operation is
// a message sent to a real window of a UI thread of its own, as the dialog's
// controls are, and between messages that thread keeps walking the package list
// the way the tree redraws its rows. A walk copies every record under the list's
// lock and checks what it copied; a worker that held the lock across a window
// operation would leave the UI thread stuck in a handler and the test's bounded
// wait would fail.
#include "packages/PackageList.h"
#include "packages/Packages.h"
#include "packages/UpdateWindow.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// One record as a reader copies it.
struct RecordCopy {
    CPackages* record = nullptr;
    std::wstring name, version, description, checksum, url, installPath, templateFolder;
    PackageState state = PackageState::Unset;
    PackageCategory category = PackageCategory::None;
    bool selected = false;
    HTREEITEM item = nullptr;
};
RecordCopy CopyRecord(CPackages* record);

class TestUpdateWindow : public IUpdateWindow {
public:
    TestUpdateWindow();
    ~TestUpdateWindow() override;
    TestUpdateWindow(const TestUpdateWindow&) = delete;
    TestUpdateWindow& operator=(const TestUpdateWindow&) = delete;

    void SetStatusText(const std::wstring& text) override;
    void SetProgressPos(int position) override;
    void EnableInstallAndCancel() override;
    void EnableInstallButton(bool enable) override;
    void SetInstallButtonText(const std::wstring& caption) override;
    void EnableFilterBoxes() override;
    void ClearTreeItems() override;
    void PopulateTree(bool showNew, bool showInstalled) override;
    void SyncPackageRows() override;
    void RefreshPackageRow(CPackages* package) override;
    CPackageList& Packages() override { return m_packages; }

    // The caller of EnableInstallAndCancel (the download worker at the end of
    // a batch) waits this long before it sends it: room for another worker to
    // act in between.
    void SetDelayBeforeInstallAndCancel(DWORD ms) { m_delayBeforeInstallAndCancel = ms; }

    // Runs `work` on the UI thread and returns once it ran.
    void OnUiThread(const std::function<void()>& work);
    DWORD UiThreadId() const { return m_uiThreadId; }

    // The controls as the operations left them; the start is the dialog's after
    // its initialisation: status empty, progress 0, install button disabled
    // with "安装更新", cancel enabled, filter boxes disabled.
    struct Controls {
        std::wstring status;
        int progress = 0;
        bool installEnabled = false;
        std::wstring installCaption = L"安装更新";
        bool cancelEnabled = true;
        bool filtersEnabled = false;
    };
    Controls Shown() const;

    // Every operation in the order the UI thread handled it.
    struct Operation {
        std::wstring name;    // "status", "progress", "installAndCancel", "installEnabled",
                              // "installCaption", "filters", "clear", "populate", "sync", "refresh"
        std::wstring text;    // status text, caption, or the refreshed package's name
        int value = 0;        // progress position; populate: showNew * 2 + showInstalled
        bool flag = false;    // installEnabled
        DWORD callerThread = 0;
        std::wstring state;   // refresh: the row's state text as the row was rewritten
    };
    std::vector<Operation> Operations() const;
    std::vector<Operation> OperationsNamed(const std::wstring& name) const;
    void ClearOperations();

    // The rows the tree shows: records with an item, in list order.
    std::vector<RecordCopy> Rows() const;

    // Checks each copied record on every walk; a non-empty answer is a fault.
    void SetRecordCheck(std::function<std::string(const RecordCopy&)> check);
    unsigned Walks() const;
    // Walks that found the list longer than the walk before and shorter than
    // `finalSize`: proof that the UI thread read while the list grew.
    unsigned WalksDuringGrowth(size_t finalSize) const;
    std::vector<std::string> Faults() const;

    // The state texts of the rows.
    static std::wstring StateText(PackageState state);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Run(HANDLE ready);
    void Walk();
    void Send(const std::function<void()>& handler);
    void Record(Operation op);

    CPackageList m_packages;
    std::thread m_thread;
    DWORD m_uiThreadId = 0;
    HWND m_window = nullptr;

    mutable std::mutex m_lock;   // the fields below, between the UI thread and the test
    Controls m_controls;
    std::vector<Operation> m_operations;
    std::function<std::string(const RecordCopy&)> m_check;
    unsigned m_walks = 0;
    std::vector<size_t> m_walkSizes;
    std::vector<std::string> m_faults;
    std::vector<CPackages*> m_lastWalk;
    uintptr_t m_nextItem = 0x1000;
    std::atomic<DWORD> m_delayBeforeInstallAndCancel{0};
};

// Waits for the engine's queues to run dry, at most `ms`. A wait that does not
// end in time is a deadlock or a hang: the failure is reported and the process
// ends at once, since nothing can be unwound while threads are stuck.
void WaitBounded(const std::function<void()>& wait, DWORD ms, const char* what);

} // namespace testsupport
