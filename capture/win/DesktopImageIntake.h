#pragma once
// The image intake on the real desktop: the capture folder through the Win32 file services,
// the picture and the mean into the given view.
#include <memory>
#include <string>

#include "capture/CaptureRun.h"
#include "capture/ImageIntake.h"

namespace veltrane {

std::unique_ptr<ImageIntakePort> MakeDesktopImageIntake(IntakeView& view);

// The decimal separator of the user's locale settings, as UTF-8; "." where the locale gives none.
std::string UserDecimalSeparator();

}  // namespace veltrane
