#pragma once
// The windows on the desktop as the run looks at them before each click: the window under a
// point, its top-level window and program, its title, and bringing one to the front.
#include "capture/CaptureRun.h"

namespace veltrane {

class DesktopWindows final : public ScreenPort {
public:
    WindowHandle WindowAt(ScreenPoint p) override;
    WindowHandle TopLevelOf(WindowHandle w) override;
    void BringToFront(WindowHandle topLevel) override;
    std::string TitleOf(WindowHandle w) override;
};

}  // namespace veltrane
