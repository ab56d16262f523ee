// Kestrane.node loaded by the host program and driven through exports.open,
// with Wine's real MCI behind it. Whether a call reached MCI shows in MCI's own
// state: "sysinfo all quantity open" counts the devices the host process has
// open, and the commands below open one under the alias "a".
#include "HostRun.h"

#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

using namespace hostrun;

namespace {

const wchar_t kOpenDevice[] = L"open new type waveaudio alias a";
const wchar_t kOpenDeviceCount[] = L"sysinfo all quantity open";
const char kTypeError[] = "throws TypeError: Argument Error";

// Asks the test process's own MCI, as a reference for what MCI answers.
std::string DirectReply(const char* command, MCIERROR* error = nullptr)
{
    char reply[260] = {};
    MCIERROR code = mciSendStringA(command, reply, sizeof reply, nullptr);
    if (error)
        *error = code;
    return reply;
}

const Call kCountOpenDevices = {S(L"vaqAudio"), S(L"volumeUp"), S(kOpenDeviceCount)};

// Runs each call followed by the open-device count, and expects `expected` for
// every call and a count of 0 after it: nothing reached MCI.
void ExpectEachGivesWithoutMci(const std::vector<Call>& cases, const std::string& expected)
{
    std::vector<Call> calls;
    for (const Call& call : cases) {
        calls.push_back(call);
        calls.push_back(kCountOpenDevices);
    }
    HostResult result = RunHost(KestranePath(), calls);
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(0u, result.exitCode);
    ASSERT_EQ(calls.size(), result.lines.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(expected, result.lines[2 * i]);
        EXPECT_EQ(IntegerLine(0), result.lines[2 * i + 1]);
    }
}

} // namespace

TEST(OpenEndToEnd, OpeningADeviceShowsInTheOpenDeviceCount)
{
    // The positive control for the checks below that nothing reached MCI.
    HostResult result = RunHost(KestranePath(), {kCountOpenDevices, {S(L"vaqAudio"), S(L"play"), S(kOpenDevice)},
                                                 kCountOpenDevices});
    ASSERT_EQ(0u, result.exitCode);
    EXPECT_EQ((std::vector<std::string>{IntegerLine(0), IntegerLine(0), IntegerLine(1)}), result.lines);
}

TEST(OpenEndToEnd, PluginOrMethodMissingOrNotAStringThrowsArgumentError)
{
    ExpectEachGivesWithoutMci(
        {
            {},
            {S(L"vaqAudio")},
            {I(5), S(L"play"), S(kOpenDevice)},
            {S(L"vaqAudio"), I(5), S(kOpenDevice)},
            {kUndefined, S(L"play"), S(kOpenDevice)},
            {S(L"vaqAudio"), kUndefined, S(kOpenDevice)},
            {I(5), S(L"volumeUp"), S(kOpenDevice)},
        },
        kTypeError);
}

TEST(OpenEndToEnd, AnotherPluginGivesUndefined)
{
    ExpectEachGivesWithoutMci(
        {
            {S(L"VaqAudio"), S(L"play"), S(kOpenDevice)},
            {S(L"vaqaudio"), S(L"play"), S(kOpenDevice)},
            {S(L"VAQAUDIO"), S(L"volumeUp"), S(kOpenDevice)},
            {S(L"vaqAudio "), S(L"play"), S(kOpenDevice)},
            {S(L""), S(L"play"), S(kOpenDevice)},
            // "vaqAudio" followed by a zero unit and "x": the whole string counts.
            {U16(L"76,61,71,41,75,64,69,6F,0,78"), S(L"play"), S(kOpenDevice)},
            // A plugin that cannot be converted compares as the fallback text.
            {U16(L"D800"), S(L"play"), S(kOpenDevice)},
        },
        "undefined");
}

TEST(OpenEndToEnd, CommandMissingOrNotAStringGivesUndefined)
{
    ExpectEachGivesWithoutMci(
        {
            {S(L"vaqAudio"), S(L"play")},
            {S(L"vaqAudio"), S(L"play"), I(5)},
            {S(L"vaqAudio"), S(L"play"), kUndefined},
            {S(L"vaqAudio"), S(L"volumeUp")},
            {S(L"vaqAudio"), S(L"volumeDown"), I(7)},
            // The fourth argument never stands in for the command.
            {S(L"vaqAudio"), S(L"play"), kUndefined, S(kOpenDevice)},
        },
        "undefined");
}

TEST(OpenEndToEnd, GeneralMethodReturnsMciErrorCode)
{
    HostResult result = RunHost(KestranePath(), {
        {S(L"vaqAudio"), S(L"play"), S(kOpenDevice)},
        {S(L"vaqAudio"), S(L"stop"), S(L"frobnicate a")},
        {S(L"vaqAudio"), S(L"anything"), S(L"close a")},
        {S(L"vaqAudio"), S(L"play"), S(L"close a")},
        {S(L"vaqAudio"), S(L"play"), S(L"")},
        // Answered only into a reply buffer, and the general method gives none.
        {S(L"vaqAudio"), S(L"play"), S(L"sysinfo all quantity")},
        // The method names are exact: these are general methods too.
        {S(L"vaqAudio"), S(L"volumeup"), S(L"sysinfo all quantity")},
        {S(L"vaqAudio"), S(L"VolumeDown"), S(L"sysinfo all quantity")},
    });
    ASSERT_EQ(0u, result.exitCode);
    EXPECT_EQ((std::vector<std::string>{
                  IntegerLine(0),
                  IntegerLine(MCIERR_UNRECOGNIZED_COMMAND),   // 261
                  IntegerLine(0),
                  IntegerLine(MCIERR_INVALID_DEVICE_NAME),    // already closed
                  IntegerLine(MCIERR_MISSING_COMMAND_STRING),
                  IntegerLine(MCIERR_PARAM_OVERFLOW),
                  IntegerLine(MCIERR_PARAM_OVERFLOW),
                  IntegerLine(MCIERR_PARAM_OVERFLOW),
              }),
              result.lines);
}

TEST(OpenEndToEnd, VolumeMethodsReturnTheLeadingNumberOfMciReply)
{
    const std::string driverCount = DirectReply("sysinfo all quantity");
    ASSERT_FALSE(driverCount.empty());
    ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(driverCount[0]))) << driverCount;
    const std::string firstDriver = DirectReply("sysinfo all name 1");
    ASSERT_TRUE(std::isalpha(static_cast<unsigned char>(firstDriver[0]))) << firstDriver;

    HostResult result = RunHost(KestranePath(), {
        {S(L"vaqAudio"), S(L"volumeUp"), S(L"sysinfo all quantity")},
        {S(L"vaqAudio"), S(L"volumeDown"), S(L"sysinfo all quantity")},
        {S(L"vaqAudio"), S(L"volumeUp"), S(L"sysinfo all name 1")},     // a name
        {S(L"vaqAudio"), S(L"volumeDown"), S(L"open new type waveaudio alias v")},
        {S(L"vaqAudio"), S(L"volumeUp"), S(kOpenDeviceCount)},
        {S(L"vaqAudio"), S(L"volumeUp"), S(L"close v")},                // empty reply
        {S(L"vaqAudio"), S(L"volumeDown"), S(L"frobnicate v")},         // refused, reply left empty
        {S(L"vaqAudio"), S(L"volumeUp"), S(kOpenDeviceCount)},
    });
    ASSERT_EQ(0u, result.exitCode);
    EXPECT_EQ((std::vector<std::string>{
                  IntegerLine(std::atol(driverCount.c_str())),
                  IntegerLine(std::atol(driverCount.c_str())),
                  IntegerLine(0),
                  IntegerLine(1),   // the reply of an open is the new device's number
                  IntegerLine(1),
                  IntegerLine(0),
                  IntegerLine(0),
                  IntegerLine(0),
              }),
              result.lines);
}

TEST(OpenEndToEnd, FourthArgumentChangesNothing)
{
    const std::vector<Call> threeArguments = {
        {S(L"vaqAudio"), S(L"volumeUp"), S(L"sysinfo all quantity")},
        {S(L"vaqAudio"), S(L"play"), S(L"frobnicate a")},
        {S(L"other"), S(L"play"), S(L"frobnicate a")},
        {I(1), S(L"play"), S(L"frobnicate a")},
    };
    const std::vector<std::wstring> fourths = {S(L"extra"), I(9), kUndefined};
    // These calls leave MCI as it was, so all of them can share one host process.
    std::vector<Call> calls = threeArguments;
    for (const std::wstring& fourth : fourths) {
        for (Call call : threeArguments) {
            call.push_back(fourth);
            calls.push_back(call);
        }
    }
    HostResult result = RunHost(KestranePath(), calls);
    ASSERT_EQ(0u, result.exitCode);
    ASSERT_EQ(calls.size(), result.lines.size());
    for (size_t i = threeArguments.size(); i < calls.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        EXPECT_EQ(result.lines[i % threeArguments.size()], result.lines[i]);
    }
    EXPECT_EQ(IntegerLine(MCIERR_UNRECOGNIZED_COMMAND), result.lines[1]);
    EXPECT_EQ("undefined", result.lines[2]);
    EXPECT_EQ(kTypeError, result.lines[3]);
}

TEST(OpenEndToEnd, UnconvertibleCommandReachesMciAsTheFallbackText)
{
    HostResult result = RunHost(KestranePath(), {
        {S(L"vaqAudio"), S(L"play"), U16(L"D800")},
        {S(L"vaqAudio"), S(L"play"), S(L"<string conversion failed>")},
        {S(L"vaqAudio"), S(L"play"), U16(L"6F,70,65,6E,20,DC00")},
        // An unconvertible method is no volume method: the general way is taken.
        {S(L"vaqAudio"), U16(L"D800"), S(L"sysinfo all quantity")},
    });
    ASSERT_EQ(0u, result.exitCode);
    // MCI's answer to the fallback text, not to an empty or a lossy command
    // ("?" or U+FFFD give other codes).
    EXPECT_EQ((std::vector<std::string>{
                  IntegerLine(MCIERR_UNRECOGNIZED_COMMAND),
                  IntegerLine(MCIERR_UNRECOGNIZED_COMMAND),
                  IntegerLine(MCIERR_UNRECOGNIZED_COMMAND),
                  IntegerLine(MCIERR_PARAM_OVERFLOW),
              }),
              result.lines);
    MCIERROR lossy = 0;
    DirectReply("?", &lossy);
    EXPECT_NE(static_cast<MCIERROR>(MCIERR_UNRECOGNIZED_COMMAND), lossy);
}
