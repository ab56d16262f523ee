// A minimal addon for checking the host program itself. It announces each
// registration on standard output, and its open answers with a description of
// the arguments it was given: "[s(text),i(5),u,x]" (x: a string that does not
// convert to UTF-8). Built as several files from this one source:
// PROBE_NAME names the record, PROBE_VERSION sets its version, and
// PROBE_NO_RECORD leaves the record out.
#include "platform/node/node.h"
#include "platform/node/v8.h"

#include <windows.h>

#include <string>

namespace {

v8::Handle<v8::Value> DescribeArguments(const v8::Arguments& args)
{
    v8::HandleScope scope;
    std::string text = "[";
    for (int i = 0; i < args.Length(); ++i) {
        if (i > 0)
            text += ",";
        v8::Local<v8::Value> value = args[i];
        if (value->IsString()) {
            v8::String::Utf8Value utf8(value);
            text += *utf8 ? "s(" + std::string(*utf8, utf8.length()) + ")" : "x";
        } else if (value->IsInt32()) {
            text += "i(" + std::to_string(value->Int32Value()) + ")";
        } else if (value->IsUndefined()) {
            text += "u";
        } else {
            text += "?";
        }
    }
    text += "]";
    return scope.Close(v8::String::New(text.c_str(), static_cast<int>(text.size())));
}

void RegisterProbe(v8::Handle<v8::Object> exports)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "registered\n", 11, &written, nullptr);
    exports->Set(v8::String::NewSymbol("open"), v8::FunctionTemplate::New(DescribeArguments)->GetFunction());
}

} // namespace

#ifndef PROBE_NO_RECORD
#define PROBE_RECORD_NAME(name) PROBE_RECORD_NAME_(name)
#define PROBE_RECORD_NAME_(name) name##_module
#define PROBE_TEXT(name) PROBE_TEXT_(name)
#define PROBE_TEXT_(name) #name

extern "C" {
__declspec(dllexport) node::ModuleRecord PROBE_RECORD_NAME(PROBE_NAME) = {
    PROBE_VERSION, nullptr, "ProbeAddon.cpp", RegisterProbe, PROBE_TEXT(PROBE_NAME),
};
}
#else
// Something to export, so that the library has an export table without the record.
extern "C" __declspec(dllexport) void ProbeWithoutRecord() { RegisterProbe(v8::Object::New()); }
#endif
