/*
 * Loads a native addon library, looks up its exported module record under a name taken from the
 * file name, checks the record's version and calls its registration function with the exports
 * object. Each failure returns its own AddonLoad value and writes a UTF-8 message to *message. No
 * branch frees the library.
 */
#include "platform/node/AddonLoader.h"

#include "platform/node/node.h"

#include <windows.h>

namespace {

std::string ToUtf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // The first call passes no buffer and returns the byte count needed; the second call fills the
    // string.
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                     nullptr, nullptr);
    std::string out(length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length, nullptr, nullptr);
    return out;
}

} // namespace

std::string ModuleRecordName(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // Only the last extension is removed: "a.b.node" gives "a.b_module".
    size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    return ToUtf8(name) + "_module";
}

AddonLoad LoadAddon(const std::wstring& path, v8::Handle<v8::Object> exports, std::string* message)
{
    HMODULE library = LoadLibraryW(path.c_str());
    if (!library) {
        *message = "cannot load " + ToUtf8(path) + ": error " + std::to_string(GetLastError());
        return AddonLoad::LibraryNotLoaded;
    }
    const std::string recordName = ModuleRecordName(path);
    // The export is the record itself, a piece of data, not a function, so the address is cast to
    // the record type.
    auto* record = reinterpret_cast<const node::ModuleRecord*>(GetProcAddress(library, recordName.c_str()));
    if (!record) {
        *message = ToUtf8(path) + " exports no " + recordName;
        return AddonLoad::RecordMissing;
    }
    // The version is checked before the registration field is used.
    if (record->version != node::kModuleVersion) {
        *message = ToUtf8(path) + ": module version " + std::to_string(record->version) +
                   ", this host loads only version " + std::to_string(node::kModuleVersion);
        return AddonLoad::VersionRefused;
    }
    if (!record->registerModule) {
        *message = ToUtf8(path) + ": " + recordName + " names no registration function";
        return AddonLoad::RegistrationMissing;
    }
    // Called once per LoadAddon call, so loading the same path again calls it again.
    record->registerModule(exports);
    return AddonLoad::Loaded;
}
