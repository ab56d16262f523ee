#pragma once
// The calls of exports.open that the host program makes, read from its command
// line. Every call starts with the word "open"; the words after it, up to the
// next "open", are its arguments, one JavaScript value each:
//   s:<text>                 the string <text>
//   u16:<hex>[,<hex>...]     a string of exactly these UTF-16 code units, which
//                            may be unpaired surrogates (u16: alone is "")
//   i:<number>               the integer <number> (32-bit, decimal)
//   undefined                undefined
// An argument left out is missing, which is not the same as passing undefined.
#include "platform/node/v8.h"

#include <cstdint>
#include <string>
#include <vector>

struct CallArgument {
    enum class Kind { String, Integer, Undefined } kind = Kind::Undefined;
    std::vector<uint16_t> units;   // Kind::String
    int32_t integer = 0;           // Kind::Integer
};

using Call = std::vector<CallArgument>;

// False, with the word at fault in *badWord, when a word is none of the above
// or arguments come before the first "open".
bool ParseCalls(const std::vector<std::wstring>& words, std::vector<Call>* calls, std::wstring* badWord);

// The argument as a value of the innermost open handle scope.
v8::Local<v8::Value> MakeValue(const CallArgument& argument);

// One line for what a call gave: "undefined", "integer <n>", "string <utf-8>",
// "object", "function", or "throws <name>: <message>" when it threw.
std::string DescribeResult(v8::Handle<v8::Value> result);
std::string DescribeThrow(v8::Handle<v8::Value> exception);
