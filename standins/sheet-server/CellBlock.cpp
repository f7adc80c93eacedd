#include "standins/sheet-server/CellBlock.h"

#include <algorithm>

#include "standins/sheet-server/CellGrid.h"

namespace veltrane::standins {

namespace {

// One cell reference: optional $, letters, optional $, digits.
std::optional<std::pair<int, int>> ParseCell(std::wstring_view t) {
    std::size_t i = 0;
    if (i < t.size() && t[i] == L'$') ++i;
    long column = 0;
    const std::size_t lettersAt = i;
    for (; i < t.size() && i - lettersAt < 4; ++i) {
        const wchar_t c = t[i];
        int d;
        if (c >= L'A' && c <= L'Z') d = c - L'A' + 1;
        else if (c >= L'a' && c <= L'z') d = c - L'a' + 1;
        else break;
        column = column * 26 + d;
    }
    if (i == lettersAt || column > kMaxColumn) return std::nullopt;
    if (i < t.size() && t[i] == L'$') ++i;
    long row = 0;
    const std::size_t digitsAt = i;
    for (; i < t.size() && i - digitsAt < 8; ++i) {
        if (t[i] < L'0' || t[i] > L'9') break;
        row = row * 10 + (t[i] - L'0');
    }
    if (i == digitsAt || i != t.size() || row < 1 || row > kMaxRow) return std::nullopt;
    return std::pair<int, int>{static_cast<int>(row), static_cast<int>(column)};
}

}  // namespace

std::optional<CellBlock> CellBlock::Parse(std::wstring_view text) {
    const auto colon = text.find(L':');
    const auto first = ParseCell(text.substr(0, colon));
    if (!first) return std::nullopt;
    auto second = first;
    if (colon != std::wstring_view::npos) {
        second = ParseCell(text.substr(colon + 1));
        if (!second) return std::nullopt;
    }
    return CellBlock{std::min(first->first, second->first), std::min(first->second, second->second),
                     std::max(first->first, second->first), std::max(first->second, second->second)};
}

std::wstring CellBlock::Text() const {
    std::wstring text = ColumnName(left) + std::to_wstring(top);
    if (bottom != top || right != left) text += L":" + ColumnName(right) + std::to_wstring(bottom);
    return text;
}

}  // namespace veltrane::standins
