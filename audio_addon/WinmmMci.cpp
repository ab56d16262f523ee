#include "audio_addon/WinmmMci.h"

#include <windows.h>
#include <mmsystem.h>

uint32_t WinmmMci::Send(const char* command, char* reply, unsigned replyLength)
{
    return mciSendStringA(command, reply, replyLength, nullptr);
}
