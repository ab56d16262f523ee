#include "jobs/JobRing.h"

#include <string.h>

namespace async {

namespace {
const unsigned kFirstSize = 1024;
}

CJobRing::CJobRing()
    : start(new JobEntry[kFirstSize]()), head(start), tail(start), end(start + kFirstSize)
{
}

CJobRing::~CJobRing()
{
    delete[] start;
}

void CJobRing::Push(IJob* job, bool autoDelete)
{
    tail->job = job;
    tail->autoDelete = autoDelete;
    ++tail;
    if (tail != end)
        return;

    // The tail has reached the end: make room behind the live entries. More than
    // half the array live means the queue really is this long, so double it;
    // otherwise the entries already run have left enough room at the front.
    const unsigned live = Count();
    const unsigned size = Capacity();
    if (live > size / 2) {
        JobEntry* larger = new JobEntry[size * 2]();
        memcpy(larger, head, live * sizeof(JobEntry));
        delete[] start;
        start = larger;
        end = larger + size * 2;
    } else {
        memmove(start, head, live * sizeof(JobEntry));
    }
    head = start;
    tail = start + live;
}

bool CJobRing::Pop(JobEntry& entry)
{
    if (head == tail)
        return false;
    entry = *head++;
    return true;
}

} // namespace async
