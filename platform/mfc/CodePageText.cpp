/*
 * Converts wide text by a size query and a fill, then converts the bytes back and accepts them
 * only when they match the input unit for unit.
 */
#include "platform/mfc/CodePageText.h"

bool ToCodePageExactly(UINT codePage, const std::wstring& text, std::string* converted)
{
    // Handled first because WideCharToMultiByte returns 0 for a zero length, which would read as
    // failure.
    if (text.empty()) {
        converted->clear();
        return true;
    }
    const int units = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(codePage, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return false;
    std::string narrow(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(codePage, 0, text.data(), units, &narrow[0], bytes, nullptr, nullptr) != bytes)
        return false;
    // Two characters that share one form, a best-fit look-alike and the default
    // character all read back as something else.
    const int back = MultiByteToWideChar(codePage, 0, narrow.data(), bytes, nullptr, 0);
    // A length mismatch already proves a loss, so the second conversion is skipped.
    if (back != units)
        return false;
    std::wstring roundTrip(static_cast<size_t>(back), L'\0');
    if (MultiByteToWideChar(codePage, 0, narrow.data(), bytes, &roundTrip[0], back) != back || roundTrip != text)
        return false;
    // Only on success is the output touched, by swap, so no copy is made.
    converted->swap(narrow);
    return true;
}
