#pragma once
// The capture program's window: a topmost strip whose capture button covers the bench's
// capture point. Each click on the button saves one frame of the sensor model as a BMP, lit or,
// with the "Lens cap" box checked, dark.
#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "standins/capture-cam/CaptureFiles.h"
#include "standins/capture-cam/ClickWatcher.h"
#include "standins/capture-cam/PhysicalSensor.h"
#include "standins/capture-cam/SensorModel.h"
#include "standins/common/ExposureChannel.h"
#include "standins/common/Standin.h"
#include "standins/common/StandinWindow.h"
#include "standins/common/WindowedMain.h"

namespace veltrane::standins {

inline constexpr POINT kCapturePoint{220, 42};

struct CamOptions : WindowedOptions {
    SensorSettings sensor;
    std::wstring folder = kDefaultCaptureFolder;  // ends with a backslash
    std::optional<std::int32_t> exposure;         // fixed exposure line instead of the panel's
    bool lensCap = false;                         // --lens-cap: the cap is on from the start

    // The physical model: chosen by --model physical or by any of its own options.
    PhysicalSettings physical;
    bool physicalModel = false;
    std::wstring modelNamed;       // what --model said, if anything
    std::wstring linearOptionSeen;  // an option only the linear model takes (--gain, --noise)
    std::wstring physicalOptionSeen;

    // Faults, for tests of a client that must not trust the capture program blindly.
    std::uint32_t lateMs = 0;          // each file lands this long after its click
    std::wstring fixedName;            // every capture under this one name
    std::uint32_t truncateCapture = 0; // this capture (counting from 1) loses half its pixel data
    std::uint32_t notBmpCapture = 0;   // this capture is written as a file that is no bitmap
    std::uint32_t slowWriteMs = 0;     // the file is written in pieces over this long, held open
    std::wstring clickLogPath;         // every mouse-button press on the desktop

    bool Deferred() const { return lateMs > 0 || slowWriteMs > 0; }
};

// Settles the model from the options given; a mix of the two models' options raises UsageError.
void SettleModel(CamOptions& options);

class CaptureCamWindow : public StandinWindow {
public:
    explicit CaptureCamWindow(CamOptions options);
    ~CaptureCamWindow();

    // Creates the window, checks that its button covers the capture point, writes the info file.
    void Create(HINSTANCE instance);

private:
    LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnCreate() override;
    void OnCommand(WORD id, WORD code) override;
    void OnDestroy() override { ::PostQuitMessage(0); }
    void OnCapture();
    // Read at each capture: another program may check or clear the box without a notification.
    bool LensCapped() const;
    void OnTimer();
    void OnPaint();
    std::vector<std::uint8_t> Frame(std::int32_t exposureLine, std::uint32_t count, bool capped) const;
    std::vector<std::uint8_t> CaptureBytes(std::uint32_t count) const;
    std::wstring SaveNow(const std::vector<std::uint8_t>& bytes, std::uint32_t count) const;
    // Advances the pending capture at the front; false when it must wait for later.
    bool AdvancePending(std::uint64_t now);
    void CheckCoversCapturePoint() const;
    void WriteInfo() const;

    CamOptions options_;
    HWND button_ = nullptr;
    HWND lensCap_ = nullptr;
    HWND status_ = nullptr;
    std::uint32_t captures_ = 0;
    std::unique_ptr<PhysicalSensor> physical_;
    std::unique_ptr<ClickWatcher> clickWatcher_;

    // A capture taken at its click and saved later (--late, --slow-write).
    struct Pending {
        std::uint32_t count = 0;
        std::uint64_t dueMs = 0;
        std::string fields;  // "<exposure line> TAB <sequence> TAB <mean>" of its log line
        std::vector<std::uint8_t> bytes;
        OpenCapture open;    // while being written slowly
        std::uint64_t startedMs = 0;
        std::size_t written = 0;
    };
    std::deque<Pending> pending_;
    bool timerOn_ = false;
    std::vector<std::uint8_t> lastFrame_;  // top row first, for the preview
    ExposureChannel channel_;
    LineLog log_;
};

}  // namespace veltrane::standins
