/*
 * Turns the host's command-line words into lists of call arguments, makes engine values from those
 * arguments, and renders what a call returned or threw as one line of text. ParseCalls walks the
 * words in order: each "open" starts a new Call, and every other word goes through ParseArgument
 * into the most recent Call. MakeValue creates a cell held by the innermost open handle scope, so
 * a scope must be open around it. DescribeResult and DescribeThrow read strings through Utf8Value,
 * so text with an unpaired surrogate cannot be shown as UTF-8.
 */
#include "platform/node/CallScript.h"

#include <cerrno>
#include <climits>
#include <cwchar>

namespace {

// On a match *rest receives what follows the prefix, so "i:42" with "i:" gives "42"; on a mismatch
// *rest is left as it was.
bool StartsWith(const std::wstring& word, const wchar_t* prefix, std::wstring* rest)
{
    size_t length = std::wcslen(prefix);
    if (word.compare(0, length, prefix) != 0)
        return false;
    *rest = word.substr(length);
    return true;
}

bool ParseInteger(const std::wstring& text, int32_t* value)
{
    // Empty text is rejected here, because wcstol would consume nothing yet still leave end on the
    // terminator.
    if (text.empty())
        return false;
    wchar_t* end = nullptr;
    errno = 0;
    long number = std::wcstol(text.c_str(), &end, 10);
    // Rejects trailing characters such as "12x", values that overflow long, and values that fit a
    // long wider than 32 bits but not int32_t.
    if (*end != L'\0' || errno == ERANGE || number < INT32_MIN || number > INT32_MAX)
        return false;
    *value = static_cast<int32_t>(number);
    return true;
}

bool ParseUnits(const std::wstring& text, std::vector<uint16_t>* units)
{
    // Empty text yields no units and succeeds, which is how "u16:" alone becomes the empty string.
    units->clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(L',', start);
        std::wstring hex = text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        // An empty group rejects input such as "41,,42"; more than four digits would not fit one
        // 16-bit unit.
        if (hex.empty() || hex.size() > 4)
            return false;
        wchar_t* end = nullptr;
        unsigned long unit = std::wcstoul(hex.c_str(), &end, 16);
        if (*end != L'\0')
            return false;
        // For example, "d800,41" gives the two units 0xD800 and 0x41.
        units->push_back(static_cast<uint16_t>(unit));
        if (comma == std::wstring::npos)
            break;
        start = comma + 1;
        if (start == text.size())
            return false;   // a trailing comma
    }
    return true;
}

bool ParseArgument(const std::wstring& word, CallArgument* argument)
{
    std::wstring rest;
    if (word == L"undefined") {
        argument->kind = CallArgument::Kind::Undefined;
        return true;
    }
    if (StartsWith(word, L"s:", &rest)) {
        argument->kind = CallArgument::Kind::String;
        // Each wide character of the word becomes one code unit as it stands.
        argument->units.assign(rest.begin(), rest.end());
        return true;
    }
    if (StartsWith(word, L"u16:", &rest)) {
        argument->kind = CallArgument::Kind::String;
        // The kind is set first; on a parse failure ParseCalls rejects the word and drops this
        // argument.
        return ParseUnits(rest, &argument->units);
    }
    if (StartsWith(word, L"i:", &rest)) {
        argument->kind = CallArgument::Kind::Integer;
        return ParseInteger(rest, &argument->integer);
    }
    return false;
}

std::string PropertyText(v8::Handle<v8::Object> object, const char* name)
{
    v8::String::Utf8Value text(object->Get(v8::String::NewSymbol(name)));
    // A missing property reads as undefined, which does not convert, so it gives an empty string.
    return *text ? std::string(*text, text.length()) : std::string();
}

} // namespace

bool ParseCalls(const std::vector<std::wstring>& words, std::vector<Call>* calls, std::wstring* badWord)
{
    calls->clear();
    for (const std::wstring& word : words) {
        if (word == L"open") {
            calls->emplace_back();
            continue;
        }
        CallArgument argument;
        // An empty list means no "open" came yet, so an argument in that position is the bad word.
        if (calls->empty() || !ParseArgument(word, &argument)) {
            *badWord = word;
            return false;
        }
        calls->back().push_back(argument);
    }
    return true;
}

v8::Local<v8::Value> MakeValue(const CallArgument& argument)
{
    switch (argument.kind) {
    case CallArgument::Kind::String: {
        static const uint16_t empty = 0;
        // Gives String::New a pointer to a zero unit when the vector has no storage; with length
        // 0, nothing is read.
        const uint16_t* units = argument.units.empty() ? &empty : argument.units.data();
        return v8::String::New(units, static_cast<int>(argument.units.size()));
    }
    case CallArgument::Kind::Integer:
        return v8::Integer::New(argument.integer);
    case CallArgument::Kind::Undefined:
        break;
    }
    // The undefined cell is never freed, so this handle needs no scope hold.
    return v8::Local<v8::Value>(*v8::Undefined());
}

std::string DescribeResult(v8::Handle<v8::Value> result)
{
    // Function::Call gives an empty handle when the call threw; here an empty handle is shown as
    // undefined.
    if (result.IsEmpty() || result->IsUndefined())
        return "undefined";
    if (result->IsInt32())
        return "integer " + std::to_string(result->Int32Value());
    if (result->IsString()) {
        v8::String::Utf8Value text(result);
        // A string holding an unpaired surrogate does not convert and is reported as not
        // convertible.
        return *text ? "string " + std::string(*text, text.length()) : "string <not convertible>";
    }
    if (result->IsFunction())
        return "function";
    return "object";
}

std::string DescribeThrow(v8::Handle<v8::Value> exception)
{
    if (!exception.IsEmpty() && exception->IsObject()) {
        v8::Handle<v8::Object> error = v8::Handle<v8::Object>::Cast(exception);
        // For example, Exception::TypeError with message "bad" gives "throws TypeError: bad"; a
        // thrown integer 3 falls through to "throws integer 3".
        return "throws " + PropertyText(error, "name") + ": " + PropertyText(error, "message");
    }
    return "throws " + DescribeResult(exception);
}
