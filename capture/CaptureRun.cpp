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
    for (std::int32_t j = 0; j < 3 * static_cast<std::int64_t>(sweep.divisionCount); ++j) {
        const WriteRow row = list.At(j);  // a missing row stops the run before any of it is sent
        ports.panel.WriteRow(sweep, row.reg, row.value);
        ports.clock.Sleep(kAfterWrite);
        ports.panel.ClickAt(sweep.writePoint);
        ports.clock.Sleep(kAfterWriteClick);
        if (list.At(j).reg != kCaptureRegister) continue;

        sweep.capturePoint = kCapturePoint;
        if (sweep.shotMode == ShotMode::SingleShot) {
            ports.clock.Sleep(kBeforeCapture);
            ports.panel.ClickAt(sweep.capturePoint);
            ports.clock.Sleep(kBeforeIntake);
            ports.intake.RunImageIntake();
        } else if (sweep.shotMode == ShotMode::BurstOfTwo) {
            ports.clock.Sleep(kBeforeCapture);
            ports.panel.ClickAt(sweep.capturePoint);
            ports.clock.Sleep(kBetweenBurstClicks);
            ports.panel.ClickAt(sweep.capturePoint);
            ports.clock.Sleep(kAfterBurst);
        }
    }
}

}  // namespace veltrane
