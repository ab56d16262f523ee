#pragma once
// MCI command strings sent to Windows multimedia, synchronously on the calling
// thread and without a callback window. The commands and replies are UTF-8 on
// this side and UTF-16 on MCI's, so that names outside the ANSI code page
// (Chinese folders and aliases) reach MCI as they were written.
#include "audio_addon/OpenDispatch.h"

class WinmmMci : public IMciCommands {
public:
    // A command that is not well-formed UTF-8 reaches MCI as the fallback text
    // "<string conversion failed>", as every other unconvertible text of open
    // does. The reply is written back as UTF-8 with its terminator; a reply whose
    // UTF-8 form does not fit is cut after its last whole character that does.
    uint32_t Send(const char* command, char* reply, unsigned replyLength) override;
};
