#include "copier/CopyArguments.h"

#include <algorithm>

namespace {

bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One argument from the front of text. A quoted argument runs to its closing
// quote; an unquoted one to the first blank after its first character, or, when
// it is the last argument, to the end of the text. Quotes inside are dropped.
bool TakeArgument(const std::string& text, bool mayEndAtEnd, std::string* argument, std::string* rest)
{
    if (text.empty())
        return false;
    const char delimiter = text[0] == '"' ? '"' : ' ';
    size_t end = text.find(delimiter, 1);
    if (end == std::string::npos) {
        if (delimiter == '"' || !mayEndAtEnd)
            return false;
        end = text.size();
    }
    argument->assign(text, 0, end);
    argument->erase(std::remove(argument->begin(), argument->end(), '"'), argument->end());

    size_t next = std::min(end + 1, text.size());
    while (next < text.size() && IsWhiteSpace(text[next]))
        ++next;
    rest->assign(text, next, std::string::npos);
    return !argument->empty();
}

} // namespace

bool SplitCopyArguments(const std::string& text, CopyArguments* arguments)
{
    std::string rest, ignored;
    return TakeArgument(text, false, &arguments->source, &rest) &&
           TakeArgument(rest, true, &arguments->target, &ignored);
}
