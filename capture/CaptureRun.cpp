#include "capture/CaptureRun.h"

#include <algorithm>

#include "capture/SweepFailure.h"
#include "capture/SweepStopped.h"

namespace veltrane {

namespace {

using namespace capture_timing;

// One or two hexadecimal digits, as the register-write program takes them.
std::optional<std::int32_t> HexByte(const std::string& text) {
    if (text.empty() || text.size() > 2) return std::nullopt;
    std::int32_t v = 0;
    for (char c : text) {
        v *= 16;
        if (c >= '0' && c <= '9') v += c - '0';
        else if (c >= 'A' && c <= 'F') v += c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v += c - 'a' + 10;
        else return std::nullopt;
    }
    return v;
}

// The exposure line as the register-write program latches it: registers "10" and "11" as last
// written, taken together when "01" goes to "20".
struct Latch {
    std::int32_t low = 0, high = 0;
    void Take(const WriteRow& row) {
        if (const auto v = HexByte(row.value)) {
            if (row.reg == "10") low = *v;
            else if (row.reg == "11") high = *v;
        }
    }
    std::int32_t Line() const { return (high << 8) | low; }
};

std::uint32_t CaptureWaits(ShotMode mode) {
    if (mode == ShotMode::SingleShot) return kBeforeCapture + kBeforeIntake;
    if (mode == ShotMode::BurstOfTwo) return kBeforeCapture + kBetweenBurstClicks + kAfterBurst;
    return 0;
}

std::string PanelText(PanelState state, const StepPlace& at) {
    std::string what;
    switch (state) {
    case PanelState::Gone: what = "The \"" + std::string(kPanelName) + "\" window has closed"; break;
    case PanelState::FieldsChanged:
        what = "The \"" + std::string(kPanelName) + "\" window no longer has the register and value fields found at the start";
        break;
    case PanelState::NotAnswering: what = "The \"" + std::string(kPanelName) + "\" window stopped answering"; break;
    case PanelState::Alive: break;
    }
    return what + ". The sweep ended at step " + std::to_string(at.step) + " of " + std::to_string(at.steps) +
           "; nothing more was written or clicked";
}

}  // namespace

std::string ProgressText(const RunPosition& at) {
    const std::uint64_t seconds = (at.msLeft + 999) / 1000;
    const std::uint64_t s = seconds % 60;
    return "Step " + std::to_string(at.step) + " of " + std::to_string(at.steps) + " \xC2\xB7 E.L " +
           std::to_string(at.exposureLine) + " \xC2\xB7 about " + std::to_string(seconds / 60) + ":" + (s < 10 ? "0" : "") +
           std::to_string(s) + " left";
}

void RunCapture(SweepState& sweep, const WriteList& list, CaptureRunPorts ports) {
    StepPlace at{1, std::max<std::int64_t>(sweep.divisionCount, 0)};
    Latch latch;
    // The waits ahead from row j on, and the exposure line the current step is heading for.
    auto position = [&](std::int64_t j, std::uint64_t extra) {
        const std::int64_t end = std::min<std::int64_t>(3 * static_cast<std::int64_t>(sweep.divisionCount), list.Count());
        RunPosition p{at.step, at.steps, 0, extra};
        Latch ahead = latch;
        bool lineFound = false;
        for (std::int64_t r = j; r < end; ++r) {
            const WriteRow& row = list.At(static_cast<std::int32_t>(r));
            p.msLeft += kAfterWrite + kAfterWriteClick;
            if (!lineFound) ahead.Take(row);
            if (row.reg == kCaptureRegister) {
                p.msLeft += CaptureWaits(sweep.shotMode);
                lineFound = true;
            }
        }
        p.exposureLine = ahead.Line();
        return p;
    };
    auto wait = [&](std::uint32_t ms) {
        if (!ports.clock.Wait(ms)) throw SweepStopped(at.step, at.steps);
    };
    auto require = [&](PanelState state) {
        if (state != PanelState::Alive) throw SweepFailure(PanelText(state, at));
    };

    const WindowHandle panel = ports.panel.FindControlPanel();
    // A step's first capture click, after the wait before it; gives the click's local time.
    auto firstCaptureClick = [&] {
        wait(kBeforeCapture);
        require(ports.panel.CheckPanel(panel, sweep));
        ports.intake.BeforeCaptureClick();
        std::string time = ports.clock.LocalTimeText();
        ports.panel.ClickAt(sweep.capturePoint);
        return time;
    };

    const auto spreadsheet = ports.spreadsheet.StartSpreadsheet();  // released on every way out
    ports.observer.Progress(position(0, kAfterSpreadsheetStart));
    wait(kAfterSpreadsheetStart);
    if (panel == 0) return;

    // Fields stored from a register-write program that has since been started again are dead
    // handles: forget them, so this run collects the new window's fields.
    if (sweep.editCount > 0 && ports.panel.CheckPanel(panel, sweep) == PanelState::FieldsChanged)
        sweep.ForgetEditHandles();
    ports.panel.CollectEditFields(panel, sweep);
    // DivisionCount is read anew before every row; the product is formed in 64 bits so a huge
    // count cannot wrap.
    for (std::int32_t j = 0; j < 3 * static_cast<std::int64_t>(sweep.divisionCount); ++j) {
        const WriteRow row = list.At(j);  // a missing row stops the run before any of it is sent
        at = {j / 3 + 1, std::max<std::int64_t>(sweep.divisionCount, 0)};
        ports.observer.Progress(position(j, 0));
        require(ports.panel.WriteRow(panel, sweep, row.reg, row.value));
        latch.Take(row);
        wait(kAfterWrite);
        require(ports.panel.CheckPanel(panel, sweep));
        ports.panel.ClickAt(sweep.writePoint);
        wait(kAfterWriteClick);
        if (list.At(j).reg != kCaptureRegister) continue;

        sweep.capturePoint = kCapturePoint;
        const std::int32_t line = latch.Line();
        if (sweep.shotMode == ShotMode::SingleShot) {
            const std::string time = firstCaptureClick();
            wait(kBeforeIntake);
            ShotRecord shot{at.step, line, 1, ports.intake.TakeSingle(at), time};
            if (shot.capture.path.empty() || !shot.capture.measures)
                ports.observer.Note("Step " + std::to_string(at.step) + " of " + std::to_string(at.steps) + ": " +
                                    shot.capture.problem);
            ports.observer.Shot(shot);
        } else if (sweep.shotMode == ShotMode::BurstOfTwo) {
            const std::string time = firstCaptureClick();
            wait(kBetweenBurstClicks);
            require(ports.panel.CheckPanel(panel, sweep));
            ports.panel.ClickAt(sweep.capturePoint);
            wait(kAfterBurst);
            auto shots = ports.intake.TakeBurst(at);
            std::string problems;
            for (std::size_t k = 0; k < shots.size(); ++k) {
                if (!shots[k].measures) problems += (problems.empty() ? "" : "; ") + shots[k].problem;
                ports.observer.Shot({at.step, line, static_cast<int>(k + 1), std::move(shots[k]), time});
            }
            if (!problems.empty())
                ports.observer.Note("Step " + std::to_string(at.step) + " of " + std::to_string(at.steps) + ": " + problems);
        }
    }
}

}  // namespace veltrane
