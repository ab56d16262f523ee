#pragma once
// Atomic reads for values that other threads change with interlocked exchanges.
// Sequentially consistent: together with the exchanges (full barriers) they give
// the order that the lazily filled event slots need, at the cost of a plain load.
#include <windows.h>

namespace async {

inline LONG AtomicRead(const volatile LONG& value)
{
    return __atomic_load_n(&value, __ATOMIC_SEQ_CST);
}

template <typename T>
T* AtomicReadPointer(T* const volatile& pointer)
{
    return __atomic_load_n(&pointer, __ATOMIC_SEQ_CST);
}

template <typename T>
void AtomicWritePointer(T* volatile& pointer, T* value)
{
    InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&pointer), value);
}

} // namespace async
