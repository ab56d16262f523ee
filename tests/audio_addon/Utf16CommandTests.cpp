// Commands that name things outside ASCII (a Chinese alias, a sound file in a
// Chinese folder) through Kestrane and Wine's real MCI. What counts is that MCI
// sees the names as they were written: each command must give what the same
// command gives when this test sends it to MCI as UTF-16 itself.
#include "HostRun.h"
#include "TempDir.h"
#include "audio_addon/ReplyNumber.h"
#include "audio_addon/WinmmMci.h"

#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace hostrun;

namespace {

const wchar_t kVolumeUp[] = L"volumeUp";
const wchar_t kVolumeDown[] = L"volumeDown";

// A mono 8-bit PCM wave file of `samples` samples at `samplesPerSec`.
std::string PcmWave(unsigned samplesPerSec, unsigned samples)
{
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string format = le16(WAVE_FORMAT_PCM) + le16(1) + le32(samplesPerSec) + le32(samplesPerSec) + le16(1) +
                         le16(8);
    std::string data(samples, '\x80');
    std::string body = "WAVE" + std::string("fmt ") + le32(static_cast<uint32_t>(format.size())) + format + "data" +
                       le32(static_cast<uint32_t>(data.size())) + data;
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

struct Command {
    const wchar_t* method;
    std::wstring text;
};

bool IsVolumeMethod(const wchar_t* method)
{
    return std::wcscmp(method, kVolumeUp) == 0 || std::wcscmp(method, kVolumeDown) == 0;
}

// What open reports for a command when MCI gets it as UTF-16 from this process:
// the reply's leading number for the volume methods, MCI's error code for the
// others. Only the reply's ASCII beginning can hold that number.
std::string DirectOutcome(const Command& command)
{
    if (!IsVolumeMethod(command.method))
        return IntegerLine(static_cast<long>(mciSendStringW(command.text.c_str(), nullptr, 0, nullptr)));
    wchar_t reply[260] = {};
    mciSendStringW(command.text.c_str(), reply, 260, nullptr);
    std::string ascii;
    for (const wchar_t* c = reply; *c != L'\0' && *c < 0x80; ++c)
        ascii.push_back(static_cast<char>(*c));
    return IntegerLine(LeadingNumber(ascii.c_str(), ascii.size() + 1));
}

std::wstring DirectReply(const wchar_t* command)
{
    wchar_t reply[260] = {};
    mciSendStringW(command, reply, 260, nullptr);
    return reply;
}

class Utf16Commands : public ::testing::Test {
protected:
    // Whatever a test opened in this process's MCI goes with it.
    void TearDown() override { mciSendStringW(L"close all", nullptr, 0, nullptr); }

    testsupport::TempDir m_dir{L"kestrane"};
};

TEST_F(Utf16Commands, ThroughTheHostEachCommandGivesWhatItsUtf16FormGives)
{
    // A real sound file in a folder "音效": 2000 samples at 8000 per second.
    testsupport::MakeFolders(m_dir / L"音效");
    const std::wstring sound = m_dir / L"音效\\提示音.wav";
    ASSERT_TRUE(testsupport::WriteFileBytes(sound, PcmWave(8000, 2000)));

    const std::vector<Command> commands = {
        {L"play", L"open new type waveaudio alias 声音"},
        {kVolumeUp, L"sysinfo all quantity open"},
        {kVolumeUp, L"sysinfo all name 1 open"},
        {L"play", L"close 声音"},
        {L"play", L"open \"" + sound + L"\" type waveaudio alias 提示"},
        {kVolumeUp, L"status 提示 length"},
        {kVolumeDown, L"status 提示 samplespersec"},
        {L"play", L"close 提示"},
        // ASCII commands, as they always were.
        {L"play", L"open new type waveaudio alias a"},
        {kVolumeUp, L"sysinfo all quantity open"},
        {L"play", L"frobnicate a"},
        {L"play", L"close a"},
        {kVolumeDown, L"sysinfo all quantity open"},
    };
    std::vector<Call> calls;
    for (const Command& command : commands)
        calls.push_back({S(L"vaqAudio"), S(command.method), S(command.text)});
    HostResult result = RunHost(KestranePath(), calls);
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(0u, result.exitCode);
    ASSERT_EQ(commands.size(), result.lines.size()) << ::testing::PrintToString(result.lines);

    std::vector<std::string> direct;
    for (const Command& command : commands)
        direct.push_back(DirectOutcome(command));
    // The reference itself: the file was found and read, the commands did their work.
    EXPECT_EQ((std::vector<std::string>{IntegerLine(0), IntegerLine(1), IntegerLine(0), IntegerLine(0),
                                        IntegerLine(0), IntegerLine(250), IntegerLine(8000), IntegerLine(0),
                                        IntegerLine(0), IntegerLine(1), IntegerLine(MCIERR_UNRECOGNIZED_COMMAND),
                                        IntegerLine(0), IntegerLine(0)}),
              direct);
    for (size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(::testing::PrintToString(commands[i].text));
        EXPECT_EQ(direct[i], result.lines[i]);
    }
}

TEST_F(Utf16Commands, AChineseAliasReachesMciAsWrittenAndComesBackAsUtf8)
{
    WinmmMci mci;
    ASSERT_EQ(0u, mci.Send(u8"open new type waveaudio alias 声音", nullptr, 0));
    EXPECT_EQ(L"声音", DirectReply(L"sysinfo all name 1 open"));
    EXPECT_EQ(L"true", DirectReply(L"status 声音 ready"));

    char reply[260];
    std::memset(reply, 'x', sizeof reply);
    EXPECT_EQ(0u, mci.Send(u8"sysinfo all name 1 open", reply, sizeof reply));
    EXPECT_STREQ(u8"声音", reply);
    EXPECT_EQ(0u, mci.Send(u8"close 声音", nullptr, 0));
    EXPECT_EQ(L"0", DirectReply(L"sysinfo all quantity open"));
}

TEST_F(Utf16Commands, AReplyTooLongAsUtf8IsCutAfterItsLastWholeCharacter)
{
    // 100 characters fit MCI's reply of 260 characters, but their 300 UTF-8
    // bytes do not fit 260 bytes: 86 whole characters and the terminator do.
    std::string alias;
    for (int i = 0; i < 100; ++i)
        alias += u8"音";
    WinmmMci mci;
    ASSERT_EQ(0u, mci.Send(("open new type waveaudio alias " + alias).c_str(), nullptr, 0));
    char reply[260];
    std::memset(reply, 'x', sizeof reply);
    mci.Send(u8"sysinfo all name 1 open", reply, sizeof reply);
    EXPECT_EQ(alias.substr(0, 86 * 3), std::string(reply));

}

TEST_F(Utf16Commands, AsciiCommandsGiveWhatTheAnsiFunctionGives)
{
    // The ANSI function reads ASCII as it is, so it shows what these commands
    // gave before: the same code and the same reply, whatever the buffer's length.
    ASSERT_EQ(0u, mciSendStringA("open new type waveaudio alias a", nullptr, 0, nullptr));
    const char* const commands[] = {
        "sysinfo all quantity", "sysinfo all name 1", "sysinfo all quantity open", "sysinfo all name 1 open",
        "status a ready", "status a time format", "frobnicate a", "", "close nothing",
    };
    WinmmMci mci;
    for (const char* command : commands) {
        for (unsigned length : {0u, 1u, 2u, 3u, 6u, 260u}) {
            SCOPED_TRACE(std::string(command) + ", " + std::to_string(length) + " bytes");
            std::vector<char> ansi(length + 1, '\0');
            std::vector<char> ours(length + 1, '\0');
            const MCIERROR ansiError = mciSendStringA(command, length ? ansi.data() : nullptr, length, nullptr);
            EXPECT_EQ(static_cast<uint32_t>(ansiError), mci.Send(command, length ? ours.data() : nullptr, length));
            EXPECT_STREQ(ansi.data(), ours.data());
        }
    }
}

TEST_F(Utf16Commands, AnIllFormedUtf8CommandReachesMciAsTheFallbackText)
{
    const MCIERROR fallbackError = mciSendStringW(L"<string conversion failed>", nullptr, 0, nullptr);
    ASSERT_EQ(static_cast<MCIERROR>(MCIERR_UNRECOGNIZED_COMMAND), fallbackError);
    const char* const commands[] = {
        "open new type waveaudio alias b\xFF",              // never a UTF-8 byte
        "open new type waveaudio alias b\x80",              // a stray continuation byte
        "open new type waveaudio alias b\xE5\xA3",          // a character cut short
        "open new type waveaudio alias b\xC0\xAF",          // an overlong "/"
        "open new type waveaudio alias b\xED\xA0\x80",      // an encoded surrogate
    };
    WinmmMci mci;
    for (const char* command : commands) {
        SCOPED_TRACE(::testing::PrintToString(std::string(command)));
        char reply[260] = {};
        EXPECT_EQ(static_cast<uint32_t>(fallbackError), mci.Send(command, reply, sizeof reply));
        EXPECT_STREQ("", reply);
        EXPECT_EQ(static_cast<uint32_t>(fallbackError), mci.Send(command, nullptr, 0));
        EXPECT_EQ(L"0", DirectReply(L"sysinfo all quantity open")) << "nothing was opened";
    }
}

} // namespace
