#pragma once
// A rectangle of cells, and its A1-style text: "B2", "$B$2", "A1:N1" (either corner first, any
// case). Rows 1 to 1048576, columns A to XFD.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane::standins {

struct CellBlock {
    int top = 1, left = 1, bottom = 1, right = 1;

    static std::optional<CellBlock> Parse(std::wstring_view text);
    std::wstring Text() const;  // "A1" or "A1:N1"
    int Rows() const { return bottom - top + 1; }
    int Columns() const { return right - left + 1; }
    std::size_t Cells() const { return static_cast<std::size_t>(Rows()) * static_cast<std::size_t>(Columns()); }
};

}  // namespace veltrane::standins
