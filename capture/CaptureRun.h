#pragma once
// The capture run ("Start"): walks the write list through the register-write program, clicks
// its Write button after every row and sets off the capture after every "20" row. The
// sequencing lives here; the platform side comes in through the small interfaces below.
#include <cstdint>
#include <memory>
#include <string>

#include "capture/SheetCell.h"
#include "planning/WriteList.h"
#include "sweep/SweepState.h"

namespace veltrane {

// The register-write program, driven as an operator would.
class ControlPanelPort {
public:
    virtual ~ControlPanelPort() = default;
    virtual WindowHandle FindControlPanel() = 0;                    // 0 when missing
    virtual void CollectEditFields(WindowHandle panel, SweepState& sweep) = 0;
    virtual void WriteRow(const SweepState& sweep, const std::string& reg, const std::string& value) = 0;
    virtual void ClickAt(ScreenPoint p) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual void Sleep(std::uint32_t ms) = 0;
};

class ImageIntakePort {
public:
    virtual ~ImageIntakePort() = default;
    virtual void RunImageIntake() = 0;
};

// The spreadsheet application started at each run. The session holds its object references
// and releases them when destroyed; the application itself stays open.
class SpreadsheetSession {
public:
    virtual ~SpreadsheetSession() = default;
    // Writes `cells` into row `row` (counting from 1) of the run's worksheet, from column A on,
    // in one put; a refused put raises the automation error.
    virtual void PutRow(std::int32_t row, const SheetRow& cells) = 0;
};

class SpreadsheetPort {
public:
    virtual ~SpreadsheetPort() = default;
    virtual std::unique_ptr<SpreadsheetSession> StartSpreadsheet() = 0;
};

struct CaptureRunPorts {
    ControlPanelPort& panel;
    Clock& clock;
    ImageIntakePort& intake;
    SpreadsheetPort& spreadsheet;
};

namespace capture_timing {
inline constexpr std::uint32_t kAfterSpreadsheetStart = 5000;
inline constexpr std::uint32_t kAfterWrite = 1000;
inline constexpr std::uint32_t kAfterWriteClick = 1500;
inline constexpr std::uint32_t kBeforeCapture = 5000;
inline constexpr std::uint32_t kBeforeIntake = 1500;
inline constexpr std::uint32_t kBetweenBurstClicks = 3000;
inline constexpr std::uint32_t kAfterBurst = 1500;
}  // namespace capture_timing

inline constexpr ScreenPoint kCapturePoint{220, 42};
inline constexpr const char* kCaptureRegister = "20";

// Blocks for the whole run. Failures end it where they arise and escape to the caller.
void RunCapture(SweepState& sweep, const WriteList& list, CaptureRunPorts ports);

}  // namespace veltrane
