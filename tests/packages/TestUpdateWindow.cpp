/*
 * Stands in for the update dialog with a real window on a UI thread of its own: each IUpdateWindow
 * operation is sent synchronously to that window, and its handler applies the operation to the
 * shown control state or to the package records, then appends an Operation to a log. Between
 * messages the UI thread keeps calling Walk, which copies the whole list under the list's lock and
 * checks the copies against the previous walk and an optional check. Test threads read the
 * controls, the log, the walks and the faults through accessors that take m_lock. The constructor
 * returns only once the window exists, and the destructor ends the thread with WM_QUIT.
 */
#include "TestUpdateWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <sstream>

namespace testsupport {
namespace {

const UINT kRunHandler = WM_APP + 1;
const wchar_t kClassName[] = L"TestUpdateWindow";

// Category values 0 through 7 inclusive get tree rows; PopulateTree and SyncPackageRows skip every
// other record.
bool IsTreeCategory(PackageCategory category)
{
    return static_cast<int>(category) >= 0 && static_cast<int>(category) <= 7;
}

// Converts to UTF-8 in two calls: the first, with no buffer, returns the byte count, and the
// second fills a string of exactly that size. An empty input gives a count of 0 and an empty
// string.
std::string Narrow(const std::wstring& w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &out[0], n, nullptr, nullptr);
    return out;
}

} // namespace

// Copies every field a reader looks at, so the copy can be checked after the list's lock is
// released; both callers here hold that lock while copying.
RecordCopy CopyRecord(CPackages* record)
{
    RecordCopy c;
    c.record = record;
    c.name = record->m_name;
    c.version = record->m_version;
    c.description = record->m_description;
    c.checksum = record->m_checksum;
    c.url = record->m_url;
    c.installPath = record->m_installPath;
    c.templateFolder = record->m_templateFolder;
    c.state = record->m_state;
    c.category = record->m_category;
    c.selected = record->m_selected;
    c.item = record->m_hItem;
    return c;
}

// Any state other than these three, Unset among them, gives an empty text.
std::wstring TestUpdateWindow::StateText(PackageState state)
{
    switch (state) {
    case PackageState::NotInstalled:
        return L"未安装";
    case PackageState::Installed:
        return L"已安装";
    case PackageState::UpdateAvailable:
        return L"有更新";
    default:
        return std::wstring();
    }
}

// Blocks until Run has created the window and the thread's queue, so m_window and m_uiThreadId are
// set before any operation or the destructor uses them.
TestUpdateWindow::TestUpdateWindow()
{
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_thread = std::thread([this, ready] { Run(ready); });
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
}

TestUpdateWindow::~TestUpdateWindow()
{
    // Posted to the thread, not the window: Run sees WM_QUIT in its own loop, destroys the window
    // and returns, and only then can join end.
    PostThreadMessageW(m_uiThreadId, WM_QUIT, 0, 0);
    m_thread.join();
}

void TestUpdateWindow::Run(HANDLE ready)
{
    m_uiThreadId = GetCurrentThreadId();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc); // a second window of the process finds the class registered
    m_window = CreateWindowW(kClassName, L"engine test window", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Make sure the thread has its message queue before anyone posts to it.
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    SetEvent(ready);

    for (;;) {
        // Wakes on any message or after 1 ms, so Walk runs almost continuously even when no
        // operation comes in, as the tree's redraws would.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                DestroyWindow(m_window);
                return;
            }
            DispatchMessageW(&msg);
        }
        // Runs only once the queue is empty, never inside a handler, so a walk blocked on the
        // list's lock holds back every later operation.
        Walk();
    }
}

LRESULT CALLBACK TestUpdateWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // lParam is the address of the sender's std::function; it stays valid because SendMessageW
    // does not return until this call has.
    if (message == kRunHandler) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void TestUpdateWindow::Send(const std::function<void()>& handler)
{
    // SendMessageW blocks until the handler has run on the UI thread, and when called from the UI
    // thread itself it calls the window procedure directly. That is why the handlers of the
    // operations below can capture their arguments by reference.
    SendMessageW(m_window, kRunHandler, 0, reinterpret_cast<LPARAM>(&handler));
}

void TestUpdateWindow::OnUiThread(const std::function<void()>& work)
{
    Send(work);
}

// Only the UI thread appends, but test threads read the vector through Operations, hence the lock.
void TestUpdateWindow::Record(Operation op)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_operations.push_back(std::move(op));
}

void TestUpdateWindow::Walk()
{
    // The copies are taken under the list's lock alone and checked afterwards under m_lock, so the
    // two locks are never held together here.
    std::vector<RecordCopy> copies;
    {
        CPackageList::Lock hold(m_packages);
        copies.reserve(m_packages.Items().size());
        for (CPackages* record : m_packages.Items())
            copies.push_back(CopyRecord(record));
    }
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_walks;
    m_walkSizes.push_back(copies.size());
    // A walk of 3 after a walk of 5 gives "the list shrank from 5 to 3".
    if (copies.size() < m_lastWalk.size())
        m_faults.push_back("the list shrank from " + std::to_string(m_lastWalk.size()) + " to " +
                           std::to_string(copies.size()));
    // Compares the common prefix by pointer and stops at the first difference, so a walk reports
    // at most one replaced record.
    for (size_t i = 0; i < copies.size() && i < m_lastWalk.size(); ++i) {
        if (copies[i].record != m_lastWalk[i]) {
            m_faults.push_back("record " + std::to_string(i) + " was replaced");
            break;
        }
    }
    m_lastWalk.clear();
    for (const RecordCopy& c : copies) {
        m_lastWalk.push_back(c.record);
        if (m_check) {
            std::string fault = m_check(c);
            // Check faults stop being kept once 50 faults are stored; the shrink and replacement
            // faults above have no cap.
            if (!fault.empty() && m_faults.size() < 50)
                m_faults.push_back(fault + " (" + Narrow(c.name) + ")");
        }
    }
}

void TestUpdateWindow::SetStatusText(const std::wstring& text)
{
    // Taken on the calling thread, since the handler runs on the UI thread; callerThread tells
    // tests which thread sent the operation.
    DWORD caller = GetCurrentThreadId();
    Send([&] {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_controls.status = text;
        }
        Operation op;
        op.name = L"status";
        op.text = text;
        op.callerThread = caller;
        Record(op);
    });
}

void TestUpdateWindow::SetProgressPos(int position)
{
    DWORD caller = GetCurrentThreadId();
    Send([&] {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_controls.progress = position;
        }
        Operation op;
        op.name = L"progress";
        op.value = position;
        op.callerThread = caller;
        Record(op);
    });
}

void TestUpdateWindow::EnableInstallAndCancel()
{
    // Sleeps on the calling worker before sending, while the UI thread keeps walking and other
    // workers may take the list's lock.
    if (DWORD delay = m_delayBeforeInstallAndCancel.load())
        Sleep(delay);
    DWORD caller = GetCurrentThreadId();
    Send([&] {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_controls.installEnabled = true;
            m_controls.cancelEnabled = true;
        }
        Operation op;
        op.name = L"installAndCancel";
        op.callerThread = caller;
        Record(op);
    });
}

void TestUpdateWindow::EnableInstallButton(bool enable)
{
    DWORD caller = GetCurrentThreadId();
    Send([&] {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_controls.installEnabled = enable;
        }
        Operation op;
        op.name = L"installEnabled";
        op.flag = enable;
        op.callerThread = caller;
        Record(op);
    });
}

void TestUpdateWindow::SetInstallButtonText(const std::wstring& caption)
{
    DWORD caller = GetCurrentThreadId();
    Send([&] {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_controls.installCaption = caption;
        }
        Operation op;
        op.name = L"installCaption";
        op.text = caption;
        op.callerThread = caller;
        Record(op);
    });
}

void TestUpdateWindow::EnableFilterBoxes()
{
    DWORD caller = GetCurrentThreadId();
    Send([&] {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_controls.filtersEnabled = true;
        }
        Operation op;
        op.name = L"filters";
        op.callerThread = caller;
        Record(op);
    });
}

void TestUpdateWindow::ClearTreeItems()
{
    DWORD caller = GetCurrentThreadId();
    Send([&] {
        {
            // Unlinks every record from the tree, whatever its category, so Rows is empty until
            // the tree is populated or synced again.
            CPackageList::Lock hold(m_packages);
            for (CPackages* record : m_packages.Items()) {
                record->m_hItem = nullptr;
                record->m_hRootItem = nullptr;
            }
        }
        Operation op;
        op.name = L"clear";
        op.callerThread = caller;
        Record(op);
    });
}

void TestUpdateWindow::PopulateTree(bool showNew, bool showInstalled)
{
    DWORD caller = GetCurrentThreadId();
    Send([&] {
        {
            CPackageList::Lock hold(m_packages);
            for (CPackages* record : m_packages.Items()) {
                if (!IsTreeCategory(record->m_category))
                    continue;
                // Records with an update count as new; with both flags false, no record gets an
                // item.
                bool isNew = record->m_state == PackageState::NotInstalled ||
                             record->m_state == PackageState::UpdateAvailable;
                bool isInstalled = record->m_state == PackageState::Installed;
                if ((showNew && isNew) || (showInstalled && isInstalled)) {
                    // The root handle is the category plus 1, and the item handle comes from
                    // m_nextItem, which starts at 0x1000, so each row gets a distinct non-null
                    // item. For example, category 0 gets root 1 and the first row gets item
                    // 0x1000.
                    record->m_hRootItem = reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(record->m_category) + 1);
                    record->m_hItem = reinterpret_cast<HTREEITEM>(m_nextItem++);
                }
            }
        }
        Operation op;
        op.name = L"populate";
        // Encodes both flags: showNew alone gives 2, showInstalled alone 1, and both 3.
        op.value = (showNew ? 2 : 0) + (showInstalled ? 1 : 0);
        op.callerThread = caller;
        Record(op);
    });
}

void TestUpdateWindow::SyncPackageRows()
{
    DWORD caller = GetCurrentThreadId();
    Send([&] {
        {
            CPackageList::Lock hold(m_packages);
            for (CPackages* record : m_packages.Items()) {
                if (!IsTreeCategory(record->m_category))
                    continue;
                // Only records without an item get one, so rows already present keep their handles
                // and new records get the next ones.
                if (record->m_hItem == nullptr) {
                    record->m_hRootItem = reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(record->m_category) + 1);
                    record->m_hItem = reinterpret_cast<HTREEITEM>(m_nextItem++);
                }
            }
        }
        Operation op;
        op.name = L"sync";
        op.callerThread = caller;
        Record(op);
    });
}

void TestUpdateWindow::RefreshPackageRow(CPackages* package)
{
    DWORD caller = GetCurrentThreadId();
    Send([&] {
        Operation op;
        {
            // Reads the name and state on the UI thread under the list's lock, so the log shows
            // the row as it was rewritten rather than as the caller last saw it.
            CPackageList::Lock hold(m_packages);
            op.text = package->m_name;
            op.state = StateText(package->m_state);
        }
        op.name = L"refresh";
        op.callerThread = caller;
        Record(op);
    });
}

TestUpdateWindow::Controls TestUpdateWindow::Shown() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_controls;
}

std::vector<TestUpdateWindow::Operation> TestUpdateWindow::Operations() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_operations;
}

std::vector<TestUpdateWindow::Operation> TestUpdateWindow::OperationsNamed(const std::wstring& name) const
{
    std::vector<Operation> out;
    for (const Operation& op : Operations()) {
        if (op.name == name)
            out.push_back(op);
    }
    return out;
}

void TestUpdateWindow::ClearOperations()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_operations.clear();
}

// Runs on the caller's thread under the list's lock, so it can wait behind a worker that holds
// that lock.
std::vector<RecordCopy> TestUpdateWindow::Rows() const
{
    std::vector<RecordCopy> rows;
    CPackageList::Lock hold(m_packages);
    for (CPackages* record : m_packages.Items()) {
        if (record->m_hItem != nullptr)
            rows.push_back(CopyRecord(record));
    }
    return rows;
}

void TestUpdateWindow::SetRecordCheck(std::function<std::string(const RecordCopy&)> check)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_check = std::move(check);
}

unsigned TestUpdateWindow::Walks() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_walks;
}

unsigned TestUpdateWindow::WalksDuringGrowth(size_t finalSize) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    unsigned count = 0;
    // The first walk's size is the baseline: sizes 0, 3, 5, 5 with finalSize 5 count only the walk
    // of 3.
    size_t first = m_walkSizes.empty() ? 0 : m_walkSizes.front();
    for (size_t size : m_walkSizes) {
        if (size > first && size < finalSize)
            ++count;
    }
    return count;
}

std::vector<std::string> TestUpdateWindow::Faults() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_faults;
}

void WaitBounded(const std::function<void()>& wait, DWORD ms, const char* what)
{
    // The promise is shared with the waiter thread, so it stays alive whichever side finishes
    // last.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread waiter([wait, done] {
        wait();
        done->set_value();
    });
    // On a timeout the process ends with exit code 3 before join is reached, because the waiter
    // may never return and joining it would hang as well.
    if (finished.wait_for(std::chrono::milliseconds(ms)) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not end within " << ms << " ms: a deadlock or a hang";
        std::fprintf(stdout, "\n%s did not end within %lu ms: a deadlock or a hang; ending the test program\n", what,
                     static_cast<unsigned long>(ms));
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    waiter.join();
}

} // namespace testsupport
