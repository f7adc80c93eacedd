#pragma once
// Drives the register-write program ("IIC Control Panel") the way an operator would: text into
// its edit fields by window message, its buttons by moving the real pointer and clicking.
#include "capture/CaptureRun.h"

namespace veltrane {

inline constexpr const char* kControlPanelTitle = kPanelName;
// How long a message to the register-write window may take before it counts as not answering.
inline constexpr unsigned kPanelAnswerMs = 5000;

class ControlPanelLink final : public ControlPanelPort {
public:
    WindowHandle FindControlPanel() override;
    void CollectEditFields(WindowHandle panel, SweepState& sweep) override;
    PanelState CheckPanel(WindowHandle panel, const SweepState& sweep) override;
    PanelState WriteRow(WindowHandle panel, const SweepState& sweep, const std::string& reg,
                        const std::string& value) override;
    std::optional<FieldTexts> ReadFields(WindowHandle panel, const SweepState& sweep) override;
    void ClickAt(ScreenPoint p) override;
    bool ClickHandled(WindowHandle target) override;
};

}  // namespace veltrane
