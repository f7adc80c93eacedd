#pragma once
// One cell of a worksheet row as we hand it to the spreadsheet: nothing, a whole number, a
// number or a text (UTF-8). The automation side turns them into VT_EMPTY, VT_I4, VT_R8 and
// VT_BSTR.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace veltrane {

using SheetCell = std::variant<std::monostate, std::int32_t, double, std::string>;
using SheetRow = std::vector<SheetCell>;

}  // namespace veltrane
