#pragma once
// A job that calls a member function of an object, with no or one argument, and
// queues itself the moment it is made:
//     new async::CAsyncCall(&queue, this, &CEngine::Fetch, record);
// The caller keeps no pointer: the worker that runs the job deletes it.
#include "jobs/JobBase.h"

#include <type_traits>

namespace async {

class CAsyncCall : public CJobBase {
    // Keeps a parameter out of template deduction, so that the object may be of a
    // derived class and the argument of any type that converts to the member's.
    template <typename T>
    struct NotDeduced {
        typedef T Type;
    };

public:
    class ICall {
    public:
        virtual ~ICall() {}
        virtual void Invoke() = 0;
    };

    template <typename T>
    class CCallMember0 : public ICall {
    public:
        typedef void (T::*Member)();
        CCallMember0(T* object, Member member) : object(object), member(member) {}
        void Invoke() override { (object->*member)(); }

    private:
        T* object;
        Member member;
    };

    template <typename T, typename A>
    class CCallMember1 : public ICall {
    public:
        typedef void (T::*Member)(A);
        typedef typename std::decay<A>::type Value;
        CCallMember1(T* object, const Value& argument, Member member)
            : object(object), argument(argument), member(member)
        {
        }
        void Invoke() override { (object->*member)(argument); }

    private:
        T* object;
        Value argument;
        Member member;
    };

    // A null scheduler means the process's default scheduler.
    template <typename T>
    CAsyncCall(CJobScheduler* scheduler, typename NotDeduced<T>::Type* object, void (T::*member)())
        : call(new CCallMember0<T>(object, member))
    {
        Schedule(true, scheduler);
    }

    template <typename T, typename A>
    CAsyncCall(CJobScheduler* scheduler, typename NotDeduced<T>::Type* object, void (T::*member)(A),
               const typename CCallMember1<T, A>::Value& argument)
        : call(new CCallMember1<T, A>(object, argument, member))
    {
        Schedule(true, scheduler);
    }

    ~CAsyncCall() override { delete call; }

    void Run() override { call->Invoke(); }

private:
    // Set before the job is queued and never changed: the worker reads it freely.
    ICall* call;
};

} // namespace async
