#pragma once
// Reading the number at the start of an MCI reply text ("500", "-20", "7").
#include <cstddef>
#include <cstdint>

// The leading decimal number of `reply`: optional white space, an optional sign,
// then digits up to the first character that is not a digit. 0 when the text
// holds no such number. Reads at most `capacity` bytes, so a reply that filled
// its buffer without a terminator is still read safely; a number too large for
// 32 bits gives the nearest 32-bit value.
int32_t LeadingNumber(const char* reply, size_t capacity);
