#pragma once
// What exports.open does with its arguments, apart from the engine and from
// Windows: the argument checks, the choice between the volume methods and the
// general one, and the MCI call. Kestrane.cpp connects it to both.
#include <cstdint>

extern const char kPluginName[];          // "vaqAudio"
extern const char kVolumeDownMethod[];    // "volumeDown"
extern const char kVolumeUpMethod[];      // "volumeUp"
extern const char kArgumentErrorText[];   // "Argument Error"
extern const char kConversionFailedText[];  // "<string conversion failed>"

// The UTF-8 form of an argument; `bytes` is null when the string could not be
// converted.
struct ArgumentText {
    const char* bytes;
    int length;
};

// The call's arguments as the engine offers them. An index the call did not
// supply reads as undefined, which is not a string.
class IOpenArguments {
public:
    virtual ~IOpenArguments() = default;
    virtual bool IsString(int index) = 0;
    // Asked only of strings; the text stays valid until the call returns.
    virtual ArgumentText Utf8(int index) = 0;
};

// MCI command strings: `reply` may be null with `replyLength` 0. Returns MCI's
// error code, 0 on success.
class IMciCommands {
public:
    virtual ~IMciCommands() = default;
    virtual uint32_t Send(const char* command, char* reply, unsigned replyLength) = 0;
};

struct OpenOutcome {
    enum class Kind { ArgumentError, Undefined, Integer };
    Kind kind;
    int32_t value;   // Kind::Integer
};

// exports.open(plugin, method, command): a TypeError for a plugin or method that
// is not a string; undefined for another plugin or a command that is not a
// string; else the number read from MCI's reply ("volumeDown", "volumeUp") or
// MCI's error code (any other method).
OpenOutcome DispatchOpen(IOpenArguments& arguments, IMciCommands& mci);
