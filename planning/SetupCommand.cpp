#include "planning/SetupCommand.h"

#include <vector>

#include "planning/ExposureSteps.h"
#include "rtl/Text.h"

namespace veltrane {

std::string WritePointText(ScreenPoint p) {
    return "X:" + std::to_string(p.x) + ",Y:" + std::to_string(p.y);
}

void RunSetupCommand(SweepState& sweep, WriteList& list, SetupPorts& ports) {
    const std::string maxText = ports.MaxExposureText();
    if (maxText.empty() || ports.PartsText().empty()) {
        ports.ShowPlainMessage(kEmptyInputMessage);
        ports.EndProgram(kEmptyInputExitStatus);
        return;
    }
    const std::int32_t maxEl = rtl::StrToInt(maxText);
    sweep.divisionCount = rtl::StrToInt(ports.PartsText());
    sweep.maxExposure = maxEl;
    sweep.writePoint = ports.CursorPos();
    sweep.writeTarget = ports.WindowAt(sweep.writePoint);
    sweep.writePointSet = true;
    ports.ShowWritePoint(WritePointText(sweep.writePoint));

    const std::vector<std::int32_t> lines = ExposureSteps(maxEl, sweep.divisionCount).values();
    if (!lines.empty()) list.Append(lines);
}

}  // namespace veltrane
