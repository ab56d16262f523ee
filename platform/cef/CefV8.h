#pragma once
// The page's JavaScript values as the runtime hands them to its client:
// undefined, null, booleans, numbers, strings, objects with named properties,
// and functions whose calls a native CefV8Handler serves.
#include "platform/cef/CefBase.h"
#include "platform/cef/CefString.h"
#include "platform/cef/CefTypes.h"

#include <vector>

class CefBrowser;
class CefFrame;
class CefV8Value;
typedef std::vector<CefRefPtr<CefV8Value>> CefV8ValueList;

// Serves the calls of the functions made with CefV8Value::CreateFunction.
class CefV8Handler : public virtual CefBase {
public:
    // `name` is the function's name, `object` the call's receiver. Returns true
    // when the call was handled; `retval` left null gives undefined to the page,
    // a non-empty `exception` raises an exception there.
    virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                         CefRefPtr<CefV8Value>& retval, CefString& exception) = 0;
};

// Serves reads and writes of an object's properties in place of the object.
class CefV8Accessor : public virtual CefBase {
public:
    virtual bool Get(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
                     CefString& exception) = 0;
    virtual bool Set(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
                     CefString& exception) = 0;
};

class CefV8Value : public virtual CefBase {
public:
    static CefRefPtr<CefV8Value> CreateUndefined();
    static CefRefPtr<CefV8Value> CreateNull();
    static CefRefPtr<CefV8Value> CreateBool(bool value);
    static CefRefPtr<CefV8Value> CreateInt(int value);
    static CefRefPtr<CefV8Value> CreateDouble(double value);
    static CefRefPtr<CefV8Value> CreateString(const CefString& value);
    // An empty object; `accessor` may be null.
    static CefRefPtr<CefV8Value> CreateObject(CefRefPtr<CefV8Accessor> accessor);
    static CefRefPtr<CefV8Value> CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler);

    virtual bool IsUndefined() = 0;
    virtual bool IsNull() = 0;
    virtual bool IsBool() = 0;
    // A number that is a whole value within the 32-bit signed range (as the
    // script engine sees 2 and 2.0 alike, but not 1.5).
    virtual bool IsInt() = 0;
    // Any number.
    virtual bool IsDouble() = 0;
    virtual bool IsString() = 0;
    // Objects and functions.
    virtual bool IsObject() = 0;
    virtual bool IsFunction() = 0;

    virtual bool GetBoolValue() = 0;
    // Numbers cut toward zero; other values give 0.
    virtual int GetIntValue() = 0;
    virtual double GetDoubleValue() = 0;
    // Empty for values that are not strings.
    virtual CefString GetStringValue() = 0;

    // Properties of objects, in the order they were first set.
    virtual bool HasValue(const CefString& key) = 0;
    // Null when the property does not exist (or the value is no object).
    virtual CefRefPtr<CefV8Value> GetValue(const CefString& key) = 0;
    virtual bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, cef_v8_propertyattribute_t attribute) = 0;
    virtual bool DeleteValue(const CefString& key) = 0;
    // Enumerable property names, in order.
    virtual bool GetKeys(std::vector<CefString>& keys) = 0;

    virtual CefString GetFunctionName() = 0;
    virtual CefRefPtr<CefV8Handler> GetFunctionHandler() = 0;
    // Calls the function as the page would: through its handler. `retval` is
    // null when the call gave undefined or raised an exception (`exception`
    // then holds its message). False when this is no function or its handler
    // did not handle the call.
    virtual bool ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                                 CefRefPtr<CefV8Value>& retval, CefString& exception) = 0;
};

// One script context: the scripts of one document in one frame.
class CefV8Context : public virtual CefBase {
public:
    // The context whose script is running now: during a call of a native
    // function, the context of the page that made the call (which may differ
    // from the context the function was created in, when one frame's script
    // calls a function it reached in another frame or window). Also the new
    // context while the client's OnContextCreated runs. Null outside scripts.
    static CefRefPtr<CefV8Context> GetEnteredContext();

    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    virtual CefRefPtr<CefFrame> GetFrame() = 0;
    // The document's window object.
    virtual CefRefPtr<CefV8Value> GetGlobal() = 0;
    virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;
};
