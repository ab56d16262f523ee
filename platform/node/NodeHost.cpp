// A small stand-in for the simulator's JavaScript host: loads one native addon
// and calls its exports.open as a script would, printing what each call gave.
//
//   node_host <addon.node> [open [argument...]]...
//
// See CallScript.h for the arguments. One line per call goes to standard output;
// load failures go to standard error. Exit codes: 0 every call was made, 1 a bad
// command line, 2 the library did not load, 3 it has no module record, 4 the
// record's version was refused, 5 the record names no registration function.
#include "platform/node/AddonLoader.h"
#include "platform/node/CallScript.h"
#include "platform/node/v8.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

void WriteLine(DWORD stream, const std::string& line)
{
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(stream), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int ExitCodeOf(AddonLoad load)
{
    switch (load) {
    case AddonLoad::Loaded: return 0;
    case AddonLoad::LibraryNotLoaded: return 2;
    case AddonLoad::RecordMissing: return 3;
    case AddonLoad::VersionRefused: return 4;
    case AddonLoad::RegistrationMissing: return 5;
    }
    return 2;
}

std::string RunCall(v8::Handle<v8::Object> exports, const Call& call)
{
    v8::HandleScope scope;
    std::vector<v8::Handle<v8::Value>> argv;
    for (const CallArgument& argument : call)
        argv.push_back(MakeValue(argument));

    v8::Local<v8::Value> open = exports->Get(v8::String::NewSymbol("open"));
    if (!open->IsFunction())
        return "throws TypeError: open is not a function";

    v8::TryCatch tryCatch;
    v8::Local<v8::Value> result = v8::Local<v8::Function>::Cast(open)->Call(
        exports, static_cast<int>(argv.size()), argv.empty() ? nullptr : argv.data());
    if (tryCatch.HasCaught())
        return DescribeThrow(tryCatch.Exception());
    return DescribeResult(result);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // A library that fails to load must give an exit code, not a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    if (argc < 2) {
        WriteLine(STD_ERROR_HANDLE, "usage: node_host <addon.node> [open [argument...]]...");
        return 1;
    }
    std::vector<Call> calls;
    std::wstring badWord;
    if (!ParseCalls(std::vector<std::wstring>(argv + 2, argv + argc), &calls, &badWord)) {
        WriteLine(STD_ERROR_HANDLE, "node_host: not a call or an argument: " + std::string(badWord.begin(), badWord.end()));
        return 1;
    }

    // The outer scope holds the exports object for as long as the addon is used.
    v8::HandleScope scope;
    v8::Local<v8::Object> exports = v8::Object::New();
    std::string message;
    AddonLoad load = LoadAddon(argv[1], exports, &message);
    if (load != AddonLoad::Loaded) {
        WriteLine(STD_ERROR_HANDLE, message);
        return ExitCodeOf(load);
    }
    for (const Call& call : calls)
        WriteLine(STD_OUTPUT_HANDLE, RunCall(exports, call));
    return 0;
}
