#pragma once
// The text of a multi-column tree row: one part per column, each followed by a
// tab character ("name\tversion\tstate\tdescription\t"). There is no escaping: a
// tab inside a cell text splits it there.
#include <string>
#include <vector>

// The parts of a row text; a final tab ends the last part rather than starting
// an empty one, and a text without tabs is one part.
std::vector<std::wstring> SplitRowText(const std::wstring& text);
// Part `index` of a row text, or the empty text where the text has no such part.
std::wstring RowTextPart(const std::wstring& text, int index);

// One cell's new text.
struct RowCell {
    int column;
    const wchar_t* text;  // null: empty
};
// The text of a row of `columns` columns made from `text`: the parts of the
// columns that `cells` names are replaced (the last cell of a column wins), the
// others kept; parts that `text` does not have are empty, and parts beyond the
// columns are dropped.
std::wstring ReplaceRowCells(const std::wstring& text, const std::vector<RowCell>& cells, int columns);
