#include "audio_addon/WinmmMci.h"

#include <windows.h>
#include <mmsystem.h>

#include <string>
#include <vector>

namespace {

// False for bytes that are not well-formed UTF-8 (stray continuation bytes, cut
// or overlong sequences, encoded surrogates), which a plain conversion would
// turn into U+FFFD and so into another command.
bool Utf8ToUtf16(const char* text, std::wstring* wide)
{
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (units <= 0)
        return false;
    wide->assign(static_cast<size_t>(units), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, &(*wide)[0], units) != units)
        return false;
    wide->pop_back();   // the terminator, which c_str() supplies
    return true;
}

std::wstring CommandForMci(const char* command)
{
    std::wstring wide;
    if (Utf8ToUtf16(command, &wide))
        return wide;
    // ASCII: the same text in both forms.
    const std::string fallback = kConversionFailedText;
    return std::wstring(fallback.begin(), fallback.end());
}

bool IsUtf8Continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The reply's UTF-8 form, terminated, in `length` bytes at most.
void WriteUtf8Reply(const wchar_t* wide, char* reply, unsigned length)
{
    std::string utf8;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (bytes > 1) {
        utf8.assign(static_cast<size_t>(bytes), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], bytes, nullptr, nullptr);
        utf8.pop_back();
    }
    if (utf8.size() >= length) {
        size_t cut = length - 1;
        while (cut > 0 && IsUtf8Continuation(utf8[cut]))
            --cut;
        utf8.resize(cut);
    }
    utf8.copy(reply, utf8.size());
    reply[utf8.size()] = '\0';
}

} // namespace

uint32_t WinmmMci::Send(const char* command, char* reply, unsigned replyLength)
{
    const std::wstring wideCommand = CommandForMci(command);
    if (reply == nullptr || replyLength == 0)
        return mciSendStringW(wideCommand.c_str(), nullptr, 0, nullptr);

    // MCI counts the reply buffer in characters: as many as the caller has bytes,
    // so an ASCII reply that fits the caller's buffer fits this one and a longer
    // one overflows both alike.
    std::vector<wchar_t> wideReply(replyLength, L'\0');
    const MCIERROR error = mciSendStringW(wideCommand.c_str(), wideReply.data(), replyLength, nullptr);
    wideReply.back() = L'\0';
    WriteUtf8Reply(wideReply.data(), reply, replyLength);
    return error;
}
