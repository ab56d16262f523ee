// The runtime stand-in's plain objects: command line, strings, script values,
// requests, responses and streams.
#include "platform/cef/CefCommandLine.h"
#include "platform/cef/CefRequest.h"
#include "platform/cef/CefV8.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// One case: the command line, the switch asked for, whether HasSwitch finds it, and what
// GetSwitchValue gives, "" when absent or without a value.
struct SwitchCase {
    const wchar_t* commandLine;
    const wchar_t* name;
    bool present;
    const wchar_t* value;
};

TEST(CefCommandLine, SwitchSyntax)
{
    // The value runs from the first '=', the last repeat wins, quotes around a whole switch or its
    // value are removed, names are case-sensitive, only a double hyphen starts a switch, and "--"
    // ends switches.
    const SwitchCase cases[] = {
        {L"prog --flag", L"flag", true, L""},
        {L"prog --name=value", L"name", true, L"value"},
        {L"prog --name=", L"name", true, L""},
        {L"prog --name=a=b", L"name", true, L"a=b"},
        {L"prog --name=first --name=second", L"name", true, L"second"},
        {L"prog \"--cache-path=C:\\My Cache\"", L"cache-path", true, L"C:\\My Cache"},
        {L"prog --cache-path=\"C:\\My Cache\"", L"cache-path", true, L"C:\\My Cache"},
        {L"\"C:\\Program Files\\Lumidor\\Lumidor.exe\" --locale=zh-CN", L"locale", true, L"zh-CN"},
        {L"prog --Name=x", L"name", false, L""},           // names keep their letter case
        {L"prog -name=x", L"name", false, L""},            // one hyphen is no switch
        {L"prog /name", L"name", false, L""},
        {L"prog -- --name=x", L"name", false, L""},        // after "--" only arguments
        {L"--name=x", L"name", false, L""},                // the first word is the program
        {L"", L"name", false, L""},
        {L"prog --", L"", false, L""},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "command line: " << CefString(c.commandLine).ToString());
        // A fresh command line per case, so no switch carries over from the case before.
        CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
        commandLine->InitFromString(c.commandLine);
        EXPECT_EQ(commandLine->HasSwitch(c.name), c.present);
        EXPECT_EQ(commandLine->GetSwitchValue(c.name).ToWString(), c.value);
    }
}

// The program loses its quotes; arguments are the non-switch words in order, a quoted one staying
// whole, and after "--" even switch-like words are arguments, so --s=1 is absent.
TEST(CefCommandLine, ProgramArgumentsAndReinitialisation)
{
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    commandLine->InitFromString(L"\"C:\\a b\\x.exe\" one --s=1 \"two words\" -- --three");
    EXPECT_EQ(commandLine->GetProgram().ToWString(), L"C:\\a b\\x.exe");
    std::vector<CefString> arguments;
    commandLine->GetArguments(arguments);
    ASSERT_EQ(arguments.size(), 3u);
    EXPECT_EQ(arguments[0].ToWString(), L"one");
    EXPECT_EQ(arguments[1].ToWString(), L"two words");
    EXPECT_EQ(arguments[2].ToWString(), L"--three");

    // A second InitFromString replaces program and switches alike.
    commandLine->InitFromString(L"y.exe");
    EXPECT_FALSE(commandLine->HasSwitches()) << "a new command line replaces the old one whole";
    EXPECT_EQ(commandLine->GetProgram().ToWString(), L"y.exe");
}

// Converting UTF-8 in and out gives the same bytes back; a default CefString is empty.
TEST(CefString, Utf8BothWays)
{
    const std::string utf8 = "\xE7\x99\xBB\xE5\xBD\x95 ok";   // 登录 ok
    CefString text(utf8);
    EXPECT_EQ(text.ToWString(), L"\x767B\x5F55 ok");
    EXPECT_EQ(text.ToString(), utf8);
    EXPECT_TRUE(CefString().empty());
}

// Every number is a double, and an integral double such as 2.0 also counts as int. GetIntValue
// truncates toward zero (1.5 gives 1, -1.5 gives -1) and clamps 3e9 to INT_MAX; true gives 1,
// while the string "10" is not parsed and gives 0.
TEST(CefV8Value, NumberKindsAsTheScriptEngineSeesThem)
{
    struct Case {
        CefRefPtr<CefV8Value> value;
        bool isInt;
        bool isDouble;
        int intValue;
    } cases[] = {
        {CefV8Value::CreateInt(5), true, true, 5},
        {CefV8Value::CreateInt(-7), true, true, -7},
        {CefV8Value::CreateDouble(2.0), true, true, 2},
        {CefV8Value::CreateDouble(1.5), false, true, 1},
        {CefV8Value::CreateDouble(-1.5), false, true, -1},
        {CefV8Value::CreateDouble(3e9), false, true, INT_MAX},
        {CefV8Value::CreateString(L"10"), false, false, 0},
        {CefV8Value::CreateBool(true), false, false, 1},
        {CefV8Value::CreateNull(), false, false, 0},
        {CefV8Value::CreateUndefined(), false, false, 0},
    };
    // The size ratio counts the ten cases.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].value->IsInt(), cases[i].isInt);
        EXPECT_EQ(cases[i].value->IsDouble(), cases[i].isDouble);
        EXPECT_EQ(cases[i].value->GetIntValue(), cases[i].intValue);
    }
    EXPECT_TRUE(CefV8Value::CreateInt(1)->GetStringValue().empty()) << "numbers are no strings";
    EXPECT_EQ(CefV8Value::CreateString(L"x")->GetStringValue().ToWString(), L"x");
}

// GetKeys lists keys in insertion order; replacing "a" keeps its first place, DONTENUM hides
// "hidden" from the keys but not from HasValue, and READONLY makes a later set fail, keeping 3.
TEST(CefV8Value, ObjectPropertiesKeepTheirOrderAndAttributes)
{
    CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr);
    for (const wchar_t* key : {L"b", L"a", L"c"})
        EXPECT_TRUE(object->SetValue(key, CefV8Value::CreateString(key), V8_PROPERTY_ATTRIBUTE_NONE));
    EXPECT_TRUE(object->SetValue(L"a", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_NONE)) << "replaced in place";
    EXPECT_TRUE(object->SetValue(L"hidden", CefV8Value::CreateInt(2), V8_PROPERTY_ATTRIBUTE_DONTENUM));
    EXPECT_TRUE(object->SetValue(L"fixed", CefV8Value::CreateInt(3), V8_PROPERTY_ATTRIBUTE_READONLY));
    EXPECT_FALSE(object->SetValue(L"fixed", CefV8Value::CreateInt(4), V8_PROPERTY_ATTRIBUTE_NONE));

    std::vector<CefString> keys;
    ASSERT_TRUE(object->GetKeys(keys));
    std::wstring order;
    for (const CefString& key : keys)
        order += key.ToWString() + L",";
    EXPECT_EQ(order, L"b,a,c,fixed,");
    EXPECT_TRUE(object->GetValue(L"a")->IsInt());
    EXPECT_EQ(object->GetValue(L"fixed")->GetIntValue(), 3);
    EXPECT_TRUE(object->HasValue(L"hidden"));
    EXPECT_EQ(object->GetValue(L"missing").get(), nullptr);
    // A string is no object, so setting a property on it fails.
    EXPECT_FALSE(CefV8Value::CreateString(L"s")->SetValue(L"k", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_NONE));
}

// Records each call's name; "declined" returns false, others echo the first argument and leave
// retval untouched when there is none.
class EchoHandler : public CefRefCounted<CefV8Handler> {
public:
    bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                 CefRefPtr<CefV8Value>& retval, CefString& exception) override
    {
        calls.push_back(name.ToWString());
        if (name == CefString(L"declined"))
            return false;
        if (!arguments.empty())
            retval = arguments[0];
        return true;
    }
    std::vector<std::wstring> calls;
};

// The count is the test's own reference plus one per function: 3, back to 1 once both functions
// go.
TEST(CefV8Value, FunctionsCallTheirHandlerAndKeepItAlive)
{
    CefRefPtr<EchoHandler> handler = new EchoHandler();
    CefRefPtr<CefV8Value> echo = CefV8Value::CreateFunction(L"echo", handler.get());
    CefRefPtr<CefV8Value> declined = CefV8Value::CreateFunction(L"declined", handler.get());
    EXPECT_EQ(handler->GetRefCt(), 3) << "each function holds the handler";
    EXPECT_TRUE(echo->IsFunction());
    EXPECT_TRUE(echo->IsObject());

    CefRefPtr<CefV8Value> result;
    CefString exception;
    ASSERT_TRUE(echo->ExecuteFunction(nullptr, {CefV8Value::CreateString(L"hi")}, result, exception));
    EXPECT_EQ(result->GetStringValue().ToWString(), L"hi");
    ASSERT_TRUE(echo->ExecuteFunction(nullptr, {}, result, exception));
    // result still held "hi" from the call before, so ExecuteFunction itself clears it; null
    // stands for undefined.
    EXPECT_EQ(result.get(), nullptr) << "no result: undefined";
    EXPECT_FALSE(declined->ExecuteFunction(nullptr, {CefV8Value::CreateInt(1)}, result, exception));
    EXPECT_EQ(result.get(), nullptr);
    EXPECT_EQ(handler->calls, (std::vector<std::wstring>{L"echo", L"echo", L"declined"}));

    echo = nullptr;
    declined = nullptr;
    EXPECT_EQ(handler->GetRefCt(), 1);
}

// A new request defaults to GET without post data. HeaderMap orders names, Accept before X-B, and
// keeps repeated names in insertion order.
TEST(CefRequest, HeaderMapOrdersNamesAndKeepsRepeats)
{
    CefRefPtr<CefRequest> request = CefRequest::CreateRequest();
    EXPECT_EQ(request->GetMethod().ToWString(), L"GET");
    EXPECT_EQ(request->GetPostData().get(), nullptr);
    CefRequest::HeaderMap headers;
    headers.insert({L"X-B", L"1"});
    headers.insert({L"Accept", L"a"});
    headers.insert({L"X-B", L"2"});
    request->SetHeaderMap(headers);
    CefRequest::HeaderMap back;
    request->GetHeaderMap(back);
    std::wstring order;
    for (const auto& h : back)
        order += h.first.ToWString() + L"=" + h.second.ToWString() + L";";
    EXPECT_EQ(order, L"Accept=a;X-B=1;X-B=2;");
}

// The bytes element keeps all 4 bytes despite the embedded NUL; an element with nothing set is
// PDE_TYPE_EMPTY yet still accepted, while null is refused.
TEST(CefPostData, ElementsOfEachType)
{
    CefRefPtr<CefPostData> data = CefPostData::CreatePostData();
    CefRefPtr<CefPostDataElement> bytes = CefPostDataElement::CreatePostDataElement();
    bytes->SetToBytes(4, "a\0=b");
    CefRefPtr<CefPostDataElement> file = CefPostDataElement::CreatePostDataElement();
    file->SetToFile(L"C:\\upload.bin");
    CefRefPtr<CefPostDataElement> empty = CefPostDataElement::CreatePostDataElement();
    EXPECT_TRUE(data->AddElement(bytes));
    EXPECT_TRUE(data->AddElement(file));
    EXPECT_TRUE(data->AddElement(empty));
    EXPECT_FALSE(data->AddElement(nullptr));

    CefPostData::ElementVector elements;
    data->GetElements(elements);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0]->GetType(), PDE_TYPE_BYTES);
    char buffer[8] = {};
    // GetBytes copies the smaller of the stored and asked sizes: an 8-byte buffer gets 4, a
    // request for 2 gets 2.
    EXPECT_EQ(elements[0]->GetBytes(sizeof buffer, buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), std::string("a\0=b", 4));
    EXPECT_EQ(elements[0]->GetBytes(2, buffer), 2u) << "never more than asked for";
    EXPECT_EQ(elements[1]->GetType(), PDE_TYPE_FILE);
    EXPECT_EQ(elements[1]->GetFile().ToWString(), L"C:\\upload.bin");
    EXPECT_EQ(elements[2]->GetType(), PDE_TYPE_EMPTY);
    EXPECT_TRUE(data->RemoveElement(file));
    EXPECT_EQ(data->GetElementCount(), 2u);
}

// The stream copies the data at creation.
TEST(CefStreamReader, ReadsItsOwnCopyOfTheData)
{
    std::string source = "0123456789";
    CefRefPtr<CefStreamReader> stream = CefStreamReader::CreateForData(source.data(), source.size());
    source.assign(10, 'x');   // the stream keeps what it was given
    char buffer[16] = {};
    // Two items of 4 bytes fill 8 bytes.
    EXPECT_EQ(stream->Read(buffer, 4, 2), 2u);
    EXPECT_EQ(std::string(buffer, 8), "01234567");
    // Only 2 bytes remain, less than one 4-byte item, so 0 items are read and the position stays;
    // the next read still finds both bytes.
    EXPECT_EQ(stream->Read(buffer, 4, 1), 0u) << "only whole items";
    EXPECT_EQ(stream->Read(buffer, 1, 16), 2u);
    EXPECT_TRUE(stream->Eof());
    // Counted from the end of 10 bytes, -3 lands at 7; seeking past the end fails with a nonzero
    // result.
    EXPECT_EQ(stream->Seek(-3, SEEK_END), 0);
    EXPECT_EQ(stream->Tell(), 7);
    EXPECT_NE(stream->Seek(1, SEEK_END), 0);
    EXPECT_EQ(stream->Seek(0, SEEK_SET), 0);
    // Seeking back to the start clears the end-of-stream state.
    EXPECT_FALSE(stream->Eof());

    CefRefPtr<CefResponse> response = CefResponse::CreateResponse();
    // A new response starts with status 0 until one is set.
    EXPECT_EQ(response->GetStatus(), 0);
    response->SetMimeType(L"text/plain");
    response->SetStatus(200);
    EXPECT_EQ(response->GetMimeType().ToWString(), L"text/plain");
    EXPECT_EQ(response->GetStatus(), 200);
}

} // namespace
