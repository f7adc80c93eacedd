#include "planning/SetupCommand.h"

#include <vector>

#include "planning/ExposureSteps.h"
#include "rtl/Text.h"

namespace veltrane {

std::string WritePointText(ScreenPoint p) {
    return "X:" + std::to_string(p.x) + ",Y:" + std::to_string(p.y);
}

void RunSetupCommand(SweepState& sweep, WriteList& list, SetupPorts& ports) {
    const std::string maxText = ports.Edit1Text();
    if (maxText.empty() || ports.Edit2Text().empty()) {
        ports.ShowPlainMessage(kEmptyInputMessage);
        ports.ExitProcess(1);
    }
    const std::int32_t maxEl = rtl::StrToInt(maxText);
    sweep.DivisionCount = rtl::StrToInt(ports.Edit2Text());
    sweep.WritePoint = ports.CursorPos();
    ports.SetLabel1(WritePointText(sweep.WritePoint));

    const ExposureSteps steps(maxEl, sweep.DivisionCount);
    std::vector<WriteRow> rows;
    rows.reserve(steps.size() * 3);
    steps.forEach([&](std::int32_t v) { AppendStepRows(rows, v); });
    if (!rows.empty()) list.Append(rows);
}

}  // namespace veltrane
