/*
 * Holds script values in memory, with no script engine behind them. One V8Value class holds every
 * kind, tagged by Kind, and each static Create function makes one and fills the fields for that
 * kind. Numbers are always stored as a double, so IsInt is decided from the stored value. Objects
 * and functions keep their own properties in a vector in first-set order. An optional accessor is
 * asked first on writes, but on reads only when no own property matches.
 */
#include "platform/cef/CefV8.h"

#include <climits>
#include <cmath>
#include <utility>

namespace {

enum class Kind { Undefined, Null, Bool, Number, String, Object, Function };

class V8Value : public CefRefCounted<CefV8Value> {
public:
    explicit V8Value(Kind kind) : m_kind(kind) {}

    // Both CreateInt and CreateDouble come here, so CreateInt(2) and CreateDouble(2.0) give values
    // that cannot be told apart afterwards.
    static CefRefPtr<CefV8Value> Number(double value)
    {
        V8Value* v = new V8Value(Kind::Number);
        v->m_number = value;
        return v;
    }

    bool IsUndefined() override { return m_kind == Kind::Undefined; }
    bool IsNull() override { return m_kind == Kind::Null; }
    bool IsBool() override { return m_kind == Kind::Bool; }
    // Decided from the value: 2.0 passes, 1.5 fails the trunc test, 3e9 fails the range test, and
    // NaN and infinities fail too.
    bool IsInt() override
    {
        return m_kind == Kind::Number && std::isfinite(m_number) && std::trunc(m_number) == m_number &&
               m_number >= INT_MIN && m_number <= INT_MAX;
    }
    bool IsDouble() override { return m_kind == Kind::Number; }
    bool IsString() override { return m_kind == Kind::String; }
    bool IsObject() override { return m_kind == Kind::Object || m_kind == Kind::Function; }
    bool IsFunction() override { return m_kind == Kind::Function; }

    bool GetBoolValue() override
    {
        if (m_kind == Kind::Bool)
            return m_bool;
        if (m_kind == Kind::Number)
            return m_number != 0 && !std::isnan(m_number);
        return false;
    }
    // Bools give 1 or 0, and NaN, infinities and non-numbers give 0. Out-of-range numbers clamp
    // before the cast, which would be undefined for them, so 3e9 gives INT_MAX. In range, the cast
    // cuts toward zero: -2.7 gives -2.
    int GetIntValue() override
    {
        if (m_kind == Kind::Bool)
            return m_bool ? 1 : 0;
        if (m_kind != Kind::Number || !std::isfinite(m_number))
            return 0;
        if (m_number >= INT_MAX)
            return INT_MAX;
        if (m_number <= INT_MIN)
            return INT_MIN;
        return static_cast<int>(m_number);
    }
    double GetDoubleValue() override
    {
        if (m_kind == Kind::Number)
            return m_number;
        if (m_kind == Kind::Bool)
            return m_bool ? 1 : 0;
        return 0;
    }
    CefString GetStringValue() override { return m_kind == Kind::String ? m_string : CefString(); }

    // Counts own properties only: a name that only the accessor would serve is not reported here.
    bool HasValue(const CefString& key) override { return IsObject() && Find(key) != nullptr; }
    CefRefPtr<CefV8Value> GetValue(const CefString& key) override
    {
        if (!IsObject())
            return nullptr;
        if (Property* p = Find(key))
            return p->value;
        // Asked only for names with no own property. An accessor that declines gives null, and any
        // exception text it sets is dropped.
        if (m_accessor) {
            CefRefPtr<CefV8Value> value;
            CefString exception;
            if (m_accessor->Get(key, this, value, exception))
                return value;
        }
        return nullptr;
    }
    bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, cef_v8_propertyattribute_t attribute) override
    {
        // A null value is refused rather than stored, so every stored property value is non-null.
        if (!IsObject() || !value)
            return false;
        // The accessor is tried before own properties; when it takes the write, nothing is stored
        // here.
        if (m_accessor) {
            CefString exception;
            if (m_accessor->Set(key, this, value, exception))
                return true;
        }
        if (Property* p = Find(key)) {
            if (p->attribute & V8_PROPERTY_ATTRIBUTE_READONLY)
                return false;
            p->value = value;
            return true;
        }
        // New names go to the end, which keeps GetKeys in first-set order. Replacing an existing
        // value keeps its place and its original attribute.
        m_properties.push_back(Property{key, value, attribute});
        return true;
    }
    // No IsObject check is needed: other kinds never get properties, so the search finds nothing
    // and gives false.
    bool DeleteValue(const CefString& key) override
    {
        for (auto it = m_properties.begin(); it != m_properties.end(); ++it) {
            if (it->key == key) {
                if (it->attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE)
                    return false;
                m_properties.erase(it);
                return true;
            }
        }
        return false;
    }
    // The output is cleared first, so a false return leaves it empty.
    bool GetKeys(std::vector<CefString>& keys) override
    {
        keys.clear();
        if (!IsObject())
            return false;
        for (const Property& p : m_properties)
            if (!(p.attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM))
                keys.push_back(p.key);
        return true;
    }

    CefString GetFunctionName() override { return m_kind == Kind::Function ? m_string : CefString(); }
    CefRefPtr<CefV8Handler> GetFunctionHandler() override { return m_handler; }
    bool ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                         CefRefPtr<CefV8Value>& retval, CefString& exception) override
    {
        // Cleared up front, so every early false leaves both outputs empty.
        retval = nullptr;
        exception.clear();
        if (m_kind != Kind::Function || !m_handler)
            return false;
        if (!m_handler->Execute(m_string, object, arguments, retval, exception)) {
            retval = nullptr;
            return false;
        }
        // A thrown exception leaves the call without a value.
        if (!exception.empty() || (retval && retval->IsUndefined()))
            retval = nullptr;
        return true;
    }

    // Public so the Create functions outside the class can fill them; which of them matters
    // depends on m_kind.
    bool m_bool = false;
    double m_number = 0;
    CefString m_string;   // the text, or a function's name
    CefRefPtr<CefV8Handler> m_handler;
    CefRefPtr<CefV8Accessor> m_accessor;

private:
    struct Property {
        CefString key;
        CefRefPtr<CefV8Value> value;
        cef_v8_propertyattribute_t attribute;
    };
    // Linear search by exact key. The returned pointer points into m_properties and becomes
    // invalid after any push_back or erase.
    Property* Find(const CefString& key)
    {
        for (Property& p : m_properties)
            if (p.key == key)
                return &p;
        return nullptr;
    }

    Kind m_kind;
    std::vector<Property> m_properties;
};

} // namespace

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined()
{
    return new V8Value(Kind::Undefined);
}

CefRefPtr<CefV8Value> CefV8Value::CreateNull()
{
    return new V8Value(Kind::Null);
}

CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value)
{
    V8Value* v = new V8Value(Kind::Bool);
    v->m_bool = value;
    return v;
}

CefRefPtr<CefV8Value> CefV8Value::CreateInt(int value)
{
    return V8Value::Number(value);
}

CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value)
{
    return V8Value::Number(value);
}

CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value)
{
    V8Value* v = new V8Value(Kind::String);
    v->m_string = value;
    return v;
}

CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor> accessor)
{
    V8Value* v = new V8Value(Kind::Object);
    v->m_accessor = accessor;
    return v;
}

CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler)
{
    V8Value* v = new V8Value(Kind::Function);
    v->m_string = name;
    v->m_handler = handler;
    return v;
}
