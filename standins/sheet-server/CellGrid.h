#pragma once
// The cells of one worksheet: a sparse table of text, number, Boolean and error values, with the
// used range (from A1 to the last row and column holding anything) as CSV and as grid lines.
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace veltrane::standins {

inline constexpr int kMaxRow = 1048576;
inline constexpr int kMaxColumn = 16384;  // XFD

struct CellValue {
    enum class Kind { Empty, Number, Text, Bool, Error } kind = Kind::Empty;
    double number = 0;   // Number; Bool: 1 or 0
    std::wstring text;   // Text; Error: its name, e.g. "#N/A"
};

// "A" for 1, "Z" for 26, "AA" for 27 ...
std::wstring ColumnName(int column);

class CellGrid {
public:
    const CellValue& At(int row, int column) const;
    void Set(int row, int column, CellValue value);  // an empty value clears the cell
    int LastRow() const;
    int LastColumn() const;

    // Rows 1 to LastRow, columns A to LastColumn: numbers bare (15 significant digits), text in
    // double quotes (inner quotes doubled, UTF-8), TRUE/FALSE, errors by name, empty cells as
    // nothing; LF after each row. A range over maxCells cells gives one "#" line instead.
    std::string Csv(std::size_t maxCells) const;
    // The used range for the window: a header of column names, then one line per row, fields
    // separated by tabs; cut at maxRows and maxColumns.
    std::vector<std::wstring> GridLines(int maxRows, int maxColumns) const;

private:
    std::map<std::pair<int, int>, CellValue> cells_;  // (row, column), both from 1
};

}  // namespace veltrane::standins
