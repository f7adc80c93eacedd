#include "standins/sheet-server/CellGrid.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "standins/common/Standin.h"
#include "winui/Strings.h"

namespace veltrane::standins {

namespace {

std::string CsvField(const CellValue& v) {
    switch (v.kind) {
    case CellValue::Kind::Empty: return {};
    case CellValue::Kind::Number: return NumberText(v.number, 15);
    case CellValue::Kind::Bool: return v.number != 0 ? "TRUE" : "FALSE";
    case CellValue::Kind::Error: return winui::Narrow(v.text);
    case CellValue::Kind::Text: break;
    }
    std::string out = "\"";
    for (char c : winui::Narrow(v.text)) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::wstring ColumnName(int column) {
    std::wstring name;
    for (; column > 0; column = (column - 1) / 26) name.insert(name.begin(), static_cast<wchar_t>(L'A' + (column - 1) % 26));
    return name;
}

const CellValue& CellGrid::At(int row, int column) const {
    static const CellValue empty;
    const auto it = cells_.find({row, column});
    return it == cells_.end() ? empty : it->second;
}

void CellGrid::Set(int row, int column, CellValue value) {
    if (value.kind == CellValue::Kind::Empty) cells_.erase({row, column});
    else cells_[{row, column}] = std::move(value);
}

int CellGrid::LastRow() const { return cells_.empty() ? 0 : cells_.rbegin()->first.first; }

int CellGrid::LastColumn() const {
    int last = 0;
    for (const auto& [at, value] : cells_) last = std::max(last, at.second);
    return last;
}

std::string CellGrid::Csv(std::size_t maxCells) const {
    const int rows = LastRow(), columns = LastColumn();
    if (static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) > maxCells)
        return "# used range of " + std::to_string(rows) + " rows and " + std::to_string(columns) +
               " columns too large to dump\n";
    std::string out;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            if (c > 1) out += ',';
            out += CsvField(At(r, c));
        }
        out += '\n';
    }
    return out;
}

std::vector<std::wstring> CellGrid::GridLines(int maxRows, int maxColumns) const {
    const int rows = std::min(LastRow(), maxRows), columns = std::min(LastColumn(), maxColumns);
    std::vector<std::wstring> lines;
    std::wstring header;
    for (int c = 1; c <= columns; ++c) header += L"\t" + ColumnName(c);
    lines.push_back(header);
    for (int r = 1; r <= rows; ++r) {
        std::wstring line = std::to_wstring(r);
        for (int c = 1; c <= columns; ++c) {
            const CellValue& v = At(r, c);
            line += L'\t';
            line += v.kind == CellValue::Kind::Text ? v.text : winui::Widen(CsvField(v));
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace veltrane::standins
