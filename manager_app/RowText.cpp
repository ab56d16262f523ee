/*
 * Splits and rebuilds row texts whose parts each end in a tab. SplitRowText cuts a text at every
 * tab, and RowTextPart picks one part from that split. ReplaceRowCells splits the old text and
 * joins exactly `columns` parts, each followed by a tab.
 */
#include "manager_app/RowText.h"

std::vector<std::wstring> SplitRowText(const std::wstring& text)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        size_t tab = text.find(L'\t', start);
        if (tab == std::wstring::npos) {
            // For "a\tb\t", start reaches 4, which is the size, so no empty third part is added;
            // for "a\tb" the tail "b" is added.
            if (start < text.size())
                parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, tab - start));
        start = tab + 1;
    }
}

std::wstring RowTextPart(const std::wstring& text, int index)
{
    if (index < 0)
        return std::wstring();
    std::vector<std::wstring> parts = SplitRowText(text);
    return static_cast<size_t>(index) < parts.size() ? parts[static_cast<size_t>(index)] : std::wstring();
}

std::wstring ReplaceRowCells(const std::wstring& text, const std::vector<RowCell>& cells, int columns)
{
    const std::vector<std::wstring> parts = SplitRowText(text);
    std::wstring row;
    for (int i = 0; i < columns; ++i) {
        const RowCell* cell = nullptr;
        // The scan goes on after a match, so a later cell for the same column overrides an earlier
        // one.
        for (const RowCell& c : cells) {
            if (c.column == i)
                cell = &c;
        }
        if (cell != nullptr)
            row += cell->text != nullptr ? cell->text : L"";
        else if (static_cast<size_t>(i) < parts.size())
            row += parts[static_cast<size_t>(i)];
        row += L'\t';
    }
    return row;
}
