#pragma once
// Pivotine's two arguments, the new executable and the installed one, taken from
// its ANSI argument text. Quorvane passes them as "\"%s\" \"%s\"".
#include <string>

struct CopyArguments {
    std::string source;
    std::string target;
};

// Takes the source, then the target from the rest of the text; whatever follows
// the target is ignored. False when the text does not hold two arguments: an
// argument that is empty or whose closing quote is missing, or an unquoted source
// that no blank follows.
bool SplitCopyArguments(const std::string& text, CopyArguments* arguments);
