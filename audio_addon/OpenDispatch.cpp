#include "audio_addon/OpenDispatch.h"

#include "audio_addon/ReplyNumber.h"

#include <cstring>

const char kPluginName[] = "vaqAudio";
const char kVolumeDownMethod[] = "volumeDown";
const char kVolumeUpMethod[] = "volumeUp";
const char kArgumentErrorText[] = "Argument Error";
const char kConversionFailedText[] = "<string conversion failed>";

namespace {

enum : int { kPluginArgument = 0, kMethodArgument = 1, kCommandArgument = 2 };

// MCI's replies fit a path-sized buffer.
constexpr unsigned kReplyBufferSize = 260;

ArgumentText TextOrFallback(ArgumentText text)
{
    if (!text.bytes)
        return ArgumentText{kConversionFailedText, static_cast<int>(sizeof kConversionFailedText - 1)};
    return text;
}

// Byte for byte over the whole text: a zero byte inside a JavaScript string
// does not end it, so "vaqAudio\0..." is not "vaqAudio".
bool Equals(ArgumentText text, const char* expected)
{
    size_t length = std::strlen(expected);
    return text.length >= 0 && static_cast<size_t>(text.length) == length &&
           std::memcmp(text.bytes, expected, length) == 0;
}

OpenOutcome Integer(int32_t value)
{
    return OpenOutcome{OpenOutcome::Kind::Integer, value};
}

} // namespace

OpenOutcome DispatchOpen(IOpenArguments& arguments, IMciCommands& mci)
{
    if (!arguments.IsString(kPluginArgument) || !arguments.IsString(kMethodArgument))
        return OpenOutcome{OpenOutcome::Kind::ArgumentError, 0};

    const ArgumentText plugin = TextOrFallback(arguments.Utf8(kPluginArgument));
    const ArgumentText method = TextOrFallback(arguments.Utf8(kMethodArgument));
    if (!Equals(plugin, kPluginName))
        return OpenOutcome{OpenOutcome::Kind::Undefined, 0};
    if (!arguments.IsString(kCommandArgument))
        return OpenOutcome{OpenOutcome::Kind::Undefined, 0};

    // The command is the caller's own: passed on as it is, never built or read here.
    const ArgumentText command = TextOrFallback(arguments.Utf8(kCommandArgument));
    if (Equals(method, kVolumeDownMethod) || Equals(method, kVolumeUpMethod)) {
        char reply[kReplyBufferSize];
        std::memset(reply, 0, sizeof reply);
        // What counts is the reply; MCI's error code is not looked at.
        mci.Send(command.bytes, reply, sizeof reply);
        return Integer(LeadingNumber(reply, sizeof reply));
    }
    return Integer(static_cast<int32_t>(mci.Send(command.bytes, nullptr, 0)));
}
