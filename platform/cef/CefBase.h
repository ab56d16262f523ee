#pragma once
// Reference counting of the browser runtime: every object that crosses between
// the runtime and its client counts its references, and the release that brings
// the count to 0 destroys the object.
#include <atomic>

class CefBase {
public:
    // Each returns the count after the change.
    virtual int AddRef() = 0;
    virtual int Release() = 0;
    virtual int GetRefCt() = 0;
    virtual ~CefBase() {}
};

// A counted reference: holds one reference to a CefBase-derived object for as
// long as it lives.
template <class T>
class CefRefPtr {
public:
    CefRefPtr() : m_ptr(nullptr) {}
    CefRefPtr(T* p) : m_ptr(p)
    {
        if (m_ptr)
            m_ptr->AddRef();
    }
    CefRefPtr(const CefRefPtr& other) : CefRefPtr(other.m_ptr) {}
    template <class U>
    CefRefPtr(const CefRefPtr<U>& other) : CefRefPtr(other.get())
    {
    }
    CefRefPtr(CefRefPtr&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    ~CefRefPtr()
    {
        if (m_ptr)
            m_ptr->Release();
    }

    CefRefPtr& operator=(T* p)
    {
        // Take the new reference first: p may be the object the old one keeps alive.
        if (p)
            p->AddRef();
        T* old = m_ptr;
        m_ptr = p;
        if (old)
            old->Release();
        return *this;
    }
    CefRefPtr& operator=(const CefRefPtr& other) { return *this = other.m_ptr; }
    template <class U>
    CefRefPtr& operator=(const CefRefPtr<U>& other)
    {
        return *this = other.get();
    }
    CefRefPtr& operator=(CefRefPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = m_ptr;
            m_ptr = other.m_ptr;
            other.m_ptr = nullptr;
            if (old)
                old->Release();
        }
        return *this;
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    operator T*() const { return m_ptr; }

private:
    T* m_ptr;
};

// The counting of the runtime's own objects: atomic, destroying at 0.
template <class Interface>
class CefRefCounted : public Interface {
public:
    int AddRef() override { return ++m_refCount; }
    int Release() override
    {
        int count = --m_refCount;
        if (count == 0)
            delete this;
        return count;
    }
    int GetRefCt() override { return m_refCount; }

private:
    std::atomic<int> m_refCount{0};
};
