#include "capture/win/CaptureRunner.h"

#include <windows.h>

#include "capture/CaptureRun.h"
#include "capture/win/ControlPanelLink.h"
#include "capture/win/DesktopImageIntake.h"
#include "capture/win/SpreadsheetAutomation.h"

namespace veltrane {

namespace {

class SleepClock final : public Clock {
public:
    void Sleep(std::uint32_t ms) override { ::Sleep(ms); }
};

}  // namespace

void RunCaptureOnDesktop(SweepState& sweep, const WriteList& list, IntakeView& view) {
    ControlPanelLink panel;
    SleepClock clock;
    const auto intake = MakeDesktopImageIntake(view);
    SpreadsheetAutomation spreadsheet;
    RunCapture(sweep, list, {panel, clock, *intake, spreadsheet});
}

}  // namespace veltrane
