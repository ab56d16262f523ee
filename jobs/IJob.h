#pragma once
// A unit of work as a scheduler sees it.

namespace async {

class CJobScheduler;

// What GetState reports; 2 is never used.
enum class JobState : int { Pending = 0, Running = 1, Finished = 3 };

class IJob {
public:
    virtual ~IJob() {}
    // Hands the job to a scheduler (null: the process's default scheduler). With
    // autoDelete the worker destroys the job once it has run it.
    virtual void Schedule(bool autoDelete, CJobScheduler* scheduler) = 0;
    virtual void Execute() = 0;
    virtual JobState GetState() = 0;
    virtual void Wait(bool runHere) = 0;
    virtual void OnQueued(CJobScheduler* scheduler) = 0;
    virtual void OnDequeued(CJobScheduler* scheduler) = 0;
};

} // namespace async
