#pragma once
// MCI command strings sent to Windows multimedia, synchronously on the calling
// thread and without a callback window.
#include "audio_addon/OpenDispatch.h"

class WinmmMci : public IMciCommands {
public:
    uint32_t Send(const char* command, char* reply, unsigned replyLength) override;
};
