#pragma once
// A scheduler's first-in, first-out queue of jobs. It grows by doubling and
// otherwise reuses its array, so queueing allocates nothing once it has the size
// the program needs. It never shrinks.

namespace async {

class IJob;

struct JobEntry {
    IJob* job;
    bool autoDelete;
};

class CJobRing {
public:
    CJobRing();
    ~CJobRing();
    CJobRing(const CJobRing&) = delete;
    CJobRing& operator=(const CJobRing&) = delete;

    void Push(IJob* job, bool autoDelete);
    // False when the ring is empty.
    bool Pop(JobEntry& entry);
    unsigned Count() const { return static_cast<unsigned>(tail - head); }
    bool Empty() const { return head == tail; }
    unsigned Capacity() const { return static_cast<unsigned>(end - start); }

private:
    JobEntry* start;
    JobEntry* head;   // the next entry to run
    JobEntry* tail;   // where the next entry goes
    JobEntry* end;
};

} // namespace async
