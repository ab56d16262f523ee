/*
 * Finds the windows of running IDE processes. IdeProcessIds walks a Toolhelp process snapshot,
 * owned by SnapshotHandle so it is closed on every return, and collects the ids whose executable
 * name matches. FindIdeWindows gives each id to EnumWindows in an IdeWindowSearch record, which
 * EnumIdeWindowProc fills with the first top-level window of that process. It then climbs from
 * that window to the outermost parent or owner.
 */
#include "launcher/IdeWindows.h"

#include <tlhelp32.h>

#include <cwchar>
#include <vector>

namespace {

class SnapshotHandle {
public:
    explicit SnapshotHandle(HANDLE handle) : m_handle(handle) {}
    ~SnapshotHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    SnapshotHandle(const SnapshotHandle&) = delete;
    SnapshotHandle& operator=(const SnapshotHandle&) = delete;

    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

std::vector<DWORD> IdeProcessIds()
{
    std::vector<DWORD> ids;
    SnapshotHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.Get() == INVALID_HANDLE_VALUE)
        return ids;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    if (!Process32FirstW(snapshot.Get(), &entry))
        return ids;
    do {
        // The name match is case-sensitive; ids past kIdeProcessLimit are dropped, though the walk
        // goes on.
        if (std::wcscmp(entry.szExeFile, kIdeExecutableName) == 0 && ids.size() < kIdeProcessLimit)
            ids.push_back(entry.th32ProcessID);
    } while (Process32NextW(snapshot.Get(), &entry));
    return ids;
}

} // namespace

BOOL CALLBACK EnumIdeWindowProc(HWND window, LPARAM searchRecord)
{
    auto* search = reinterpret_cast<IdeWindowSearch*>(searchRecord);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != search->processId)
        return TRUE;
    search->window = window;
    // FALSE stops EnumWindows at the first window of the process; with no match the record's
    // window stays null.
    return FALSE;
}

int FindIdeWindows(HWND windows[kIdeWindowLimit])
{
    int stored = 0;
    for (DWORD processId : IdeProcessIds()) {
        IdeWindowSearch search = {processId, nullptr};
        EnumWindows(EnumIdeWindowProc, reinterpret_cast<LPARAM>(&search));
        HWND window = search.window;
        // For a top-level popup, GetParent returns its owner, so the climb ends at a window with
        // neither parent nor owner.
        while (window)
            if (HWND parent = GetParent(window))
                window = parent;
            else
                break;
        if (window && stored < kIdeWindowLimit)
            windows[stored++] = window;
    }
    return stored;
}
