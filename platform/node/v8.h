#pragma once
// The JavaScript engine's embedding interface as the simulator's host offers it
// to native addons: handles and handle scopes, the few value kinds an addon
// makes or reads, function templates, the call's arguments and exceptions.
// Everything lives in the host's node.dll; an addon imports it from there.
//
// All of it belongs to the one JavaScript thread: nothing here is locked.
#include <cstdint>

#ifdef NODE_LAYER_BUILD
#define NODE_LAYER_API __declspec(dllexport)
#else
#define NODE_LAYER_API __declspec(dllimport)
#endif

namespace v8 {

class Arguments;
class Function;
class Object;
class Primitive;
class Signature;
class String;
class Value;

// Anything a handle can point to. Cells count who holds them (handle scopes,
// objects that hold them as properties, the pending exception) and are freed
// when the last holder lets go.
class NODE_LAYER_API Data {
public:
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

protected:
    Data();
    virtual ~Data();

private:
    friend class Cells;
    long m_holders;
};

// A reference to a cell, valid while the handle scope that made it (or one it
// was closed into) is open. Empty handles point nowhere.
template <class T>
class Handle {
public:
    Handle() : m_cell(nullptr) {}
    explicit Handle(T* cell) : m_cell(cell) {}
    // A handle to a derived kind is a handle to its base kind.
    template <class S>
    Handle(Handle<S> other) : m_cell(*other) {}

    bool IsEmpty() const { return m_cell == nullptr; }
    T* operator->() const { return m_cell; }
    T* operator*() const { return m_cell; }

    // Reinterprets a handle whose kind the caller has checked.
    template <class S>
    static Handle<T> Cast(Handle<S> other) { return Handle<T>(static_cast<T*>(*other)); }

private:
    T* m_cell;
};

template <class T>
class Local : public Handle<T> {
public:
    Local() {}
    explicit Local(T* cell) : Handle<T>(cell) {}
    template <class S>
    Local(Local<S> other) : Handle<T>(*other) {}

    template <class S>
    static Local<T> Cast(Handle<S> other) { return Local<T>(static_cast<T*>(*other)); }
};

// Every cell made while a scope is open belongs to the innermost one and is let
// go when it closes, except the one handed out through Close, which moves to the
// enclosing scope. Cells made with no scope open live as long as the process.
class NODE_LAYER_API HandleScope {
public:
    HandleScope();
    ~HandleScope();
    HandleScope(const HandleScope&) = delete;
    HandleScope& operator=(const HandleScope&) = delete;

    template <class T>
    Local<T> Close(Handle<T> value) { return Local<T>(static_cast<T*>(Escape(*value))); }

private:
    Data* Escape(Data* cell);
    int m_level;
};

class NODE_LAYER_API Value : public Data {
public:
    bool IsUndefined() const;
    bool IsString() const;
    bool IsInt32() const;
    bool IsObject() const;     // functions are objects too
    bool IsFunction() const;
    // The integer held, 0 for any other kind.
    int32_t Int32Value() const;

protected:
    enum class Kind { Undefined, String, Integer, Object, Function };
    explicit Value(Kind kind);

private:
    Kind m_kind;
};

class NODE_LAYER_API Primitive : public Value {
protected:
    explicit Primitive(Kind kind);
};

NODE_LAYER_API Handle<Primitive> Undefined();

class NODE_LAYER_API String : public Primitive {
public:
    // `data` is UTF-8; length -1 reads up to the terminator. Ill-formed bytes
    // become U+FFFD.
    static Local<String> New(const char* data, int length = -1);
    // `data` is UTF-16 code units taken as they are, unpaired surrogates
    // included; length -1 reads up to a zero unit.
    static Local<String> New(const uint16_t* data, int length = -1);
    // A name for properties; the same text as New.
    static Local<String> NewSymbol(const char* data, int length = -1);

    // Length in UTF-16 code units.
    int Length() const;

    // The UTF-8 form of a value, kept until the converter is destroyed. Strings
    // and integers convert; a string holding an unpaired surrogate, and any
    // other kind, does not: the text is then null and the length 0.
    class NODE_LAYER_API Utf8Value {
    public:
        explicit Utf8Value(Handle<v8::Value> value);
        ~Utf8Value();
        Utf8Value(const Utf8Value&) = delete;
        Utf8Value& operator=(const Utf8Value&) = delete;

        char* operator*() { return m_text; }
        const char* operator*() const { return m_text; }
        // Bytes before the terminator (the text may hold zero bytes of its own).
        int length() const { return m_length; }

    private:
        char* m_text;
        int m_length;
    };

protected:
    String();
};

class NODE_LAYER_API Integer : public Primitive {
public:
    static Local<Integer> New(int32_t value);

protected:
    Integer();
};

enum PropertyAttribute { None = 0, ReadOnly = 1 << 0, DontEnum = 1 << 1, DontDelete = 1 << 2 };

class NODE_LAYER_API Object : public Value {
public:
    static Local<Object> New();
    // Keys are strings; false for any other key. Setting a name again replaces
    // its value and attributes.
    bool Set(Handle<Value> key, Handle<Value> value, PropertyAttribute attributes = None);
    // Undefined for a name the object does not hold.
    Local<Value> Get(Handle<Value> key);

protected:
    explicit Object(Kind kind);
};

typedef Handle<Value> (*InvocationCallback)(const Arguments& args);

class NODE_LAYER_API Function : public Object {
public:
    // Runs the function on the calling thread. An empty handle when it threw:
    // a TryCatch around the call holds the exception.
    Local<Value> Call(Handle<Object> receiver, int argc, Handle<Value> argv[]);

protected:
    Function();
};

// Only ever empty here: functions accept any receiver.
class NODE_LAYER_API Signature : public Data {
protected:
    Signature();
};

class NODE_LAYER_API FunctionTemplate : public Data {
public:
    static Local<FunctionTemplate> New(InvocationCallback callback = nullptr, Handle<Value> data = Handle<Value>(),
                                       Handle<Signature> signature = Handle<Signature>());
    // The function the template stands for; the same one on every call.
    Local<Function> GetFunction();

protected:
    FunctionTemplate();
};

// What a call hands its callback: the receiver, the values passed, and the data
// value given to the function's template.
class NODE_LAYER_API Arguments {
public:
    Arguments(Handle<Object> receiver, int argc, Handle<Value>* argv, Handle<Value> data);
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    int Length() const { return m_argc; }
    // Undefined beyond the last value passed.
    Local<Value> operator[](int index) const;
    Local<Object> This() const { return Local<Object>(*m_receiver); }
    Local<Value> Data() const;

private:
    Handle<Object> m_receiver;
    int m_argc;
    Handle<Value>* m_argv;
    Handle<Value> m_data;
};

class NODE_LAYER_API Exception {
public:
    // An error object whose "name" is "TypeError" and whose "message" is `message`.
    static Local<Value> TypeError(Handle<String> message);
};

// Makes `exception` the pending exception of the running call and returns
// undefined, which the callback hands back as its result.
NODE_LAYER_API Handle<Value> ThrowException(Handle<Value> exception);

// Catches what a call made while it exists threw; forgets it when destroyed.
class NODE_LAYER_API TryCatch {
public:
    TryCatch();
    ~TryCatch();
    TryCatch(const TryCatch&) = delete;
    TryCatch& operator=(const TryCatch&) = delete;

    bool HasCaught() const;
    // Empty when nothing was thrown.
    Local<Value> Exception() const;
};

} // namespace v8
