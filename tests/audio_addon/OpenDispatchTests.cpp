// open's checks and dispatch with arguments and MCI of the test's own, so that
// what is converted and what reaches MCI, byte for byte, can be seen directly.
#include "audio_addon/OpenDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A FakeArgument with isString false stands for any non-string value. A string with converts false
// makes Utf8 return a null text, the shape of a failed conversion.
struct FakeArgument {
    bool isString;
    std::string utf8;          // the text of a string
    bool converts = true;
};

FakeArgument Str(const std::string& text) { return FakeArgument{true, text}; }
FakeArgument Num() { return FakeArgument{false, ""}; }
// This is still a string, so DispatchOpen's type checks pass and only the conversion fails.
FakeArgument Unconvertible() { return FakeArgument{true, "", false}; }

class FakeArguments : public IOpenArguments {
public:
    explicit FakeArguments(std::vector<FakeArgument> values) : m_values(std::move(values)) {}

    // An index past the end reports "not a string", just as a missing argument does.
    bool IsString(int index) override
    {
        return index < static_cast<int>(m_values.size()) && m_values[index].isString;
    }
    // Every conversion request is logged in order, so tests can see which arguments DispatchOpen
    // converted. at() throws for an index past the end.
    ArgumentText Utf8(int index) override
    {
        converted.push_back(index);
        const FakeArgument& value = m_values.at(index);
        if (!value.converts)
            return ArgumentText{nullptr, 0};
        return ArgumentText{value.utf8.c_str(), static_cast<int>(value.utf8.size())};
    }

    std::vector<int> converted;

private:
    std::vector<FakeArgument> m_values;
};

struct SentCommand {
    std::string command;
    bool withReply;
    unsigned replyLength;
    bool replyWasZeroed;
};

class FakeMci : public IMciCommands {
public:
    // Send records whether the reply buffer was all zero on entry. It then copies replyText, cut
    // to replyLength - 1 bytes, and terminates it: for "500" with 260 bytes, copy returns 3 and
    // reply[3] becomes '\0'.
    uint32_t Send(const char* command, char* reply, unsigned replyLength) override
    {
        bool zeroed = true;
        // With a null reply this loop does not run, and zeroed stays true.
        for (unsigned i = 0; reply && i < replyLength; ++i)
            zeroed = zeroed && reply[i] == 0;
        sent.push_back(SentCommand{command, reply != nullptr, replyLength, zeroed});
        if (reply && replyLength > 0)
            reply[replyText.copy(reply, replyLength - 1)] = '\0';
        return errorCode;
    }

    std::string replyText;
    uint32_t errorCode = 0;
    std::vector<SentCommand> sent;
};

struct DispatchRun {
    OpenOutcome outcome;
    std::vector<int> converted;
    std::vector<SentCommand> sent;
};

// Each run gets fresh fakes, and their logs are copied out before the fakes go out of scope.
DispatchRun Dispatch(std::vector<FakeArgument> args, const std::string& replyText = "", uint32_t errorCode = 0)
{
    FakeArguments arguments(std::move(args));
    FakeMci mci;
    mci.replyText = replyText;
    mci.errorCode = errorCode;
    OpenOutcome outcome = DispatchOpen(arguments, mci);
    return DispatchRun{outcome, arguments.converted, mci.sent};
}

} // namespace

TEST(OpenDispatch, ArgumentErrorConvertsAndSendsNothing)
{
    // Each case has fewer than two arguments, or a non-string in the first or second place. These
    // are rejected before any text is converted or sent.
    const std::vector<std::vector<FakeArgument>> cases = {
        {},
        {Str("vaqAudio")},
        {Num(), Str("play"), Str("close a")},
        {Str("vaqAudio"), Num(), Str("close a")},
        {Num(), Num()},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        DispatchRun run = Dispatch(cases[i]);
        EXPECT_EQ(OpenOutcome::Kind::ArgumentError, run.outcome.kind);
        EXPECT_TRUE(run.converted.empty());
        EXPECT_TRUE(run.sent.empty());
    }
}

TEST(OpenDispatch, UndefinedSendsNothing)
{
    // A plugin that is not exactly "vaqAudio" gives Undefined. The fourth case is 10 bytes with an
    // embedded NUL, so a comparison that stopped at the NUL would wrongly match. A command that is
    // missing or not a string also gives Undefined.
    const std::vector<std::vector<FakeArgument>> cases = {
        {Str("VaqAudio"), Str("play"), Str("close a")},
        {Str("vaqAudio "), Str("play"), Str("close a")},
        {Str("vaqAudi"), Str("play"), Str("close a")},
        {Str(std::string("vaqAudio\0x", 10)), Str("play"), Str("close a")},
        {Unconvertible(), Str("play"), Str("close a")},
        {Str("vaqAudio"), Str("play")},
        {Str("vaqAudio"), Str("volumeUp"), Num()},
        {Str("vaqAudio"), Str("play"), Num(), Str("close a")},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        DispatchRun run = Dispatch(cases[i]);
        EXPECT_EQ(OpenOutcome::Kind::Undefined, run.outcome.kind);
        EXPECT_TRUE(run.sent.empty());
        // The command is converted only once it is going to MCI.
        EXPECT_EQ(std::find(run.converted.begin(), run.converted.end(), 2), run.converted.end());
    }
}

TEST(OpenDispatch, GeneralMethodSendsTheCommandUnchangedWithoutReplyBuffer)
{
    const std::string command = "open \"C:\\\xE9\x9F\xB3\xE4\xB9\x90\\a b.wav\" alias a";   // UTF-8 as given
    // Whatever code Send returns is passed through as the integer. The reply "9" is ignored for a
    // general method.
    for (uint32_t code : {0u, 261u, 263u}) {
        DispatchRun run = Dispatch({Str("vaqAudio"), Str("play"), Str(command)}, "9", code);
        ASSERT_EQ(OpenOutcome::Kind::Integer, run.outcome.kind);
        EXPECT_EQ(static_cast<int32_t>(code), run.outcome.value);
        ASSERT_EQ(1u, run.sent.size());
        EXPECT_EQ(command, run.sent[0].command);
        EXPECT_FALSE(run.sent[0].withReply);
        EXPECT_EQ(0u, run.sent[0].replyLength);
    }
}

// For volumeUp and volumeDown, the result is the leading number of the reply and Send's error code
// is discarded. In the case with code 261, "42" still gives 42.
TEST(OpenDispatch, VolumeMethodsReadTheReplyAndDropTheErrorCode)
{
    struct Case {
        const char* method;
        const char* reply;
        uint32_t errorCode;
        int32_t expected;
    } cases[] = {
        {"volumeUp", "500", 0, 500},
        {"volumeDown", "-20", 0, -20},
        {"volumeUp", "stopped", 0, 0},
        {"volumeDown", "", 0, 0},
        {"volumeUp", "42", 261, 42},   // refused, but the reply holds a number
        {"volumeDown", "", 261, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " \"" + c.reply + "\"");
        DispatchRun run = Dispatch({Str("vaqAudio"), Str(c.method), Str("status a volume")}, c.reply, c.errorCode);
        ASSERT_EQ(OpenOutcome::Kind::Integer, run.outcome.kind);
        EXPECT_EQ(c.expected, run.outcome.value);
        ASSERT_EQ(1u, run.sent.size());
        EXPECT_EQ("status a volume", run.sent[0].command);
        EXPECT_TRUE(run.sent[0].withReply);
        // Each volume call gets a 260-byte reply buffer, zeroed before Send.
        EXPECT_EQ(260u, run.sent[0].replyLength);
        EXPECT_TRUE(run.sent[0].replyWasZeroed);
    }
}

TEST(OpenDispatch, MethodNamesAreExact)
{
    // Only "volumeUp" and "volumeDown" exactly are volume methods. Each near miss here goes the
    // general way: there is no reply buffer, and the error code 7 is returned.
    for (const char* method : {"volumeup", "VolumeUp", "volumeUp ", "volume", ""}) {
        SCOPED_TRACE(method);
        DispatchRun run = Dispatch({Str("vaqAudio"), Str(method), Str("status a volume")}, "500", 7);
        ASSERT_EQ(1u, run.sent.size());
        EXPECT_FALSE(run.sent[0].withReply);
        EXPECT_EQ(7, run.outcome.value);
    }
}

TEST(OpenDispatch, UnconvertibleTextsBecomeTheFallbackText)
{
    // A command that cannot be converted is sent as the fixed fallback text instead of being
    // dropped or left empty.
    DispatchRun command = Dispatch({Str("vaqAudio"), Str("play"), Unconvertible()});
    ASSERT_EQ(1u, command.sent.size());
    EXPECT_EQ("<string conversion failed>", command.sent[0].command);

    DispatchRun volumeCommand = Dispatch({Str("vaqAudio"), Str("volumeUp"), Unconvertible()});
    ASSERT_EQ(1u, volumeCommand.sent.size());
    EXPECT_EQ("<string conversion failed>", volumeCommand.sent[0].command);
    EXPECT_TRUE(volumeCommand.sent[0].withReply);

    // An unconvertible method cannot match a volume name, so it takes the general way: error code
    // 261 is returned, and the reply "5" is unread.
    DispatchRun method = Dispatch({Str("vaqAudio"), Unconvertible(), Str("close a")}, "5", 261);
    ASSERT_EQ(1u, method.sent.size());
    EXPECT_FALSE(method.sent[0].withReply);
    EXPECT_EQ(261, method.outcome.value);
}

TEST(OpenDispatch, FourthArgumentIsNeverRead)
{
    DispatchRun run = Dispatch({Str("vaqAudio"), Str("volumeUp"), Str("status a volume"), Str("extra")}, "3");
    EXPECT_EQ(3, run.outcome.value);
    // Only arguments 0, 1 and 2 are converted, in that order; index 3 is never touched.
    EXPECT_EQ((std::vector<int>{0, 1, 2}), run.converted);
}
