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
