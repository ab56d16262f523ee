#pragma once
// Atomic reads for values that other threads change with interlocked exchanges.
// The compare-exchange is a full barrier, so every read is ordered against the
// exchanges around it as the lazily filled event slots need.
#include <windows.h>

namespace async {

inline LONG AtomicRead(const volatile LONG& value)
{
    return InterlockedCompareExchange(const_cast<volatile LONG*>(&value), 0, 0);
}

template <typename T>
T* AtomicReadPointer(T* const volatile& pointer)
{
    return static_cast<T*>(InterlockedCompareExchangePointer(
        reinterpret_cast<PVOID volatile*>(const_cast<T* volatile*>(&pointer)), nullptr, nullptr));
}

template <typename T>
void AtomicWritePointer(T* volatile& pointer, T* value)
{
    InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&pointer), value);
}

} // namespace async
