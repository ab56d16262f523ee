// When no thread can be started, no job is lost and nothing waits for ever: the
// job stays queued for the next start, or the thread that waits for it runs it.
// The child process refuses thread starts where the library asks for them (its
// own import of the runtime's _beginthread answers -1, as the runtime does when
// no thread can be made); the child keeps the process-wide pool fresh.
#include "JobTestKit.h"

#include "ImportPatch.h"
#include "jobs/JobScheduler.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <process.h>
#include <memory>
#include <vector>

using namespace jobtest;

namespace {

uintptr_t __cdecl RefusedThreadStart(void(__cdecl*)(void*), unsigned, void*)
{
    errno = EAGAIN;
    return static_cast<uintptr_t>(-1);
}

// While it lives, every thread start of the job library fails.
class NoThreadStarts {
public:
    NoThreadStarts() : m_patch("msvcrt.dll", "_beginthread", reinterpret_cast<void*>(&RefusedThreadStart))
    {
        EXPECT_TRUE(m_patch.Installed()) << "the program imports _beginthread from msvcrt.dll";
    }

private:
    testsupport::ImportPatch m_patch;
};

struct Ran {
    int id;
    DWORD thread;
};

// --- child mode ---------------------------------------------------------------

TEST(JobsChild, DISABLED_NoThreadCanBeStarted)
{
    std::vector<Ran> ran;
    ran.reserve(16);
    auto job = [&](int id) { return new CFunctionJob([&ran, id] { ran.push_back({id, GetCurrentThreadId()}); }); };
    const DWORD self = GetCurrentThreadId();
    {
        // Outlives the queue, so that its destructor cannot start one either.
        std::unique_ptr<NoThreadStarts> laterRefusal;
        async::CJobScheduler queue(1, 0, true);
        {
            NoThreadStarts refusal;
            queue.Schedule(job(1), true);
            Sleep(100);
            EXPECT_EQ(queue.GetWaitingCount(), 1u) << "no worker: the job waits";
        }
        // The next Schedule starts the thread, and both run there in order.
        ThreadHandle worker;
        queue.Schedule(new CFunctionJob([&] { worker.TakeCurrent(); }), true);
        queue.Schedule(job(2), true);
        EXPECT_TRUE(queue.WaitIdle());
        ASSERT_TRUE(worker.Ended(20000)) << "idle again, the queue's thread ended";
        ASSERT_EQ(ran.size(), 2u);
        EXPECT_EQ(ran[0].id, 1);
        EXPECT_EQ(ran[1].id, 2);
        EXPECT_NE(ran[0].thread, self);

        laterRefusal.reset(new NoThreadStarts);
        queue.Schedule(job(3), true);
        queue.Schedule(job(4), true);
        Sleep(100);
        EXPECT_EQ(queue.GetWaitingCount(), 2u);
        // The destructor finds no worker for them, so it runs them itself.
    }
    ASSERT_EQ(ran.size(), 4u);
    EXPECT_EQ(ran[2].id, 3);
    EXPECT_EQ(ran[3].id, 4);
    EXPECT_EQ(ran[2].thread, self);

    {
        // Borrowed threads: the pool cannot make one either.
        NoThreadStarts refusal;
        async::CJobScheduler shared(0, 0xFFFFFFFFu, false);
        shared.Schedule(job(5), true);
        EXPECT_TRUE(shared.WaitIdle());
        ASSERT_EQ(ran.size(), 5u);
        EXPECT_EQ(ran[4].thread, self);
    }
}

// --- parent side ----------------------------------------------------------------

TEST(SchedulerStartFailure, NoJobIsLostAndNothingWaitsForEver)
{
    testsupport::ProcessResult r = RunChild("DISABLED_NoThreadCanBeStarted");
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut) << r.output;
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
}

} // namespace
