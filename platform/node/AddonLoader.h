#pragma once
// Loading a native addon the way the host does: the library by its path, its
// record by the file's name, the record's module version checked, and the
// registration function called once with the exports object. The library stays
// loaded for the rest of the process: addons have no unload step.
#include "platform/node/v8.h"

#include <string>

enum class AddonLoad {
    Loaded,
    LibraryNotLoaded,     // LoadLibrary failed
    RecordMissing,        // no export named <name>_module
    VersionRefused,       // the record's version is not the host's
    RegistrationMissing,  // the record names no registration function
};

// `exports` must be held by a handle scope that stays open while the addon is
// used. On failure *message says what went wrong (UTF-8, one line).
AddonLoad LoadAddon(const std::wstring& path, v8::Handle<v8::Object> exports, std::string* message);

// The record's export name for an addon file: its name without folder and
// extension, then "_module" ("x\\Kestrane.node" gives "Kestrane_module").
std::string ModuleRecordName(const std::wstring& path);
