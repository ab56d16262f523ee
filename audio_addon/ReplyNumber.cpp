#include "audio_addon/ReplyNumber.h"

namespace {
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

int32_t LeadingNumber(const char* reply, size_t capacity)
{
    size_t i = 0;
    while (i < capacity && IsSpace(reply[i]))
        ++i;
    bool negative = false;
    if (i < capacity && (reply[i] == '+' || reply[i] == '-')) {
        negative = reply[i] == '-';
        ++i;
    }
    // Kept as a negative sum so that the smallest 32-bit value fits too.
    int64_t value = 0;
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    for (; i < capacity && reply[i] >= '0' && reply[i] <= '9'; ++i) {
        value = value * 10 + (reply[i] - '0');
        if (value > limit)
            value = limit;   // saturates; the remaining digits change nothing
    }
    return static_cast<int32_t>(negative ? -value : value);
}
