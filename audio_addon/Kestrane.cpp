// Kestrane, the simulator's audio addon: the module record that the JavaScript
// host looks for, the registration of exports.open, and open's connection to
// the engine's values and to Windows multimedia.
#include "audio_addon/OpenDispatch.h"
#include "audio_addon/WinmmMci.h"
#include "platform/node/node.h"
#include "platform/node/v8.h"

#include <memory>
#include <vector>

namespace {

// The arguments of one call of open, converted on request. The converted texts
// are kept until the handler returns.
class EngineArguments : public IOpenArguments {
public:
    explicit EngineArguments(const v8::Arguments& args) : m_args(args) {}

    bool IsString(int index) override { return m_args[index]->IsString(); }

    ArgumentText Utf8(int index) override
    {
        m_texts.push_back(std::make_unique<v8::String::Utf8Value>(m_args[index]));
        const v8::String::Utf8Value& text = *m_texts.back();
        return ArgumentText{*text, text.length()};
    }

private:
    const v8::Arguments& m_args;
    std::vector<std::unique_ptr<v8::String::Utf8Value>> m_texts;
};

} // namespace

v8::Handle<v8::Value> HandleOpen(const v8::Arguments& args)
{
    v8::HandleScope scope;
    EngineArguments arguments(args);
    WinmmMci mci;
    const OpenOutcome outcome = DispatchOpen(arguments, mci);
    switch (outcome.kind) {
    case OpenOutcome::Kind::ArgumentError:
        return v8::ThrowException(v8::Exception::TypeError(v8::String::New(kArgumentErrorText, -1)));
    case OpenOutcome::Kind::Integer:
        return scope.Close(v8::Integer::New(outcome.value));
    case OpenOutcome::Kind::Undefined:
        break;
    }
    return scope.Close(v8::Undefined());
}

// Runs inside the host's own handle scope, which keeps the function and its name.
void RegisterModule(v8::Handle<v8::Object> exports)
{
    v8::Local<v8::FunctionTemplate> openTemplate =
        v8::FunctionTemplate::New(HandleOpen, v8::Handle<v8::Value>(), v8::Handle<v8::Signature>());
    v8::Local<v8::Function> open = openTemplate->GetFunction();
    exports->Set(v8::String::NewSymbol("open", -1), open, v8::None);
}

// The addon's only export. The file name is this source file's path as the
// addon's build names it.
extern "C" {
__declspec(dllexport) node::ModuleRecord Kestrane_module = {
    node::kModuleVersion,
    nullptr,
    "..\\Kestrane.cpp",
    RegisterModule,
    "Kestrane",
};
}
