// Misuse of a job is reported through the C runtime's assertion report with the
// expression, the source and the line, also in a build without debugging aids.
// Each case runs in a child process, since the report ends the program.
#include "JobTestKit.h"

#include "jobs/JobScheduler.h"

#include <gtest/gtest.h>

using namespace jobtest;

namespace {

// --- child mode ---------------------------------------------------------------

TEST(JobsChild, DISABLED_JobQueuedTwice)
{
    async::CJobScheduler scheduler(1, 0, false);
    Gate hold;
    scheduler.Schedule(new CFunctionJob([&] { hold.Pass(); }), true);
    CFunctionJob* job = new CFunctionJob;
    scheduler.Schedule(job, false);
    scheduler.Schedule(job, false);
    fprintf(stderr, "went on after the report\n");
}

TEST(JobsChild, DISABLED_JobDequeuedWhileNotQueued)
{
    CFunctionJob* job = new CFunctionJob;
    job->OnDequeued(nullptr);
    fprintf(stderr, "went on after the report\n");
}

TEST(JobsChild, DISABLED_JobDestroyedWhileNotDeletable)
{
    delete new CFunctionJob;
    fprintf(stderr, "went on after the report\n");
}

// --- parent side ----------------------------------------------------------------

TEST(JobMisuse, ReportsExpressionSourceAndLine)
{
    struct Case {
        const char* child;
        const char* report;
    } cases[] = {
        {"DISABLED_JobQueuedTwice", "Assertion failed: 0, file JobBase, line 33"},
        {"DISABLED_JobDequeuedWhileNotQueued", "Assertion failed: 0, file JobBase, line 41"},
        {"DISABLED_JobDestroyedWhileNotDeletable", "Assertion failed: deletable.Test(), file JobBase, line 58"},
    };
    for (const Case& c : cases) {
        testsupport::ProcessResult r = RunChild(c.child);
        ASSERT_TRUE(r.started);
        EXPECT_FALSE(r.timedOut) << c.child;
        EXPECT_NE(r.output.find(c.report), std::string::npos) << c.child << " exit " << r.exitCode << ":\n" << r.output;
        EXPECT_EQ(r.output.find("went on after the report"), std::string::npos) << "the default report ends the program";
        EXPECT_NE(r.exitCode, 0u) << c.child;
    }
}

} // namespace
