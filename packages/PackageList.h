#pragma once
// The package list that the UI thread and both job-queue workers share: the
// pointers of the list and the fields of every record in it are guarded by the
// list's one lock. Hold a CPackageList::Lock only for the access itself (copy the
// texts you need, then let go), never across a window operation (UpdateWindow.h),
// which waits for the UI thread while the UI thread may be waiting for the lock.
// Records are made with new and never freed while the program runs, so a pointer
// taken from the list stays valid after the lock is released.
#include <windows.h>

#include <vector>

class CPackages;

class CPackageList {
public:
    CPackageList() { InitializeCriticalSectionAndSpinCount(&m_lock, 4000); }
    ~CPackageList() { DeleteCriticalSection(&m_lock); }
    CPackageList(const CPackageList&) = delete;
    CPackageList& operator=(const CPackageList&) = delete;

    // Holds the list's lock for one scope. The lock is re-entrant on one thread.
    class Lock {
    public:
        explicit Lock(const CPackageList& list) : m_list(list) { EnterCriticalSection(&m_list.m_lock); }
        ~Lock() { LeaveCriticalSection(&m_list.m_lock); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        const CPackageList& m_list;
    };

    // The records in list order. Only while holding a Lock.
    std::vector<CPackages*>& Items() { return m_items; }
    const std::vector<CPackages*>& Items() const { return m_items; }

    // A copy of the pointers, taken under the lock.
    std::vector<CPackages*> Snapshot() const
    {
        Lock hold(*this);
        return m_items;
    }
    void Append(CPackages* record)
    {
        Lock hold(*this);
        m_items.push_back(record);
    }
    void Assign(const std::vector<CPackages*>& records)
    {
        Lock hold(*this);
        m_items = records;
    }

private:
    mutable CRITICAL_SECTION m_lock;
    std::vector<CPackages*> m_items;
};
