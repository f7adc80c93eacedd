#include "capture/CaptureRun.h"

namespace veltrane {

void RunCapture(SweepState& sweep, const WriteList& list, CaptureRunPorts ports) {
    using namespace capture_timing;
    const WindowHandle panel = ports.panel.FindControlPanel();
    const auto spreadsheet = ports.spreadsheet.StartSpreadsheet();  // released on every way out
    ports.clock.Sleep(kAfterSpreadsheetStart);
    if (panel == 0) return;

    ports.panel.CollectEditFields(panel, sweep);
    // DivisionCount is read anew before every row; the product is formed in 64 bits so a huge
    // count cannot wrap.
    for (std::int32_t j = 0; j < 3 * static_cast<std::int64_t>(sweep.DivisionCount); ++j) {
        const std::string reg = list.RegisterAt(j);
        const std::string value = list.ValueAt(j);
        ports.panel.WriteRow(sweep, reg, value);
        ports.clock.Sleep(kAfterWrite);
        ports.panel.ClickAt(sweep.WritePoint);
        ports.clock.Sleep(kAfterWriteClick);
        if (list.RegisterAt(j) != "20") continue;

        sweep.CapturePoint = kCapturePoint;
        if (sweep.ShotMode == kShotSingle) {
            ports.clock.Sleep(kBeforeCapture);
            ports.panel.ClickAt(sweep.CapturePoint);
            ports.clock.Sleep(kBeforeIntake);
            ports.intake.RunImageIntake();
        } else if (sweep.ShotMode == kShotBurst) {
            ports.clock.Sleep(kBeforeCapture);
            ports.panel.ClickAt(sweep.CapturePoint);
            ports.clock.Sleep(kBetweenBurstClicks);
            ports.panel.ClickAt(sweep.CapturePoint);
            ports.clock.Sleep(kAfterBurst);
        }
    }
}

}  // namespace veltrane
