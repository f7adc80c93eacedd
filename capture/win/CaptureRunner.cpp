#include "capture/win/CaptureRunner.h"

namespace veltrane {

// Wired to the real platform in a later change.
void RunCaptureOnDesktop(const WriteList&, IntakeView&) {}

}  // namespace veltrane
