#include "planning/WriteList.h"

#include "planning/ExposureSteps.h"
#include "rtl/Errors.h"

namespace veltrane {

const WriteRow& WriteList::At(std::int32_t row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) throw rtl::EStringListError(row);
    return rows_[static_cast<std::size_t>(row)];
}

void AppendStepRows(std::vector<WriteRow>& rows, std::int32_t value) {
    rows.push_back({"10", LowByteText(value)});
    rows.push_back({"11", HighByteText(value)});
    rows.push_back({"20", "01"});
}

}  // namespace veltrane
