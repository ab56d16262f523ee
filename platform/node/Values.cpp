// The value kinds behind the public classes: each public class is the face, the
// cell types here hold the data.
#include "platform/node/Cells.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace v8 {

namespace {

class UndefinedCell : public Primitive {
public:
    // The constructor's own hold means the holder count never drops to zero.
    UndefinedCell() : Primitive(Kind::Undefined) { Cells::Hold(this); } // never freed
};

class StringCell : public String {
public:
    explicit StringCell(std::wstring units) : units(std::move(units)) {}
    // wchar_t is 16 bits on Windows, so each element is one UTF-16 code unit.
    std::wstring units;   // UTF-16, as JavaScript strings are
};

class IntegerCell : public Integer {
public:
    explicit IntegerCell(int32_t value) : value(value) {}
    int32_t value;
};

struct Property {
    std::wstring name;
    // Each property is one holder of its value.
    Value* value;
    PropertyAttribute attributes;
};

class PropertyList {
public:
    PropertyList() = default;
    // Copying is disabled because a copy would release every value a second time.
    PropertyList(const PropertyList&) = delete;
    PropertyList& operator=(const PropertyList&) = delete;
    ~PropertyList()
    {
        for (Property& property : m_properties)
            Cells::Release(property.value);
    }

    void Set(const std::wstring& name, Value* value, PropertyAttribute attributes)
    {
        // Holding before releasing keeps the cell alive when the same value is set again: count 1,
        // then 2, then back to 1.
        Cells::Hold(value);
        for (Property& property : m_properties) {
            if (property.name == name) {
                Cells::Release(property.value);
                property.value = value;
                property.attributes = attributes;
                return;
            }
        }
        // A new name is appended, so lookups scan the properties in insertion order.
        m_properties.push_back(Property{name, value, attributes});
    }

    // Returns the pointer without adding a hold; Object::Get adds one before handing it out.
    Value* Get(const std::wstring& name) const
    {
        for (const Property& property : m_properties) {
            if (property.name == name)
                return property.value;
        }
        return nullptr;
    }

private:
    std::vector<Property> m_properties;
};

class ObjectCell : public Object {
public:
    ObjectCell() : Object(Kind::Object) {}
    PropertyList properties;
};

class FunctionCell : public Function {
public:
    // The function holds its data value for as long as it exists.
    FunctionCell(InvocationCallback callback, Value* data) : callback(callback), data(data) { Cells::Hold(data); }
    ~FunctionCell() override { Cells::Release(data); }
    PropertyList properties;
    InvocationCallback callback;
    Value* data;
};

class TemplateCell : public FunctionTemplate {
public:
    TemplateCell(InvocationCallback callback, Value* data) : callback(callback), data(data) { Cells::Hold(data); }
    ~TemplateCell() override
    {
        Cells::Release(function);
        Cells::Release(data);
    }
    InvocationCallback callback;
    Value* data;
    // Created on the first GetFunction and then shared; the template holds it and releases it in
    // its destructor.
    FunctionCell* function = nullptr;
};

UndefinedCell& TheUndefined()
{
    // Built on first use and kept for the process.
    static UndefinedCell undefined;
    return undefined;
}

PropertyList& PropertiesOf(Object* object)
{
    // The static_cast relies on every Object being either an ObjectCell or a FunctionCell, the
    // only object cells made here.
    if (object->IsFunction())
        return static_cast<FunctionCell*>(object)->properties;
    return static_cast<ObjectCell*>(object)->properties;
}

const std::wstring* NameOf(Handle<Value> key)
{
    if (key.IsEmpty() || !key->IsString())
        return nullptr;
    // The pointer points into the key's cell and stays valid only while that cell is held.
    return &static_cast<StringCell*>(*key)->units;
}

// Strict UTF-8 encoding: an unpaired surrogate makes the whole text unconvertible.
bool EncodeUtf8(const std::wstring& units, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = static_cast<uint16_t>(units[i]);
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= units.size())
                return false;
            uint32_t low = static_cast<uint16_t>(units[i + 1]);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, which is encoded
            // below as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            // A low surrogate with no high surrogate before it.
            return false;
        }
        // One to four bytes, chosen by range; for example, U+00E9 becomes C3 A9.
        if (c < 0x80) {
            out->push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (c >> 6)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (c >> 12)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (c >> 18)));
            out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

} // namespace

// ---- values ---------------------------------------------------------------

Value::Value(Kind kind) : m_kind(kind) {}

bool Value::IsUndefined() const { return m_kind == Kind::Undefined; }
bool Value::IsString() const { return m_kind == Kind::String; }
bool Value::IsInt32() const { return m_kind == Kind::Integer; }
bool Value::IsObject() const { return m_kind == Kind::Object || m_kind == Kind::Function; }
bool Value::IsFunction() const { return m_kind == Kind::Function; }

int32_t Value::Int32Value() const
{
    // The cast happens only after the kind check, so other kinds safely give 0.
    return IsInt32() ? static_cast<const IntegerCell*>(this)->value : 0;
}

Primitive::Primitive(Kind kind) : Value(kind) {}

Handle<Primitive> Undefined()
{
    // No scope hold is taken, because the cell is never freed.
    return Handle<Primitive>(&TheUndefined());
}

// ---- strings --------------------------------------------------------------

String::String() : Primitive(Kind::String) {}

Local<String> String::New(const char* data, int length)
{
    // Null data gives the empty string; a negative length measures up to the terminator.
    if (!data)
        length = 0;
    else if (length < 0)
        length = static_cast<int>(std::strlen(data));
    std::wstring units;
    if (length > 0) {
        // The first call only counts the UTF-16 units; the second fills the buffer. A count of 0
        // leaves the string empty.
        int count = MultiByteToWideChar(CP_UTF8, 0, data, length, nullptr, 0);
        units.resize(count);
        if (count > 0)
            MultiByteToWideChar(CP_UTF8, 0, data, length, &units[0], count);
    }
    // A new cell starts with no holders; HoldInScope gives it its first one.
    return Local<String>(static_cast<String*>(Cells::HoldInScope(new StringCell(std::move(units)))));
}

Local<String> String::New(const uint16_t* data, int length)
{
    if (!data) {
        length = 0;
    } else if (length < 0) {
        length = 0;
        while (data[length])
            ++length;
    }
    // The units are copied as given, surrogates included.
    std::wstring units(data, data + length);
    return Local<String>(static_cast<String*>(Cells::HoldInScope(new StringCell(std::move(units)))));
}

Local<String> String::NewSymbol(const char* data, int length)
{
    // NewSymbol makes a new cell on every call, just as New does.
    return New(data, length);
}

int String::Length() const
{
    // Counts code units, so a character outside the BMP counts as 2.
    return static_cast<int>(static_cast<const StringCell*>(this)->units.size());
}

String::Utf8Value::Utf8Value(Handle<v8::Value> value) : m_text(nullptr), m_length(0)
{
    std::string text;
    if (value.IsEmpty())
        return;
    if (value->IsString()) {
        if (!EncodeUtf8(static_cast<StringCell*>(*value)->units, &text))
            return;
    } else if (value->IsInt32()) {
        // "-2147483648" needs 11 characters plus the terminator, which fits in 16.
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value->Int32Value()));
        text = digits;
    } else {
        return;
    }
    // The converter owns this copy; m_length excludes only the final terminator, so any embedded
    // zero bytes are counted.
    m_text = new char[text.size() + 1];
    std::memcpy(m_text, text.c_str(), text.size() + 1);
    m_length = static_cast<int>(text.size());
}

String::Utf8Value::~Utf8Value()
{
    delete[] m_text;
}

// ---- integers -------------------------------------------------------------

Integer::Integer() : Primitive(Kind::Integer) {}

Local<Integer> Integer::New(int32_t value)
{
    return Local<Integer>(static_cast<Integer*>(Cells::HoldInScope(new IntegerCell(value))));
}

// ---- objects and functions ------------------------------------------------

Object::Object(Kind kind) : Value(kind) {}

Local<Object> Object::New()
{
    return Local<Object>(static_cast<Object*>(Cells::HoldInScope(new ObjectCell)));
}

bool Object::Set(Handle<Value> key, Handle<Value> value, PropertyAttribute attributes)
{
    const std::wstring* name = NameOf(key);
    if (!name)
        return false;
    // An empty value is stored as undefined, so a property value is never null.
    PropertiesOf(this).Set(*name, value.IsEmpty() ? &TheUndefined() : *value, attributes);
    return true;
}

Local<Value> Object::Get(Handle<Value> key)
{
    const std::wstring* name = NameOf(key);
    Value* value = name ? PropertiesOf(this).Get(*name) : nullptr;
    if (!value)
        value = &TheUndefined();
    // The innermost scope takes its own hold, so the handle stays valid even if the property is
    // replaced later.
    return Local<Value>(static_cast<Value*>(Cells::HoldInScope(value)));
}

Function::Function() : Object(Kind::Function) {}

Local<Value> Function::Call(Handle<Object> receiver, int argc, Handle<Value> argv[])
{
    auto* self = static_cast<FunctionCell*>(this);
    // A function made from a template without a callback returns undefined.
    if (!self->callback)
        return Local<Value>(&TheUndefined());
    Arguments args(receiver, argc, argv, Handle<Value>(self->data));
    Handle<Value> result = self->callback(args);
    // A pending exception turns the result into an empty handle, the signal that the call threw.
    if (Cells::PendingException())
        return Local<Value>();
    return Local<Value>(result.IsEmpty() ? &TheUndefined() : *result);
}

Signature::Signature() = default;

FunctionTemplate::FunctionTemplate() = default;

Local<FunctionTemplate> FunctionTemplate::New(InvocationCallback callback, Handle<Value> data,
                                              Handle<Signature> signature)
{
    // Empty data is stored as undefined, so Arguments::Data always has a cell to return.
    auto* cell = new TemplateCell(callback, data.IsEmpty() ? &TheUndefined() : *data);
    return Local<FunctionTemplate>(static_cast<FunctionTemplate*>(Cells::HoldInScope(cell)));
}

Local<Function> FunctionTemplate::GetFunction()
{
    auto* self = static_cast<TemplateCell*>(this);
    // Created only once; the template's hold keeps it alive across scopes, so every call returns
    // the same cell.
    if (!self->function) {
        self->function = new FunctionCell(self->callback, self->data);
        Cells::Hold(self->function);
    }
    // Each call also adds a hold in the innermost scope for the handle it returns.
    return Local<Function>(static_cast<Function*>(Cells::HoldInScope(self->function)));
}

// With a null argv, argc is taken as 0, so operator[] never indexes a null array.
Arguments::Arguments(Handle<Object> receiver, int argc, Handle<Value>* argv, Handle<Value> data)
    : m_receiver(receiver), m_argc(argv ? argc : 0), m_argv(argv), m_data(data)
{
}

Local<Value> Arguments::operator[](int index) const
{
    // An index out of range, or an empty slot, reads as undefined.
    if (index < 0 || index >= m_argc || m_argv[index].IsEmpty())
        return Local<Value>(&TheUndefined());
    return Local<Value>(*m_argv[index]);
}

Local<Value> Arguments::Data() const
{
    return Local<Value>(m_data.IsEmpty() ? &TheUndefined() : *m_data);
}

// ---- exceptions -----------------------------------------------------------

Local<Value> Exception::TypeError(Handle<String> message)
{
    // The error object is held by the current scope, and its two properties hold the name and the
    // message.
    Local<Object> error = Object::New();
    error->Set(String::NewSymbol("name"), String::New("TypeError"));
    error->Set(String::NewSymbol("message"), message);
    return error;
}

} // namespace v8
