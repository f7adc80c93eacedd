#pragma once
// The capture program's window: a topmost strip whose capture button covers the bench's
// capture point. Each click on the button saves one frame of the sensor model as a BMP.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "standins/capture-cam/CaptureFiles.h"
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
};

class CaptureCamWindow : public StandinWindow {
public:
    static constexpr wchar_t kTitle[] = L"Capture stand-in";
    static constexpr wchar_t kClassName[] = L"VeltraneCaptureCam";

    explicit CaptureCamWindow(CamOptions options);
    ~CaptureCamWindow();

    // Creates the window, checks that its button covers the capture point, writes the info file.
    void Create(HINSTANCE instance);

private:
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override;
    void OnCreate();
    void OnCommand(WORD id, WORD code);
    void OnCapture();
    void OnPaint();
    void CheckCoversCapturePoint() const;
    void WriteInfo() const;

    CamOptions options_;
    HWND button_ = nullptr;
    HWND status_ = nullptr;
    std::uint32_t captures_ = 0;
    std::vector<std::uint8_t> lastFrame_;  // top row first, for the preview
    ExposureChannel channel_;
    LineLog log_;
};

}  // namespace veltrane::standins
