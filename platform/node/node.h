#pragma once
// What the host looks for in a native addon: one exported record, named after
// the module with "_module" appended, that says which module version the addon
// was built for and which function fills in its exports.
#include "platform/node/v8.h"

#include <cstdint>

namespace node {

// The module version of the host's line; the host loads no other.
constexpr int32_t kModuleVersion = 11;

typedef void (*RegisterFunction)(v8::Handle<v8::Object> exports);

// Field order and widths are the host's binary contract with every addon.
struct ModuleRecord {
    int32_t version;
    void* libraryHandle;
    const char* fileName;
    RegisterFunction registerModule;
    const char* moduleName;
};

} // namespace node
