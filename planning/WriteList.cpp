#include "planning/WriteList.h"

#include "planning/ExposureSteps.h"
#include "rtl/Errors.h"

namespace veltrane {

std::string PlannedWrite::RegisterText() const {
    switch (reg) {
    case StepRegister::LowByte: return "10";
    case StepRegister::HighByte: return "11";
    case StepRegister::Latch: break;
    }
    return "20";
}

std::string PlannedWrite::ValueText() const {
    switch (reg) {
    case StepRegister::LowByte: return LowByteText(exposureLine);
    case StepRegister::HighByte: return HighByteText(exposureLine);
    case StepRegister::Latch: break;
    }
    return "01";
}

PlannedWrite WriteList::At(std::int32_t row) const {
    if (row < 0 || row >= Count()) throw rtl::EStringListError(row);
    return {lines_[static_cast<std::size_t>(row / kRowsPerStep)], static_cast<StepRegister>(row % kRowsPerStep)};
}

}  // namespace veltrane
